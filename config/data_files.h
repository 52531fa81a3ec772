// The data files of a project in the data directory: how each kind is named and begins,
// the record of which configuration directory they were made for, and their clean-up.
// Several configuration directories may share one data directory (the system temporary
// directory by default, which other programs share too): a call deletes only files that
// begin as the system writes them, and only those made for its own configuration
// directory, once their project is gone from it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "paths/unique_path.h"

inline constexpr char kTagDataHeader[] = "#Tag Data (binary)\n";  // binary: LF only
inline constexpr char kCursorHistoryHeader[] = "#Cursor History Data";
inline constexpr char kWordFilterHeader[] = "#Word Filter Data (binary)\n";  // binary: LF only
inline constexpr char kNameIndexHeader[] = "#Name Index (binary)\n";  // binary: LF only
inline constexpr char kTagsOriginHeader[] = "#Tags Origin Data";

// A kind of data file: "<project>" + `suffix`, or outside any project `unnamed` (where
// the kind has a file there), beginning with `header`, followed by LF (or CR LF) in a
// text file.
struct DataFileKind {
    const char* suffix;
    const char* unnamed;
    std::string_view header;
    bool textFile;
};

// Every kind of a project's data files; a new kind is one line here, and a name below.
inline constexpr DataFileKind kDataFileKinds[] = {
    {".tag", "tag_file", kTagDataHeader, false},
    {".uni", nullptr, kUniquePathHeader, true},  // only a project has directories to spell
    {".csr", "csr_file", kCursorHistoryHeader, true},
    {".ref", "ref_file", kWordFilterHeader, false},
    {".idx", "idx_file", kNameIndexHeader, false},
    {".ctg", "ctg_file", kTagsOriginHeader, true},
};
inline constexpr const DataFileKind& kTagDatabaseFile = kDataFileKinds[0];
inline constexpr const DataFileKind& kUniquePathFile = kDataFileKinds[1];
inline constexpr const DataFileKind& kCursorHistoryFile = kDataFileKinds[2];
inline constexpr const DataFileKind& kWordFilterFile = kDataFileKinds[3];
inline constexpr const DataFileKind& kNameIndexFile = kDataFileKinds[4];
inline constexpr const DataFileKind& kTagsOriginFile = kDataFileKinds[5];

// The path of `project`'s data file of that kind in `dataDir` (which ends with a
// backslash); with no project, the kind's unnamed file there.
std::string DataFilePath(const std::string& dataDir, const std::string& project, const DataFileKind& kind);

// The record "data_origin": for each project whose data files were made, the
// configuration directory (canonical, ending with a backslash) it was made for. One
// line per pair; a name that two configuration directories share has two.
//
//   #Data Origin Data
//   linux<TAB>c:\users\me\quivern\projects\    <- project TAB configuration directory
//   linux<TAB>d:\team\quivern\                   <- the same name in another one
inline constexpr char kDataOriginFileName[] = "data_origin";
inline constexpr char kDataOriginHeader[] = "#Data Origin Data";

struct DataOrigin {
    std::set<std::pair<std::string, std::string>> entries;  // project name, configuration directory
};

// Whether a project may be named so: a plain file name, which a deletion cannot lead
// out of the data directory, and none that the Win32 file functions take for a device
// (com1, aux.c), whose data files would be the device.
bool IsProjectName(const std::string& name);

// Empties the record and fills it from the text of the file; a line with an empty field,
// or with a name that IsProjectName refuses (another program wrote it), is dropped.
void ReadDataOrigin(const std::string& text, DataOrigin& origin);

// Appends the file's text: the header, then every pair in order.
void WriteDataOrigin(std::string& text, const DataOrigin& origin);

// Whether the file begins as the system writes a file of that kind. Only a file on disk
// is read, by its literal name.
bool IsOwnDataFile(const std::string& path, const DataFileKind& kind);

// For every project that the record holds for `configDir` and that is not among
// `projectNames` (in any letter case, as the file system compares names): the pair
// leaves the record, and unless another configuration directory still claims the name,
// the project's own data files in `dataDir` are deleted: only files that the data
// directory itself holds, never a link's target. Files of a project the record does not
// know are never touched.
void DeleteStaleDataFiles(const std::string& dataDir, const std::string& configDir,
                          const std::set<std::string>& projectNames, DataOrigin& origin);
