// What the process keeps of a call's configuration for the next call through the same
// settings file, while the library stays loaded (KEEP_STATE = 1). A configuration comes
// from files (the settings file, the list of project configurations, the directory
// cache, the project's configuration and its unique path table) and from the
// directories it names, each of which is there or not. The next call takes what was
// kept only where the stamp of every one of those files, taken before it was read, is
// what the file's stamp is now, and where the project's change watch vouches that none
// of those directories has come, gone or been renamed since; otherwise it reads
// everything anew, as a fresh process does.
//
// Between two calls the keeper owns what was kept; during a call, the call's TagConfig
// does, and gives it back when it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "config/config_data.h"
#include "config/dir_info.h"
#include "win/file.h"

class TagConfig;

// Where the change watch of a project stood when a configuration was read: which of its
// listings, and how many changes to its directories those had seen. Only the keeper
// reads it.
struct DirectoryMark {
    uint64_t listings = 0;
    uint64_t moves = 0;
};

// A configuration as one call made it, and what it was made from.
struct KeptConfig {
    // The stamps of its files, each taken before the file was read.
    win::FileStamp settings;
    win::FileStamp dirInfoFile;
    win::FileStamp projectFile;
    win::FileStamp uniquePathFile;
    // The record of the data files' origin as the last clean-up left it with nothing to
    // do; unsettled when it did something, or did not run.
    win::FileStamp dataOrigin;
    DirectoryMark mark;
    std::string dirInfoText;  // the cache's text as read

    // What the configuration gave (TagConfig's members of the same names).
    std::string configDir;
    std::string dataDir;
    uint32_t ctagsJobs = 1;
    uint32_t ctagsBatch = 1;
    bool watchChanges = true;
    uint32_t watchBuffer = 0;
    bool ctagsUniversalOnly = false;
    std::string projectName;
    DirInfo dirInfo;
    ConfigData configData;
    std::set<std::string> projectNames;
    bool listedWhole = false;
    bool mayDelete = false;
};

class ConfigKeeper {
public:
    virtual ~ConfigKeeper() = default;
    // What the last call through the settings file kept, now the caller's; null when
    // nothing was kept.
    virtual std::unique_ptr<KeptConfig> Take(const std::string& settingsPath) = 0;
    // Keeps it for the next call.
    virtual void Keep(const std::string& settingsPath, std::unique_ptr<KeptConfig> kept) = 0;
    // Where the change watch of the project of `config` stands now, as its
    // configuration has just been read.
    virtual DirectoryMark MarkDirectories(const TagConfig& config) = 0;
    // Whether the project's watch, drained now, vouches that none of the directories of
    // `kept`'s configuration (the configured ones, those above them, those that did not
    // resolve) has come, gone or been renamed since its mark.
    virtual bool Vouches(const KeptConfig& kept) = 0;
};
