#include "query/kept_projects.h"

#include <map>
#include <memory>
#include <string>

#include "config/data_files.h"

namespace {

using Projects = std::map<std::string, std::unique_ptr<KeptProject>>;

// Made by the first call that keeps anything. Never destroyed by the run-time's exit
// handlers, which would wait for the watches at the end of the process.
Projects* kept = nullptr;

// A project is its data files' place and name, under the configuration directory it was
// read from.
std::string KeyOf(const TagConfig& config) {
    return config.dataDir + '\t' + config.projectName + '\t' + config.configDir;
}

ListingSettings ListingSettingsOf(const TagConfig& config) {
    ListingSettings settings;
    settings.watch = config.watchChanges;
    settings.watchBufferSize = config.watchBuffer;
    return settings;
}

KeptProject* Find(const TagConfig& config) {
    if (kept == nullptr) return nullptr;
    const auto found = kept->find(KeyOf(config));
    return found == kept->end() ? nullptr : found->second.get();
}

}  // namespace

KeptProject* KeptProjectOf(const TagConfig& config) {
    if (!config.keepState) return nullptr;
    if (kept == nullptr) kept = new Projects();
    const ConfigData& data = config.configData;
    const ListingSettings settings = ListingSettingsOf(config);
    std::unique_ptr<KeptProject>& project = (*kept)[KeyOf(config)];
    if (!project) project = std::make_unique<KeptProject>();
    std::unique_ptr<KeptListings>& listings = project->listings;
    if (!listings || !listings->Serves(data.directories, data.filePatterns, data.baseDirectory, settings)) {
        listings = std::make_unique<KeptListings>(data.directories, data.filePatterns, data.baseDirectory, settings,
                                                  std::move(listings));
        project->database = UCBlockFile::KeptTable();
        project->allCurrent = false;
    }
    return project.get();
}

void KeepDatabase(const TagConfig& config, UCBlockFile& tagFile) {
    KeptProject* project = Find(config);
    if (project == nullptr || !config.keepState || !project->allCurrent) {
        tagFile.Close();
        return;
    }
    tagFile.CloseKeeping(config.PathOf(kTagDatabaseFile), project->database);
}

void ReleaseKeptProjects() {
    delete kept;
    kept = nullptr;
}

void AbandonKeptProjects() {
    if (kept == nullptr) return;
    for (auto& project : *kept) {
        if (project.second->listings) project.second->listings->Abandon();
    }
    // What the objects still hold is the process's to lose.
    kept = nullptr;
}
