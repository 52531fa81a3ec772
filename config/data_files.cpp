#include "config/data_files.h"

#include <windows.h>

#include <cassert>
#include <vector>

#include "paths/path.h"
#include "text/text_file.h"
#include "win/file.h"
#include "win/handle.h"

namespace {

bool BeginsWith(HANDLE file, std::string_view expected) {
    std::string bytes(expected.size(), '\0');
    return win::ReadExact(file, &bytes[0], static_cast<DWORD>(bytes.size())) && bytes == expected;
}

// A project's name is a file name: a record that says otherwise (another program wrote
// it) must not lead a deletion out of the data directory.
bool IsFileName(const std::string& name) {
    return FindLastBackslash(name) == std::string::npos && name.find_first_of("/:") == std::string::npos;
}

bool ClaimedByAny(const DataOrigin& origin, const std::string& project) {
    for (const auto& entry : origin.entries) {
        if (SameNameIgnoringCase(entry.first, project)) return true;
    }
    return false;
}

void DeleteDataFilesOf(const std::string& dataDir, const std::string& project) {
    for (const DataFileKind& kind : kDataFileKinds) {
        const std::string path = DataFilePath(dataDir, project, kind);
        if (IsOwnDataFile(path, kind)) ::DeleteFileA(path.c_str());
    }
}

}  // namespace

std::string DataFilePath(const std::string& dataDir, const std::string& project, const DataFileKind& kind) {
    assert(!project.empty() || kind.unnamed != nullptr);
    return project.empty() ? dataDir + kind.unnamed : dataDir + project + kind.suffix;
}

void ReadDataOrigin(const std::string& text, DataOrigin& origin) {
    origin.entries.clear();
    ForEachRecord(text, kDataOriginHeader, [&](const std::vector<std::string_view>& fields) {
        const std::string project(FieldAt(fields, 0));
        const std::string configDir(FieldAt(fields, 1));
        if (!project.empty() && IsFileName(project) && !configDir.empty()) origin.entries.emplace(project, configDir);
    });
}

void WriteDataOrigin(std::string& text, const DataOrigin& origin) {
    AppendRecord(text, {kDataOriginHeader});
    for (const auto& [project, configDir] : origin.entries) AppendRecord(text, {project, configDir});
}

bool IsOwnDataFile(const std::string& path, const DataFileKind& kind) {
    win::FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid() || !BeginsWith(file.Get(), kind.header)) return false;
    if (!kind.textFile) return true;
    char next = 0;
    if (!win::ReadExact(file.Get(), &next, 1)) return false;
    return next == '\n' || (next == '\r' && BeginsWith(file.Get(), "\n"));
}

void DeleteStaleDataFiles(const std::string& dataDir, const std::string& configDir,
                          const std::set<std::string>& projectNames, DataOrigin& origin) {
    std::vector<std::pair<std::string, std::string>> stale;
    for (const auto& entry : origin.entries) {
        if (entry.second == configDir && !ContainsNameIgnoringCase(projectNames, entry.first)) stale.push_back(entry);
    }
    for (const auto& entry : stale) {
        origin.entries.erase(entry);
        if (!ClaimedByAny(origin, entry.first)) DeleteDataFilesOf(dataDir, entry.first);
    }
}
