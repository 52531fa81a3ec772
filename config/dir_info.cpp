/*
 * Converts the directory cache between its text records and the map, dropping on reading the
 * entries that no longer hold.
 */
#include "config/dir_info.h"

#include "paths/path.h"
#include "text/text_file.h"

void ReadDirInfo(const std::string& text, DirInfo& dirInfo, const std::set<std::string>& projectNames,
                 bool checkNames) {
    dirInfo.entries.clear();
    ForEachRecord(text, kDirInfoHeader, [&](const std::vector<std::string_view>& fields) {
        const std::string directory(FieldAt(fields, 0));
        const std::string project(FieldAt(fields, 1));
        // Without checkNames the set of names is not looked at, so its content does not matter
        // then.
        if (project.empty() || (checkNames && !ContainsNameIgnoringCase(projectNames, project))) return;
        if (!PathExists(directory)) return;
        dirInfo.entries.emplace(directory, project);
    });
}

void WriteDirInfo(std::string& text, const DirInfo& dirInfo) {
    AppendRecord(text, {kDirInfoHeader});
    for (const auto& [directory, project] : dirInfo.entries) AppendRecord(text, {directory, project});
}
