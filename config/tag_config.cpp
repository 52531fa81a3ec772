/*
 * Builds the configuration of one call: it reads the settings, lists the projects and selects the
 * one that holds the current file's directory. When a keeper is given, the constructor first tries
 * the configuration kept by the previous call and reads everything anew if a check fails. The
 * clean-up of data files may run on a thread of its own while the object lives. The destructor
 * waits for it, writes the directory cache if it changed and hands the configuration back to the
 * keeper. Stamps are taken before the files are read, so that a change in between is noticed by
 * the next call.
 */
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
#include "win/phase_clock.h"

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
    // Another error here means the listing broke off part way; ReadAnew then forbids deletions,
    // since projects not yet listed would look gone.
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
        // Cuts the extension: "linux.cfg" has 9 characters and keeps 5. The minimum stops the
        // subtraction from wrapping for a shorter name, and a bare ".cfg" gives an empty name,
        // which IsProjectName refuses.
        const std::string project = name.substr(0, name.size() - std::min(name.size(), kExtensionLength));
        if (IsProjectName(project)) projectNames.insert(project);
    });
}

// A call that writes nothing gets no keeper. From here on a non-null kept_ means that this call is
// to be kept, and the reading code fills in the stamps as it goes.
TagConfig::TagConfig(const std::string& settingsPath, const std::string& currentFile, ConfigWrites writes,
                     ConfigKeeper* keeper, ConfigScope scope)
    : writes_(writes),
      keeper_(writes == ConfigWrites::Write ? keeper : nullptr),
      scope_(scope),
      settingsPath_(settingsPath) {
    if (keeper_ != nullptr && !settingsPath.empty()) {
        std::unique_ptr<KeptConfig> kept = keeper_->Take(settingsPath);
        if (kept && TakeKept(*kept, currentFile)) {
            kept_ = std::move(kept);
            return;
        }
        // A fresh, empty record: what Take returned has failed its checks, and none of its stamps
        // may be carried over.
        kept_ = std::make_unique<KeptConfig>();
    }
    ReadAnew(currentFile);
}

void TagConfig::ReadAnew(const std::string& currentFile) {
    IniFile ini;
    if (kept_) kept_->settings = win::ReadFileStamp(settingsPath_);
    if (!settingsPath_.empty()) ReadIniFile(ReadTextFile(settingsPath_), ini);
    configDir = ini.configDir;
    dataDir = ini.dataDir;
    // A count of 0 stands for a setting that is absent or unusable, so the default takes its
    // place.
    ctagsJobs = ini.ctagsJobs != 0 ? ini.ctagsJobs : DefaultCtagsJobs();
    ctagsBatch = ini.ctagsBatch != 0 ? ini.ctagsBatch : kDefaultCtagsBatch;
    keepState = ini.keepState;
    watchChanges = ini.watchChanges;
    if (ini.watchBuffer != 0) watchBuffer = ini.watchBuffer;
    ctagsUniversalOnly = ini.ctagsUniversalOnly;
    rankedList = ini.rankedList;
    // The order matters: the configuration directory falls back to the data directory, which must
    // have its own fallback by then. With neither set, both are the temporary directory.
    if (dataDir.empty()) GetTempDirectory(dataDir);
    EnsureTrailingBackslash(dataDir);
    if (configDir.empty()) configDir = dataDir;
    EnsureTrailingBackslash(configDir);
    // Whether to keep anything is known only once the settings are read, which is why the settings
    // file was stamped before this.
    if (!keepState) kept_.reset();

    listedWhole_ = CollectProjectNames(configDir, projectNames_);
    // Deleting needs a CONFIG_DIR that was really set and a complete listing. Without either, a
    // missing name does not prove that its project is gone.
    mayDelete_ = !ini.configDir.empty() && listedWhole_;
    if (kept_) kept_->dirInfoFile = win::ReadFileStamp(dataDir + kDirInfoFileName);
    dirInfoText_ = ReadTextFile(dataDir + kDirInfoFileName);
    // Needs the project names collected above: cache entries of projects that are no longer listed
    // are dropped here, and the destructor then writes the shorter cache.
    ReadDirInfo(dirInfoText_, dirInfo, projectNames_, true);
    SelectProject(currentFile);
    // Only a call that a project claims takes a configuration kept.
    if (projectName.empty()) kept_.reset();
    // Must follow SelectProject, as the mark belongs to the directories of the project just
    // chosen.
    if (kept_) kept_->mark = keeper_->MarkDirectories(*this);
}

// Everything is compared before anything is taken: a configuration that does not hold
// stays as it was, and is dropped.
bool TagConfig::TakeKept(KeptConfig& kept, const std::string& currentFile) {
    if (!win::ReadFileStamp(settingsPath_).Matches(kept.settings)) return false;
    std::set<std::string> names;
    // The names are listed again and compared, because a project added or removed since may change
    // which one claims a directory.
    const bool listed = CollectProjectNames(kept.configDir, names);
    if (names != kept.projectNames || listed != kept.listedWhole ||
        !win::ReadFileStamp(kept.dataDir + kDirInfoFileName).Matches(kept.dirInfoFile)) {
        return false;
    }
    std::string directory;
    if (!NormalizePath(directory, DirectoryOf(currentFile))) return false;
    // The current file's directory must have been claimed by the very project that was kept. A
    // file of another project, or one in a directory not seen before, leads to a full reading.
    const auto cached = kept.dirInfo.entries.find(directory);
    if (cached == kept.dirInfo.entries.end() || cached->second != kept.projectName ||
        kept.configData.directories.count(directory) == 0) {
        return false;
    }
    const std::string uniquePathFile = DataFilePath(kept.dataDir, kept.projectName, kUniquePathFile);
    // The watch is asked last, and only in project scope, once the stamps of both files agree.
    // Other scopes accept the configuration on the stamps alone.
    if (!win::ReadFileStamp(kept.configDir + kept.projectName + ".cfg").Matches(kept.projectFile) ||
        !win::ReadFileStamp(uniquePathFile).Matches(kept.uniquePathFile) ||
        (scope_ == ConfigScope::Project && !keeper_->Vouches(kept))) {
        return false;
    }
    // From here nothing may fail the check, as the members are moved out. The emptied record stays
    // in kept_ with its stamps and mark, and GiveKept fills it again at the end.
    configDir = std::move(kept.configDir);
    dataDir = std::move(kept.dataDir);
    ctagsJobs = kept.ctagsJobs;
    ctagsBatch = kept.ctagsBatch;
    keepState = true;
    watchChanges = kept.watchChanges;
    watchBuffer = kept.watchBuffer;
    ctagsUniversalOnly = kept.ctagsUniversalOnly;
    projectName = std::move(kept.projectName);
    dirInfo = std::move(kept.dirInfo);
    configData = std::move(kept.configData);
    projectNames_ = std::move(kept.projectNames);
    listedWhole_ = kept.listedWhole;
    mayDelete_ = kept.mayDelete;
    // No project was probed in this call, but the one taken over still has to be recorded if the
    // clean-up runs.
    probedProjects_ = {projectName};
    dirInfoText_ = std::move(kept.dirInfoText);
    // If the record is still as a clean-up left it with nothing to do, this call can skip the
    // clean-up, since the project names were found equal above.
    cleanUpSettled_ = win::ReadFileStamp(dataDir + kDataOriginFileName).Matches(kept.dataOrigin);
    win::PhaseClock::Add("kept_configuration", 1);
    return true;
}

// Moves the members back into the record, which leaves this object without its configuration. It
// may run only at the very end, after the clean-up thread has been joined and the cache written
// from dirInfo.
void TagConfig::GiveKept() {
    KeptConfig& kept = *kept_;
    kept.configDir = std::move(configDir);
    kept.dataDir = std::move(dataDir);
    kept.ctagsJobs = ctagsJobs;
    kept.ctagsBatch = ctagsBatch;
    kept.watchChanges = watchChanges;
    kept.watchBuffer = watchBuffer;
    kept.ctagsUniversalOnly = ctagsUniversalOnly;
    kept.projectName = std::move(projectName);
    kept.dirInfo = std::move(dirInfo);
    kept.configData = std::move(configData);
    kept.projectNames = std::move(projectNames_);
    kept.listedWhole = listedWhole_;
    kept.mayDelete = mayDelete_;
    kept.dirInfoText = std::move(dirInfoText_);
    // A settled clean-up keeps the stamp it matched. Otherwise the stamp comes from this call's
    // clean-up, or stays blank if that changed the record or did not run.
    if (!cleanUpSettled_) kept.dataOrigin = originSeen_;
}

// No exception may leave a destructor: a cache that could not even be put together is
// simply not written, and nothing is kept.
TagConfig::~TagConfig() {
    // Comes before everything else: the thread reads members that GiveKept moves away, and sets
    // originSeen_, which GiveKept copies.
    cleanUp_.Join();
    if (writes_ == ConfigWrites::None) return;
    try {
        std::string text;
        WriteDirInfo(text, dirInfo);
        if (text != dirInfoText_) {
            WriteTextFile(dataDir + kDirInfoFileName, text);
            dirInfoText_ = text;
            // Another process may have written it since it was read.
            if (kept_) kept_->dirInfoFile = win::FileStamp();
        }
        if (!kept_) return;
        GiveKept();
        keeper_->Keep(settingsPath_, std::move(kept_));
    } catch (...) {
    }
}

// Brings the origin record up to date under a lock: the projects this call probed are added, then
// stale ones are removed together with their files. Returning early is harmless to the record,
// which stays as it was.
void TagConfig::CleanUpDataFiles() const {
    if (writes_ == ConfigWrites::None || cleanUpSettled_) return;
    std::string canonicalConfigDir;
    std::string canonicalDataDir;
    // The record and the lock use canonical paths, so that two spellings of one directory give the
    // same pair and the same lock.
    if (!NormalizePath(canonicalConfigDir, configDir) || !NormalizePath(canonicalDataDir, dataDir)) return;
    // Calls through other settings files may change the record at the same time.
    const win::FileLock lock(canonicalDataDir + kDataOriginFileName, kDataOriginLockWaitMs);
    if (!lock.IsHeld()) return;
    const std::string recordFile = dataDir + kDataOriginFileName;
    // Read only once the lock is held, so that the text merged below includes what the previous
    // holder wrote. The stamp comes first, so that it never claims to be newer than the text.
    const win::FileStamp stamp = win::ReadFileStamp(recordFile);
    const std::string recorded = ReadTextFile(recordFile);
    DataOrigin origin;
    ReadDataOrigin(recorded, origin);
    // A pair already in the set is not added twice, so probing known projects leaves the text
    // unchanged.
    for (const std::string& name : probedProjects_) origin.entries.emplace(name, canonicalConfigDir);
    if (mayDelete_) DeleteStaleDataFiles(dataDir, canonicalConfigDir, projectNames_, origin);
    std::string text;
    WriteDataOrigin(text, origin);
    // The same text: nothing was stale and every project probed was recorded, which stays
    // so while the record and the list of projects do.
    if (text == recorded) {
        originSeen_ = stamp;
        return;
    }
    WriteTextFile(recordFile, text);
}

void TagConfig::StartCleanUpDataFiles() const {
    // Starts at most one thread per object: a count other than 0 means that it was already
    // started.
    if (writes_ == ConfigWrites::None || cleanUpSettled_ || cleanUp_.Count() != 0) return;
    cleanUp_.Start(1, RunCleanUp, const_cast<TagConfig*>(this));
    // No thread could be started, so the work is done here before returning.
    if (cleanUp_.Count() == 0) CleanUpDataFiles();
}

// Replaces projectName and configData even when the result is false, so a caller that finds no
// project has to clear them. The name also joins the probed projects, which the clean-up records
// as belonging to this configuration directory.
bool TagConfig::LoadProject(const std::string& name) {
    projectName = name;
    probedProjects_.insert(name);
    const std::string uniquePathFile = DataFilePath(dataDir, name, kUniquePathFile);
    UniquePath uniquePath;
    // The table's directories are checked while the configuration is read through it;
    // where a check finds one gone that the reading used, it is read again.
    const std::string configFile = configDir + name + ".cfg";
    // Both stamps are taken before either file is read. When several projects are probed, each
    // overwrites them, and those of the project finally selected remain.
    if (kept_) {
        kept_->uniquePathFile = win::ReadFileStamp(uniquePathFile);
        kept_->projectFile = win::ReadFileStamp(configFile);
    }
    const std::string uniqueText = ReadTextFile(uniquePathFile);
    UniquePathReading reading(uniquePath, uniqueText);
    const std::string configText = ReadTextFile(configFile);
    ReadConfigData(configText, configData, uniquePath);
    if (!reading.Confirm()) ReadConfigData(configText, configData, uniquePath);
    if (writes_ == ConfigWrites::None) return configData.valid;
    std::string text;
    WriteUniquePath(uniquePath, text);
    // The table may have gained or lost paths while the configuration was read; the file is
    // written only if its text differs.
    if (text != uniqueText) {
        WriteTextFile(uniquePathFile, text);
        // The stamp taken above describes the file before this write, so it is blanked rather than
        // kept for a text it does not match.
        if (kept_) kept_->uniquePathFile = win::FileStamp();
    }
    return configData.valid;
}

bool TagConfig::ContainsDirectory(const std::string& canonicalDirectory) const {
    return configData.directories.count(canonicalDirectory) != 0;
}

// Loads the projects in the order of the sorted set and stops at the first that lists the
// directory: if "alpha" and "beta" both do, "alpha" gets it. After a failure the members still
// hold the last project tried.
bool TagConfig::ProbeProjects(const std::string& canonicalDirectory) {
    for (const std::string& name : projectNames_) {
        if (LoadProject(name) && ContainsDirectory(canonicalDirectory)) return true;
    }
    return false;
}

bool TagConfig::SelectProjectForDirectory(const std::string& canonicalDirectory) {
    auto cached = dirInfo.entries.find(canonicalDirectory);
    // The cache is only a hint: the project it names must still load and still list the directory.
    // Otherwise all projects are probed in turn.
    bool found = cached != dirInfo.entries.end() && !cached->second.empty() && LoadProject(cached->second) &&
                 ContainsDirectory(canonicalDirectory);
    if (!found) found = ProbeProjects(canonicalDirectory);
    if (found) {
        // Remembers the project for later calls, whether it came from the cache or from probing.
        // The iterator taken above stays valid, as loading projects does not touch dirInfo.
        dirInfo.entries[canonicalDirectory] = projectName;
    } else if (cached != dirInfo.entries.end()) {
        dirInfo.entries.erase(cached);
    }
    return found;
}

// Chooses the project for the current file. If none claims its directory, the configuration
// becomes that single directory with no project name, and PathOf then gives the unnamed data
// files.
void TagConfig::SelectProject(const std::string& currentFile) {
    configData = ConfigData();
    const std::string directory = DirectoryOf(currentFile);
    std::string canonical;
    if (NormalizePath(canonical, directory) && !SelectProjectForDirectory(canonical)) {
        projectName.clear();
        // Probing leaves the data of the last project tried, which must not mix with the lone
        // directory set up here.
        configData = ConfigData();
        configData.directories.insert(canonical);
        configData.directoryPaths.emplace(canonical, directory);
    }
    // Applies to a project that names no patterns as well as to a file outside any project.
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
