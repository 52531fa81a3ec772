#include "query/kept_projects.h"

#include <map>
#include <memory>
#include <string>

namespace {

using Projects = std::map<std::string, std::unique_ptr<KeptListings>>;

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

}  // namespace

KeptListings* KeptListingsOf(const TagConfig& config) {
    if (!config.keepState) return nullptr;
    if (kept == nullptr) kept = new Projects();
    const ConfigData& data = config.configData;
    const ListingSettings settings = ListingSettingsOf(config);
    std::unique_ptr<KeptListings>& listings = (*kept)[KeyOf(config)];
    if (!listings || !listings->Serves(data.directories, data.filePatterns, data.baseDirectory, settings)) {
        listings = std::make_unique<KeptListings>(data.directories, data.filePatterns, data.baseDirectory, settings,
                                                  std::move(listings));
    }
    return listings.get();
}

void ReleaseKeptProjects() {
    delete kept;
    kept = nullptr;
}

void AbandonKeptProjects() {
    if (kept == nullptr) return;
    for (auto& project : *kept) project.second->Abandon();
    // What the objects still hold is the process's to lose.
    kept = nullptr;
}
