// A project configuration file ("<project>.cfg"): where the project's sources are,
// which file names are sources, and the extra ctags options.
//
//   [Settings]
//   BASE_DIRECTORY = C:\work\src\      <- relative directories start here
//   FILE_PATTERNS = *.c;*.h;
//   CTAGS_OPTION = --langmap=c:.c.h
//
//   [Directory]
//   .
//   lib
//   D:\shared\include
//
// Lines are trimmed and blank ones skipped; a section is a whole line in brackets.
// Settings are key = value; C_SOURCE_FILE and ASM_SOURCE_FILE add patterns like
// FILE_PATTERNS. A directory line is absolute when it starts with a backslash or its
// second byte is ":", otherwise relative to the base directory as written.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "paths/unique_path.h"

struct ConfigData {
    bool valid = false;                // a BASE_DIRECTORY resolved
    std::string baseDirectory;         // canonical, ending with a backslash
    std::string baseDirectoryText;     // as written, ending with a backslash
    std::set<std::string> filePatterns;  // lower case
    std::string ctagsOption;
    std::set<std::string> directories;   // canonical, each ending with a backslash
    // Canonical directory -> its full path in the configured spelling.
    std::map<std::string, std::string> directoryPaths;
    // The full paths of the listed directories that did not resolve (none is there), each
    // ending with a backslash: a directory made there later joins the project.
    std::vector<std::string> unresolved;
};

// The line handler of a configuration file; directory texts resolve through the
// project's unique path table. With `missing`, a text that the table does not hold is
// not resolved but collected there, as if it did not resolve.
struct ConfigDataTextParser {
    std::string section;
    ConfigData* config;
    UniquePath* uniquePath;
    std::vector<std::string>* missing = nullptr;

    void HandleLine(std::string_view line);

private:
    void HandleSetting(std::string_view line);
    void HandleDirectory(std::string_view entry);
    bool Resolve(std::string& canonical, const std::string& key);
};

// Clears the configuration, then fills it from the text of a configuration file (after a
// UTF-8 byte order mark).
void ReadConfigData(const std::string& text, ConfigData& config, UniquePath& uniquePath);

// Adds each trimmed, non-empty, lower-cased item of a ";" list to the set.
void AddPatterns(std::string_view value, std::set<std::string>& patterns);
