// The directory cache "directory_info": for each canonical directory seen before, the
// project that claimed it, so that a later call reads only that project's
// configuration. One file serves all projects.
//
//   #Directory Information Data
//   c:\work\src\<TAB>work
//   c:\work\src\lib\<TAB>work
#pragma once

#include <map>
#include <set>
#include <string>

inline constexpr char kDirInfoFileName[] = "directory_info";  // in the data directory
inline constexpr char kDirInfoHeader[] = "#Directory Information Data";

struct DirInfo {
    std::map<std::string, std::string> entries;  // canonical directory -> project name
};

// Empties the cache and fills it from the text of the file. An entry is kept when its
// project name is not empty, is one of `projectNames` (only when `checkNames` is set),
// and its directory still exists; a repeated directory keeps its first entry.
void ReadDirInfo(const std::string& text, DirInfo& dirInfo, const std::set<std::string>& projectNames,
                 bool checkNames);

// Appends the file's text: the header, then every entry in directory order.
void WriteDirInfo(std::string& text, const DirInfo& dirInfo);
