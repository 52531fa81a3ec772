// The configuration context of one call: where the project configuration files and the
// data files are, which project the caller's current file belongs to, and that
// project's configuration. Building it also removes the data files of projects that no
// longer exist and rewrites the unique path table of each project it reads; destroying
// it writes the directory cache back. A set-up check asks the same questions with
// ConfigWrites::None and changes no file.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "config/config_data.h"
#include "config/dir_info.h"

// Whether the context may change the data files: a call does, a set-up check must not.
enum class ConfigWrites { Write, None };

class TagConfig {
public:
    // `settingsPath` may be empty (no settings file is read); `currentFile` is the path
    // of the caller's source file as the editor gave it.
    TagConfig(const std::string& settingsPath, const std::string& currentFile,
              ConfigWrites writes = ConfigWrites::Write);
    virtual ~TagConfig();
    TagConfig(const TagConfig&) = delete;
    TagConfig& operator=(const TagConfig&) = delete;

    // Makes `name` the current project and reads its configuration through its unique
    // path table, which is rewritten. Returns whether the configuration is valid.
    bool LoadProject(const std::string& name);
    bool ContainsDirectory(const std::string& canonicalDirectory) const;
    // Loads the projects in ascending order until one lists the directory.
    bool ProbeProjects(const std::string& canonicalDirectory, const std::set<std::string>& projectNames);
    // The cached project first, then a probe of all; corrects the cache either way.
    bool SelectProjectForDirectory(const std::string& canonicalDirectory,
                                   const std::set<std::string>& projectNames);
    // Chooses the project of the current file's directory, or makes up a configuration
    // of that one directory.
    void SelectProject(const std::string& currentFile, const std::set<std::string>& projectNames);
    // A path in one of the project's directories takes that directory's configured spelling.
    void ToConfiguredPath(std::string& path) const;

    std::string configDir;  // ends with a backslash
    std::string tempDir;    // ends with a backslash
    uint32_t ctagsJobs = 1;   // ctags children that may run at once, 1 to kMaxCtagsJobs
    uint32_t ctagsBatch = 1;  // files one ctags run may cover, 1 to kMaxCtagsBatch
    std::string projectName;  // empty when no configured project claims the file
    DirInfo dirInfo;
    ConfigData configData;

private:
    const ConfigWrites writes_;
};

// Adds the base name of every "*.cfg" file in the directory. False when the directory
// could not be listed whole.
bool CollectProjectNames(const std::string& directory, std::set<std::string>& projectNames);

// Deletes the files of `pattern` ("*.tag", "*.uni", "*.csr" or "*.ref") in the directory whose
// project is not in the set (in any letter case, as the file system compares names),
// but only those that begin as the system writes them.
void DeleteStaleDataFiles(const std::string& directory, const std::string& pattern,
                          const std::set<std::string>& projectNames);
