#include "config/tag_config.h"

#include <windows.h>

#include <algorithm>

#include "config/data_files.h"
#include "config/ini_file.h"
#include "paths/path.h"
#include "paths/unique_path.h"
#include "text/text_file.h"
#include "win/file.h"
#include "win/handle.h"

namespace {

const size_t kExtensionLength = 4;  // ".cfg"
// Another call's clean-up of the same data directory takes a few milliseconds; one that
// waits longer leaves the clean-up to the next call.
const DWORD kDataOriginLockWaitMs = 2000;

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

// A clean-up that fails is tried again by the next call; no exception leaves a thread.
unsigned __stdcall RunCleanUp(void* config) {
    try {
        static_cast<const TagConfig*>(config)->CleanUpDataFiles();
    } catch (...) {
    }
    return 0;
}

}  // namespace

bool CollectProjectNames(const std::string& directory, std::set<std::string>& projectNames) {
    return ForEachFileName(directory, "*.cfg", [&projectNames](const std::string& name) {
        const std::string project = name.substr(0, name.size() - std::min(name.size(), kExtensionLength));
        if (IsProjectName(project)) projectNames.insert(project);
    });
}

TagConfig::TagConfig(const std::string& settingsPath, const std::string& currentFile, ConfigWrites writes)
    : writes_(writes) {
    IniFile ini;
    if (!settingsPath.empty()) ReadIniFile(ReadTextFile(settingsPath), ini);
    configDir = ini.configDir;
    dataDir = ini.dataDir;
    ctagsJobs = ini.ctagsJobs != 0 ? ini.ctagsJobs : DefaultCtagsJobs();
    ctagsBatch = ini.ctagsBatch != 0 ? ini.ctagsBatch : kDefaultCtagsBatch;
    keepState = ini.keepState;
    watchChanges = ini.watchChanges;
    if (ini.watchBuffer != 0) watchBuffer = ini.watchBuffer;
    ctagsUniversalOnly = ini.ctagsUniversalOnly;
    rankedList = ini.rankedList;
    if (dataDir.empty()) GetTempDirectory(dataDir);
    EnsureTrailingBackslash(dataDir);
    if (configDir.empty()) configDir = dataDir;
    EnsureTrailingBackslash(configDir);

    const bool listed = CollectProjectNames(configDir, projectNames_);
    mayDelete_ = !ini.configDir.empty() && listed;
    ReadDirInfo(ReadTextFile(dataDir + kDirInfoFileName), dirInfo, projectNames_, true);
    SelectProject(currentFile);
}

// No exception may leave a destructor: a cache that could not even be put together is
// simply not written.
TagConfig::~TagConfig() {
    cleanUp_.Join();
    if (writes_ == ConfigWrites::None) return;
    try {
        std::string text;
        WriteDirInfo(text, dirInfo);
        WriteTextFile(dataDir + kDirInfoFileName, text);
    } catch (...) {
    }
}

void TagConfig::CleanUpDataFiles() const {
    if (writes_ == ConfigWrites::None) return;
    std::string canonicalConfigDir;
    std::string canonicalDataDir;
    if (!NormalizePath(canonicalConfigDir, configDir) || !NormalizePath(canonicalDataDir, dataDir)) return;
    // Calls through other settings files may change the record at the same time.
    const win::FileLock lock(canonicalDataDir + kDataOriginFileName, kDataOriginLockWaitMs);
    if (!lock.IsHeld()) return;
    const std::string recordFile = dataDir + kDataOriginFileName;
    DataOrigin origin;
    ReadDataOrigin(ReadTextFile(recordFile), origin);
    for (const std::string& name : probedProjects_) origin.entries.emplace(name, canonicalConfigDir);
    if (mayDelete_) DeleteStaleDataFiles(dataDir, canonicalConfigDir, projectNames_, origin);
    std::string text;
    WriteDataOrigin(text, origin);
    WriteTextFile(recordFile, text);
}

void TagConfig::StartCleanUpDataFiles() const {
    if (writes_ == ConfigWrites::None || cleanUp_.Count() != 0) return;
    cleanUp_.Start(1, RunCleanUp, const_cast<TagConfig*>(this));
    if (cleanUp_.Count() == 0) CleanUpDataFiles();
}

bool TagConfig::LoadProject(const std::string& name) {
    projectName = name;
    probedProjects_.insert(name);
    const std::string uniquePathFile = DataFilePath(dataDir, name, kUniquePathFile);
    UniquePath uniquePath;
    // The table's directories are checked while the configuration is read through it;
    // where a check finds one gone that the reading used, it is read again.
    UniquePathReading reading(uniquePath, ReadTextFile(uniquePathFile));
    const std::string configText = ReadTextFile(configDir + name + ".cfg");
    ReadConfigData(configText, configData, uniquePath);
    if (!reading.Confirm()) ReadConfigData(configText, configData, uniquePath);
    if (writes_ == ConfigWrites::None) return configData.valid;
    std::string text;
    WriteUniquePath(uniquePath, text);
    WriteTextFile(uniquePathFile, text);
    return configData.valid;
}

bool TagConfig::ContainsDirectory(const std::string& canonicalDirectory) const {
    return configData.directories.count(canonicalDirectory) != 0;
}

bool TagConfig::ProbeProjects(const std::string& canonicalDirectory) {
    for (const std::string& name : projectNames_) {
        if (LoadProject(name) && ContainsDirectory(canonicalDirectory)) return true;
    }
    return false;
}

bool TagConfig::SelectProjectForDirectory(const std::string& canonicalDirectory) {
    auto cached = dirInfo.entries.find(canonicalDirectory);
    bool found = cached != dirInfo.entries.end() && !cached->second.empty() && LoadProject(cached->second) &&
                 ContainsDirectory(canonicalDirectory);
    if (!found) found = ProbeProjects(canonicalDirectory);
    if (found) {
        dirInfo.entries[canonicalDirectory] = projectName;
    } else if (cached != dirInfo.entries.end()) {
        dirInfo.entries.erase(cached);
    }
    return found;
}

void TagConfig::SelectProject(const std::string& currentFile) {
    configData = ConfigData();
    const std::string directory = DirectoryOf(currentFile);
    std::string canonical;
    if (NormalizePath(canonical, directory) && !SelectProjectForDirectory(canonical)) {
        projectName.clear();
        configData = ConfigData();
        configData.directories.insert(canonical);
        configData.directoryPaths.emplace(canonical, directory);
    }
    if (configData.filePatterns.empty()) configData.filePatterns = {"*.c", "*.cpp", "*.h"};
}

std::string TagConfig::PathOf(const DataFileKind& kind) const { return DataFilePath(dataDir, projectName, kind); }

void TagConfig::ToConfiguredPath(std::string& path) const {
    auto found = configData.directoryPaths.find(DirectoryOf(path));
    if (found == configData.directoryPaths.end()) return;
    const size_t backslash = FindLastBackslash(path);
    const std::string name = backslash == std::string::npos ? path : path.substr(backslash + 1);
    path = found->second + name;
}
