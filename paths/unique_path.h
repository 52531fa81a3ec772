// The unique path table of a project: which directory text, exactly as a project
// configuration spells it, resolved to which canonical path. A text seen before
// resolves without a platform call. The table is read from the project's ".uni" file
// before its configuration is read and written back right after, with only the entries
// that reading used.
//
//   #Unique Path Data
//   C:\Work\Src\<TAB>c:\work\src\           <- key as written, TAB, canonical path
//   C:\Work\Src\..\Lib\<TAB>c:\work\lib\    <- another spelling is another key
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/text_file.h"

inline constexpr char kUniquePathHeader[] = "#Unique Path Data";

struct UniquePathData {
    std::string path;   // canonical form of the key
    bool used = false;  // asked for, or created, since the table was read
};

// Keys are the texts as asked for, in byte order; spellings of one directory are
// different keys with the same path.
struct UniquePath {
    std::map<std::string, UniquePathData> entries;
};

// The line handler of a ".uni" file: records after the header are key TAB path; a
// record whose path is empty or no longer exists is dropped, and a repeated key keeps
// its first entry. The records enter the table with Finish, after the last line.
class UniquePathTextParser {
public:
    explicit UniquePathTextParser(UniquePath& table) : table_(table) {}
    void HandleLine(std::string_view line);
    void Finish();
    // The records read, in file order, unchecked: for a reader that checks them itself.
    std::vector<std::pair<std::string, UniquePathData>> TakeRecords() { return std::move(records_); }

private:
    UniquePath& table_;
    std::string key_;
    UniquePathData data_;
    HeadedLineCounter lines_{kUniquePathHeader};
    std::vector<std::pair<std::string, UniquePathData>> records_;  // not yet checked
};

// The canonical form of the key: from the table when present (marking it used),
// otherwise computed and added as used. False, with output and table unchanged, when
// the key does not resolve.
bool ResolveUniquePath(UniquePath& table, std::string& output, const std::string& key);
// The same from the table only: false, with output and table unchanged, when the table
// does not hold the key.
bool ResolveKnownPath(UniquePath& table, std::string& output, const std::string& key);

// Resolves at once, on several threads, the keys that the table does not hold yet, as
// ResolveUniquePath would one after the other; a key that does not resolve is left out,
// so that ResolveUniquePath fails on it as before. A project seen for the first time
// names thousands of directories, and each costs milliseconds of platform calls.
void PrepareUniquePaths(UniquePath& table, const std::vector<std::string>& keys);

// Empties the table and fills it from the text of a ".uni" file.
void ReadUniquePath(UniquePath& table, const std::string& text);

// ReadUniquePath with its existence checks on threads of their own, while the caller
// reads the configuration through the table: until Confirm, the table holds the first
// record of each key, checked or not. A project's table holds thousands of directories,
// and their checks take as long as the reading of its configuration.
class UniquePathReading {
public:
    UniquePathReading(UniquePath& table, const std::string& text);
    ~UniquePathReading();
    UniquePathReading(const UniquePathReading&) = delete;
    UniquePathReading& operator=(const UniquePathReading&) = delete;

    // Waits for the checks. True when every entry read from the text that the table has
    // handed out meanwhile is the one ReadUniquePath would have kept. Otherwise the table
    // becomes what ReadUniquePath gives, and what was read through it is to be read again.
    bool Confirm();

private:
    struct Checks;  // the records and the threads that check them

    UniquePath& table_;
    std::unique_ptr<Checks> checks_;
};

// Appends the ".uni" text: the header, then every used entry in key order.
void WriteUniquePath(const UniquePath& table, std::string& text);
