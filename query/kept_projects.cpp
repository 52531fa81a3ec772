/*
 * Holds, in two maps on the heap, what one call leaves for the next, and decides whether it may be
 * used again. KeptProjectOf settles the listings; making new ones drops the database's table and
 * the table of files that rested on the old. What a call takes out of a project comes back through
 * the Keep functions, which find the project again by its key and go by flags set during the call.
 * The number of the listings ties a kept configuration to the listings that can vouch for it.
 */
#include "query/kept_projects.h"

#include <map>
#include <memory>
#include <string>

#include "config/data_files.h"
#include "win/phase_clock.h"

namespace {

using Projects = std::map<std::string, std::unique_ptr<KeptProject>>;
using Configurations = std::map<std::string, std::unique_ptr<KeptConfig>>;  // by settings file

// Made by the first call that keeps anything. Never destroyed by the run-time's exit
// handlers, which would wait for the watches at the end of the process.
Projects* kept = nullptr;
Configurations* configurations = nullptr;

// A project is its data files' place and name, under the configuration directory it was
// read from.
std::string KeyOf(const std::string& dataDir, const std::string& projectName, const std::string& configDir) {
    // The TABs keep the parts apart: without them "ab" with "c" and "a" with "bc" would share a
    // key.
    return dataDir + '\t' + projectName + '\t' + configDir;
}
std::string KeyOf(const TagConfig& config) { return KeyOf(config.dataDir, config.projectName, config.configDir); }

ListingSettings ListingSettingsOf(const TagConfig& config) {
    ListingSettings settings;
    settings.watch = config.watchChanges;
    settings.watchBufferSize = config.watchBuffer;
    return settings;
}

// Makes no entry, unlike EntryOf. The map owns the project; the pointer stays good while other
// projects are added, as the map holds it through a unique_ptr.
KeptProject* Find(const std::string& key) {
    if (kept == nullptr) return nullptr;
    const auto found = kept->find(key);
    return found == kept->end() ? nullptr : found->second.get();
}

bool ListingsServe(const KeptListings& listings, const TagConfig& config) {
    const ConfigData& data = config.configData;
    return listings.Serves(data.directories, data.filePatterns, data.baseDirectory, ListingSettingsOf(config),
                           data.unresolved);
}

// A configuration read while its project has no listings that serve it is vouched for
// only by the listings made next, whose first listing sees its directories under the
// watches.
class ProcessKeeper : public ConfigKeeper {
public:
    // Moves the configuration out and erases its entry, so a second Take of the same path gives
    // null until Keep stores one again.
    std::unique_ptr<KeptConfig> Take(const std::string& settingsPath) override {
        if (configurations == nullptr) return nullptr;
        const auto found = configurations->find(settingsPath);
        if (found == configurations->end()) return nullptr;
        std::unique_ptr<KeptConfig> taken = std::move(found->second);
        configurations->erase(found);
        return taken;
    }
    void Keep(const std::string& settingsPath, std::unique_ptr<KeptConfig> config) override {
        if (configurations == nullptr) configurations = new Configurations();
        (*configurations)[settingsPath] = std::move(config);
    }
    DirectoryMark MarkDirectories(const TagConfig& config) override {
        const KeptProject* project = Find(KeyOf(config));
        // KeptProjectOf numbers a new project's first listings 1, so this mark already names them.
        if (project == nullptr) return DirectoryMark{1, 0};
        if (project->listings && ListingsServe(*project->listings, config)) {
            return DirectoryMark{project->listingsMade, project->listings->Moves()};
        }
        // The number the next listings will get: with 3 made so far and the third not serving, the
        // mark says 4, and Vouches refuses it until KeptProjectOf has counted up to 4.
        return DirectoryMark{project->listingsMade + 1, 0};
    }
    bool Vouches(const KeptConfig& config) override {
        KeptProject* project = Find(KeyOf(config.dataDir, config.projectName, config.configDir));
        // The number is compared first because a count of moves means something only within the
        // listings it was taken from.
        return project != nullptr && project->listings && project->listingsMade == config.mark.listings &&
               project->listings->VouchesSince(config.mark.moves);
    }
};

// The project's entry, made with nothing in it where there is none.
KeptProject& EntryOf(const TagConfig& config) {
    if (kept == nullptr) kept = new Projects();
    // The index operator puts a null pointer under a new key, which the next line fills.
    std::unique_ptr<KeptProject>& project = (*kept)[KeyOf(config)];
    if (!project) project = std::make_unique<KeptProject>();
    return *project;
}

}  // namespace

ConfigKeeper* KeptConfigurations() {
    static ProcessKeeper keeper;
    return &keeper;
}

KeptProject* KeptProjectOf(const TagConfig& config) {
    if (!config.keepState) return nullptr;
    const ConfigData& data = config.configData;
    const ListingSettings settings = ListingSettingsOf(config);
    KeptProject* const project = &EntryOf(config);
    std::unique_ptr<KeptListings>& listings = project->listings;
    if (!listings || !ListingsServe(*listings, config)) {
        // The old listings are handed to the new ones while these are made, and the assignment
        // then replaces the emptied pointer.
        listings = std::make_unique<KeptListings>(data.directories, data.filePatterns, data.baseDirectory, settings,
                                                  std::move(listings), data.unresolved);
        ++project->listingsMade;
        // The table, the verdict that all was current and the files came from the old listings.
        // The index reading and the symbol set stay: LoadKeptSymbols checks the set on its own.
        project->database = UCBlockFile::KeptTable();
        project->allCurrent = false;
        project->files.reset();
    }
    return project;
}

IndexReading* KeptIndexOf(const TagConfig& config) {
    return config.keepState ? &EntryOf(config).index : nullptr;
}

void KeepDatabase(const TagConfig& config, UCBlockFile& tagFile, NameIndex& index) {
    // Comes before the early return, so the reading goes back to the project even when the
    // database's table is not kept.
    index.GiveBack();
    KeptProject* project = Find(KeyOf(config));
    if (project == nullptr || !config.keepState || !project->allCurrent) {
        tagFile.Close();
        return;
    }
    tagFile.CloseKeeping(config.PathOf(kTagDatabaseFile), project->database);
}

void KeepFiles(const TagConfig& config, SourceFileTable&& table) {
    KeptProject* project = Find(KeyOf(config));
    if (project == nullptr || !config.keepState || !project->filesListed) return;
    project->files = std::make_unique<SourceFileTable>(std::move(table));
    // Cleared so that one listing's table is kept once; on the early return above, the caller's
    // table has not been moved from.
    project->filesListed = false;
}

bool LoadKeptSymbols(const TagConfig& config, IndexSegments& index, const SymbolSet::Spelling& spelling,
                     const std::string& currentDirectory, SymbolSet& symbols) {
    KeptProject* project = config.keepState ? &EntryOf(config) : nullptr;
    if (project == nullptr) return symbols.Load(index, spelling, currentDirectory);
    // Cleared before anything can fail: after a failed load KeepSymbols then finds nothing to
    // keep, and the earlier set has already left the project.
    project->symbolsLoaded = false;
    std::unique_ptr<SymbolSet> earlier = std::move(project->symbols);
    win::FileVersion version;
    const bool versioned = win::ReadFileVersion(index.File().Get(), version);
    // ReopenFile stands last so that the file is opened again only when everything else agrees;
    // KeepSymbols closed it when it kept the set.
    const bool same = earlier && versioned && version == project->symbolsVersion &&
                      SameCatalog(project->symbolsCatalog, index.Header()) &&
                      project->symbolsDirectory == currentDirectory &&
                      project->symbolsSpelling == config.configData.directoryPaths && earlier->SameLiveFiles(index) &&
                      earlier->ReopenFile(index.Path());
    if (same) {
        symbols = std::move(*earlier);
        win::PhaseClock::Add("kept_symbols", 1);
    } else {
        // The set of the last call goes before another is loaded beside it.
        earlier.reset();
        if (!symbols.Load(index, spelling, currentDirectory)) return false;
        // A file whose version cannot be read keeps no set.
        if (!versioned) return true;
        // This version was read before the load, so if the file is written in the meantime, the
        // next call sees another version and loads afresh.
        project->symbolsVersion = version;
        project->symbolsCatalog = index.Header();
        project->symbolsDirectory = currentDirectory;
        project->symbolsSpelling = config.configData.directoryPaths;
    }
    project->symbolsLoaded = true;
    return true;
}

void KeepSymbols(const TagConfig& config, SymbolSet& symbols) {
    KeptProject* project = Find(KeyOf(config));
    if (project == nullptr || !config.keepState || !project->symbolsLoaded) return;
    // The set is kept without an open file, which LoadKeptSymbols opens again before using it.
    symbols.CloseFile();
    project->symbols = std::make_unique<SymbolSet>(std::move(symbols));
    project->symbolsLoaded = false;
}

// Pointers got earlier from KeptProjectOf or KeptIndexOf dangle after this; the null pointers let
// the next call make new maps.
void ReleaseKeptProjects() {
    delete configurations;
    configurations = nullptr;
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
    configurations = nullptr;
}
