#include "config/tag_config.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "config/data_files.h"
#include "config/ini_file.h"
#include "paths/path.h"
#include "paths/unique_path.h"
#include "text/text_file.h"
#include "win/file.h"
#include "win/handle.h"

namespace {

const size_t kExtensionLength = 4;  // ".cfg", ".tag", ...
const char kDirInfoFileName[] = "directory_info";

// How a data file of one kind begins: its header, then LF, or CR LF for the text files.
struct DataFileKind {
    const char* pattern;
    std::string_view header;
    bool textFile;
};

const DataFileKind kDataFileKinds[] = {
    {"*.tag", kTagDataHeader, false},
    {"*.uni", kUniquePathHeader, true},
    {"*.csr", kCursorHistoryHeader, true},
    {"*.ref", kWordFilterHeader, false},
    {"*.idx", kNameIndexHeader, false},
};

const DataFileKind* FindDataFileKind(const std::string& pattern) {
    for (const DataFileKind& kind : kDataFileKinds) {
        if (pattern == kind.pattern) return &kind;
    }
    return nullptr;
}

bool BeginsWith(HANDLE file, std::string_view expected) {
    std::string bytes(expected.size(), '\0');
    return win::ReadExact(file, &bytes[0], static_cast<DWORD>(bytes.size())) && bytes == expected;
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

// Calls handler(name) for every entry of the listing that is not a directory. False when
// the listing failed (a directory that is gone or out of reach); a pattern that matches
// nothing is a complete listing.
template <typename NameHandler>
bool ForEachFileName(const std::string& directory, const std::string& pattern, NameHandler handler) {
    WIN32_FIND_DATAA entry;
    win::FindHandle find(win::FindFirstEntry(directory + pattern, entry));
    if (!find.IsValid()) return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_NO_MORE_FILES;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) handler(std::string(entry.cFileName));
    } while (::FindNextFileA(find.Get(), &entry));
    return ::GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace

bool CollectProjectNames(const std::string& directory, std::set<std::string>& projectNames) {
    return ForEachFileName(directory, "*.cfg", [&projectNames](const std::string& name) {
        if (name.size() > kExtensionLength) projectNames.insert(name.substr(0, name.size() - kExtensionLength));
    });
}

void DeleteStaleDataFiles(const std::string& directory, const std::string& pattern,
                          const std::set<std::string>& projectNames) {
    const DataFileKind* kind = FindDataFileKind(pattern);
    if (kind == nullptr) return;
    std::vector<std::string> stale;
    ForEachFileName(directory, pattern, [&](const std::string& name) {
        if (name.size() <= kExtensionLength) return;
        if (ContainsNameIgnoringCase(projectNames, name.substr(0, name.size() - kExtensionLength))) return;
        if (IsOwnDataFile(directory + name, *kind)) stale.push_back(directory + name);
    });
    for (const std::string& path : stale) ::DeleteFileA(path.c_str());
}

TagConfig::TagConfig(const std::string& settingsPath, const std::string& currentFile) {
    IniFile ini;
    if (!settingsPath.empty()) ReadIniFile(ReadTextFile(settingsPath), ini);
    configDir = ini.configDir;
    tempDir = ini.tempDir;
    ctagsJobs = ini.ctagsJobs != 0 ? ini.ctagsJobs : DefaultCtagsJobs();
    ctagsBatch = ini.ctagsBatch != 0 ? ini.ctagsBatch : kDefaultCtagsBatch;
    if (tempDir.empty()) GetTempDirectory(tempDir);
    EnsureTrailingBackslash(tempDir);
    if (configDir.empty()) configDir = tempDir;
    EnsureTrailingBackslash(configDir);

    std::set<std::string> projectNames;
    const bool listed = CollectProjectNames(configDir, projectNames);
    // Without a configuration directory of its own that could be listed whole, a call
    // cannot tell a vanished project from one it cannot see, and deletes nothing.
    if (!ini.configDir.empty() && listed) {
        for (const DataFileKind& kind : kDataFileKinds) DeleteStaleDataFiles(tempDir, kind.pattern, projectNames);
    }
    ReadDirInfo(ReadTextFile(tempDir + kDirInfoFileName), dirInfo, projectNames, true);
    SelectProject(currentFile, projectNames);
}

// No exception may leave a destructor: a cache that could not even be put together is
// simply not written.
TagConfig::~TagConfig() {
    try {
        std::string text;
        WriteDirInfo(text, dirInfo);
        WriteTextFile(tempDir + kDirInfoFileName, text);
    } catch (...) {
    }
}

bool TagConfig::LoadProject(const std::string& name) {
    projectName = name;
    const std::string uniquePathFile = tempDir + name + ".uni";
    UniquePath uniquePath;
    ReadUniquePath(uniquePath, ReadTextFile(uniquePathFile));
    ReadConfigData(ReadTextFile(configDir + name + ".cfg"), configData, uniquePath);
    std::string text;
    WriteUniquePath(uniquePath, text);
    WriteTextFile(uniquePathFile, text);
    return configData.valid;
}

bool TagConfig::ContainsDirectory(const std::string& canonicalDirectory) const {
    return configData.directories.count(canonicalDirectory) != 0;
}

bool TagConfig::ProbeProjects(const std::string& canonicalDirectory, const std::set<std::string>& projectNames) {
    for (const std::string& name : projectNames) {
        if (LoadProject(name) && ContainsDirectory(canonicalDirectory)) return true;
    }
    return false;
}

bool TagConfig::SelectProjectForDirectory(const std::string& canonicalDirectory,
                                          const std::set<std::string>& projectNames) {
    auto cached = dirInfo.entries.find(canonicalDirectory);
    bool found = cached != dirInfo.entries.end() && !cached->second.empty() && LoadProject(cached->second) &&
                 ContainsDirectory(canonicalDirectory);
    if (!found) found = ProbeProjects(canonicalDirectory, projectNames);
    if (found) {
        dirInfo.entries[canonicalDirectory] = projectName;
    } else if (cached != dirInfo.entries.end()) {
        dirInfo.entries.erase(cached);
    }
    return found;
}

void TagConfig::SelectProject(const std::string& currentFile, const std::set<std::string>& projectNames) {
    configData = ConfigData();
    const std::string directory = DirectoryOf(currentFile);
    std::string canonical;
    if (NormalizePath(canonical, directory) && !SelectProjectForDirectory(canonical, projectNames)) {
        projectName.clear();
        configData = ConfigData();
        configData.directories.insert(canonical);
        configData.directoryPaths.emplace(canonical, directory);
    }
    if (configData.filePatterns.empty()) configData.filePatterns = {"*.c", "*.cpp", "*.h"};
}

void TagConfig::ToConfiguredPath(std::string& path) const {
    auto found = configData.directoryPaths.find(DirectoryOf(path));
    if (found == configData.directoryPaths.end()) return;
    const size_t backslash = FindLastBackslash(path);
    const std::string name = backslash == std::string::npos ? path : path.substr(backslash + 1);
    path = found->second + name;
}
