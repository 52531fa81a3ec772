// The configuration context of one call: where the project configuration files and the
// data files are, which project the caller's current file belongs to, and that
// project's configuration. What it does on disk:
//   - building it reads the settings file, lists the configuration directory, reads the
//     directory cache and the configuration of every project it probes, and rewrites
//     each probed project's unique path table (".uni");
//   - CleanUpDataFiles(), the call's next step, records which configuration directory
//     the probed projects' data files are made for, and deletes the data files of the
//     projects that are gone from it;
//   - destroying it writes the directory cache back.
// Built with ConfigWrites::None it writes nothing at all: a question such as "which
// project is this file in" leaves every file as it was. A file whose text would not
// change is not written.
//
// With a keeper, and settings that keep state, the configuration that the last call
// through the same settings file kept is taken where it still holds (kept_config.h); it
// is then neither read nor checked again, and the clean-up runs only where the record
// of origins has changed since the last one that found nothing to do.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "config/config_data.h"
#include "config/data_files.h"
#include "config/dir_info.h"
#include "config/ini_file.h"
#include "config/kept_config.h"
#include "win/parallel.h"

enum class ConfigWrites { Write, None };

// What of the project a call uses: all of its directories (an update of its tags), or
// the directory of the current file alone (an outline of one file, the jump history).
// A configuration kept takes the word of the change watch for the directories only where
// the call uses them all: the current file's directory the call checks itself, as a
// fresh configuration would.
enum class ConfigScope { Project, CurrentDirectory };

class TagConfig {
public:
    // `settingsPath` may be empty (no settings file is read); `currentFile` is the path
    // of the caller's source file as the editor gave it.
    TagConfig(const std::string& settingsPath, const std::string& currentFile,
              ConfigWrites writes = ConfigWrites::Write, ConfigKeeper* keeper = nullptr,
              ConfigScope scope = ConfigScope::Project);
    virtual ~TagConfig();
    TagConfig(const TagConfig&) = delete;
    TagConfig& operator=(const TagConfig&) = delete;

    // The call's clean-up of the data directory: the projects probed are recorded as made
    // for this configuration directory, and the data files recorded for it whose project
    // configuration is gone are deleted. Only with a CONFIG_DIR of the settings that
    // could be listed whole is anything deleted: otherwise a vanished project cannot be
    // told from one out of sight. Nothing happens with ConfigWrites::None.
    void CleanUpDataFiles() const;
    // The same on a thread of its own, beside the call's search: the clean-up touches only
    // files of other projects and the record of their origin, never what the search
    // reads or writes. The destructor waits for it; without a thread it runs here.
    void StartCleanUpDataFiles() const;

    // A path in one of the project's directories takes that directory's configured spelling.
    void ToConfiguredPath(std::string& path) const;

    // The path of the project's data file of that kind in the data folder; outside any
    // project, the kind's unnamed file there.
    std::string PathOf(const DataFileKind& kind) const;

    std::string configDir;  // ends with a backslash
    std::string dataDir;    // the data folder (TEMP_DIR, or the system temporary one); ends with a backslash
    uint32_t ctagsJobs = 1;   // ctags children that may run at once, 1 to kMaxCtagsJobs
    uint32_t ctagsBatch = 1;  // files one ctags run may cover, 1 to kMaxCtagsBatch
    bool keepState = false;   // what the call finds may be kept for the next call of the process
    bool watchChanges = true;  // with keepState: directories are listed again only where a watch saw changes
    uint32_t watchBuffer = kMaxWatchBuffer;  // bytes a change watch collects into
    bool ctagsUniversalOnly = false;  // only Universal Ctags may index
    bool rankedList = false;  // RANKED_LIST: the label search ranks its hits and shows their code
    std::string projectName;  // empty when no configured project claims the file
    DirInfo dirInfo;
    ConfigData configData;

private:
    // Reads the settings, the directory cache and the project's configuration, as a call
    // without kept state does.
    void ReadAnew(const std::string& currentFile);
    // Takes the configuration kept, where it holds for `currentFile`.
    bool TakeKept(KeptConfig& kept, const std::string& currentFile);
    // Moves what this configuration gave into kept_.
    void GiveKept();
    // Makes `name` the current project and reads its configuration through its unique
    // path table, which is rewritten where it changed. Returns whether the configuration
    // is valid.
    bool LoadProject(const std::string& name);
    bool ContainsDirectory(const std::string& canonicalDirectory) const;
    // Loads the projects in ascending order until one lists the directory.
    bool ProbeProjects(const std::string& canonicalDirectory);
    // The cached project first, then a probe of all; corrects the cache either way.
    bool SelectProjectForDirectory(const std::string& canonicalDirectory);
    // Chooses the project of the current file's directory, or makes up a configuration
    // of that one directory.
    void SelectProject(const std::string& currentFile);

    ConfigWrites writes_;
    ConfigKeeper* keeper_;
    const ConfigScope scope_;
    const std::string settingsPath_;
    // The stamps of what this configuration was read from, and at the end of the call
    // what it gave, for the keeper; null when nothing is kept.
    std::unique_ptr<KeptConfig> kept_;
    std::set<std::string> projectNames_;  // the base names of the "*.cfg" files in configDir
    bool listedWhole_ = false;            // the configuration directory could be listed whole
    bool mayDelete_ = false;              // CONFIG_DIR was given and listed whole
    std::set<std::string> probedProjects_;
    std::string dirInfoText_;             // the directory cache's text as read
    bool cleanUpSettled_ = false;         // the clean-up would find nothing to do
    // Where the clean-up found nothing to do: the record's stamp before it read it.
    mutable win::FileStamp originSeen_;
    // The thread of StartCleanUpDataFiles, no part of the configuration: last, so that it
    // has ended before the rest goes.
    mutable win::WorkerThreads cleanUp_;
};

// Adds the base name of every "*.cfg" file in the directory that may name a project
// (IsProjectName: com1.cfg names none). False when the directory could not be listed
// whole.
bool CollectProjectNames(const std::string& directory, std::set<std::string>& projectNames);
