#include "tagdb/tag_update.h"

#include <windows.h>

#include "extract/ctags.h"
#include "extract/ctags_pool.h"
#include "tagdb/directory_lister.h"
#include "tagdb/run_store.h"
#include "win/temporary_file.h"

namespace {

// How many rounds of children the release may run ahead of the store: a file that
// takes long then holds up no other worker, and a cancel still waits only briefly.
const size_t kReleaseAhead = 2;

// Threads besides the caller's that list directories: under Wine two already keep the
// listing busy, and more gain nothing.
const size_t kListingThreads = 2;

FindData MakeFindData(const std::string& full, int32_t dirHash, const ListedFile& file) {
    FindData record = {};
    record.dirHash = dirHash;
    record.pathHash = HashBucket(HashPath(full));
    SetRecordPath(record, full);
    record.needsUpdate = 1;
    record.sizeLow = file.sizeLow;
    record.sizeHigh = file.sizeHigh;
    record.writeTimeLow = file.writeTime.dwLowDateTime;
    record.writeTimeHigh = file.writeTime.dwHighDateTime;
    return record;
}

void EnterMatches(const std::string& directory, const std::vector<ListedFile>& files, FindDataMaps& table) {
    const int32_t dirHash = HashBucket(HashPath(directory));
    for (const ListedFile& file : files) {
        if (file.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string full = directory + file.name;
        if (full.size() >= kRecordPathSize) continue;
        const FindData record = MakeFindData(full, dirHash, file);
        // Two patterns may match one file: the first record for a path wins.
        if (table.maps[record.dirHash][record.pathHash].emplace(full, record).second) ++table.count;
    }
}

bool Unchanged(const FindData& found, const FindData& stored) {
    return found.sizeLow == stored.sizeLow && found.sizeHigh == stored.sizeHigh &&
           found.writeTimeLow == stored.writeTimeLow && found.writeTimeHigh == stored.writeTimeHigh;
}

bool InBucketRange(int32_t hash) { return hash >= 0 && hash < kHashBuckets; }

// True when the stored block is the current one for a file found on disk; that file
// then needs no indexing.
bool KeepBlock(FindData& stored, FindDataMaps& table) {
    if (!InBucketRange(stored.dirHash) || !InBucketRange(stored.pathHash)) return false;
    FindDataMap& map = table.maps[stored.dirHash][stored.pathHash];
    auto found = map.find(stored.path);
    if (found == map.end() || found->second.needsUpdate != 1 || !Unchanged(found->second, stored)) return false;
    found->second.needsUpdate = 0;
    --table.count;
    return true;
}

// The files to index, in the order of the table's walk: the order their blocks are
// stored in, however many children run.
class FilesToIndex : public PendingFiles {
public:
    explicit FilesToIndex(const FindDataMaps& table) {
        for (auto& row : table.maps) {
            for (const FindDataMap& map : row) {
                for (auto& entry : map) {
                    if (entry.second.needsUpdate == 1) files_.push_back(&entry);
                }
            }
        }
    }
    size_t Count() const override { return files_.size(); }
    std::string Path(size_t file) const override { return files_[file]->first; }
    uint64_t Size(size_t file) const override {
        const FindData& found = files_[file]->second;
        return uint64_t(found.sizeHigh) << 32 | found.sizeLow;
    }
    FindData Record(size_t file) const override { return files_[file]->second; }

private:
    std::vector<const FindDataMap::value_type*> files_;
};

// One file after the other, as a fallback where no thread can be had: a cancel is
// seen between files.
bool AnalyseOneByOne(const ProgressStep& step, const CtagsRunSettings& settings, UCBlockFile& tagFile,
                     const PendingFiles& files, bool& allStored) {
    TagList tags;
    for (size_t i = 0; i < files.Count(); ++i) {
        tags.clear();
        const std::string path = files.Path(i);
        if (step(UpdatePhase::Analysis, Percent(i, files.Count()), path)) return false;
        if (!RunCtags(settings, path, tags)) return false;
        allStored = StoreFileTags(tagFile, files.Record(i), tags) && allStored;
    }
    return true;
}

bool AnalyseFiles(const ProgressStep& step, const CtagsSettings& ctags, UCBlockFile& tagFile,
                  const PendingFiles& files, bool& allStored) {
    CtagsRunSettings settings;
    settings.options = ctags.options;
    settings.workingDirectory = ctags.workingDirectory;
    settings.limits = ctags.limits;
    const std::vector<CtagsRun> runs = PlanCtagsRuns(settings.options, files, ctags.filesPerRun, ctags.jobs);
    BlockSink blocks(files, runs, ctags.workingDirectory);
    CtagsPool pool(settings, files, runs, ctags.jobs, blocks);
    if (!pool.IsRunning()) return AnalyseOneByOne(step, settings, tagFile, files, allStored);
    RunStore store(step, tagFile, files, pool, blocks, size_t(ctags.jobs) * kReleaseAhead);
    const bool done = store.Run();
    allStored = store.AllStored();
    return done;
}

}  // namespace

int32_t HashBucket(int32_t hash) { return ((hash % kHashBuckets) + kHashBuckets) % kHashBuckets; }

bool CollectSourceFiles(const ProgressStep& step, const ConfigData& config, FindDataMaps& table) {
    const std::vector<std::string> directories(config.directories.begin(), config.directories.end());
    DirectoryLister lister(directories, config.filePatterns, kListingThreads);
    for (size_t index = 0; index < directories.size(); ++index) {
        if (step(UpdatePhase::FileSearch, Percent(index, directories.size()), directories[index])) return false;
        std::vector<ListedFile>& files = lister.Take(index);
        EnterMatches(directories[index], files, table);
        std::vector<ListedFile>().swap(files);
    }
    step(UpdatePhase::FileSearch, 100, "");
    return true;
}

void CollectDirectoryFiles(const ConfigData& config, const std::string& directory, FindDataMaps& table) {
    DirectoryLister lister({directory}, config.filePatterns, 0);
    EnterMatches(directory, lister.Take(0), table);
}

bool IsCurrentBlock(const FindData& found, const FindData& stored) {
    return RecordPath(found) == RecordPath(stored) && Unchanged(found, stored);
}

bool CheckTagFile(const ProgressStep& step, UCBlockFile& tagFile, FindDataMaps& table) {
    const size_t total = tagFile.BlockCount() - tagFile.FreeCount();
    size_t done = 0;
    for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1), ++done) {
        // A damaged block goes, and the walk goes on: stopping there would leave every
        // later file looking new, indexed and appended again on every call.
        FindData stored;
        if (!ReadFileRecord(tagFile, block, stored) || !BlockLayoutHolds(tagFile, block)) {
            tagFile.DeleteBlock(block);
            continue;
        }
        if (step(UpdatePhase::Check, Percent(done, total), stored.path)) return false;
        if (!KeepBlock(stored, table)) tagFile.DeleteBlock(block);
    }
    step(UpdatePhase::Check, 100, "");
    return true;
}

bool UpdateTagFile(const ProgressStep& step, const CtagsSettings& ctags, UCBlockFile& tagFile,
                   FindDataMaps& table) {
    if (table.count != 0) {
        // The output files of ctags runs that an ended editor could not remove.
        win::RemoveLeftTemporaryFiles(ctags.workingDirectory);
        // Merges the space the check freed, so that the new blocks reuse it.
        tagFile.ResetTable();
        tagFile.LoadTable();
        bool allStored = true;
        if (!AnalyseFiles(step, ctags, tagFile, FilesToIndex(table), allStored)) return false;
        // A full disk, say: the search would answer from a database that lacks files.
        if (!allStored) return false;
    }
    step(UpdatePhase::Analysis, 100, "");
    return true;
}
