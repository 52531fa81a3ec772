#include "tagdb/tag_update.h"

#include <windows.h>

#include "extract/ctags.h"
#include "extract/ctags_pool.h"
#include "tagdb/directory_lister.h"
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
using FileList = std::vector<const FindDataMap::value_type*>;

FileList FilesToAnalyse(const FindDataMaps& table) {
    FileList files;
    for (auto& row : table.maps) {
        for (const FindDataMap& map : row) {
            for (auto& entry : map) {
                if (entry.second.needsUpdate == 1) files.push_back(&entry);
            }
        }
    }
    return files;
}

int Percent(size_t done, size_t total) { return static_cast<int>(done * 100ull / total); }

// One file after the other, as a fallback where no thread can be had: a cancel is
// seen between files.
bool AnalyseOneByOne(const ProgressStep& step, const CtagsRunSettings& settings, UCBlockFile& tagFile,
                     const FileList& files, bool& allStored) {
    TagList tags;
    for (size_t i = 0; i < files.size(); ++i) {
        tags.clear();
        if (step(UpdatePhase::Analysis, Percent(i, files.size()), files[i]->first)) return false;
        if (!RunCtags(settings, files[i]->first, tags)) return false;
        allStored = StoreFileTags(tagFile, files[i]->second, tags) && allStored;
    }
    return true;
}

// Builds each file's block on the worker thread that ran its ctags, so that the thread
// that stores them has only the writing left. The blocks of one run wait in one buffer:
// many blocks of every size, each kept until the store reaches it, slow the heap down
// for every thread.
class BlockSink : public TagSink {
public:
    explicit BlockSink(const FileList& files)
        : files_(files), blocks_(files.size()), runBytes_(files.size()), placed_(files.size()) {}

    void Take(size_t file, const TagView& tag) override {
        blocks_[file].Add(tag.name, tag.line, tag.kind, tag.extension);
    }
    void Finish(size_t first, size_t count) override {
        std::string& bytes = runBytes_[first];
        for (size_t file = first; file < first + count; ++file) {
            const size_t offset = bytes.size();
            blocks_[file].AppendPayload(files_[file]->second, bytes);
            placed_[file] = {offset, bytes.size() - offset};
            blocks_[file] = BlockBuilder();  // its memory goes now, not with the update
        }
    }
    // The block of a finished file of the run that starts at file `first`.
    std::string_view Payload(size_t first, size_t file) const {
        return std::string_view(runBytes_[first]).substr(placed_[file].first, placed_[file].second);
    }
    void Release(size_t first) { std::string().swap(runBytes_[first]); }

private:
    const FileList& files_;
    std::vector<BlockBuilder> blocks_;
    std::vector<std::string> runBytes_;                  // at the index of a run's first file
    std::vector<std::pair<size_t, size_t>> placed_;      // offset and length in its run's bytes
};

// How often the store, while it waits for a run, asks whether the user cancelled.
const DWORD kCancelPollMs = 100;

// Lets the runs go to the pool in list order and stores their blocks in the same order
// as they come back, at most `ahead` runs behind the release.
class RunStore {
public:
    RunStore(const ProgressStep& step, UCBlockFile& tagFile, const FileList& files, CtagsPool& pool,
             BlockSink& blocks, size_t ahead)
        : step_(step), tagFile_(tagFile), files_(files), pool_(pool), blocks_(blocks), ahead_(ahead) {}

    // False when cancelled, when ctags could not be started or a run failed. Each run
    // goes to the pool after the Step of its first file, as that file would go to ctags
    // one at a time.
    bool Run() {
        while (stored_ < pool_.RunCount()) {
            if (stored_ < released_ && (released_ == pool_.RunCount() || released_ - stored_ >= ahead_ ||
                                        pool_.IsDone(stored_))) {
                if (!StoreNext()) return false;
            } else if (Cancelled(released_)) {
                return StopForCancel();
            } else {
                pool_.Release();
                ++released_;
            }
        }
        return true;
    }

    // Whether every block that was built also reached the database.
    bool AllStored() const { return allStored_; }

private:
    bool Cancelled(size_t run) {
        const size_t first = pool_.FirstFile(run);
        return step_(UpdatePhase::Analysis, Percent(first, files_.size()), files_[first]->first);
    }

    // Waits for the next run, asking meanwhile whether the user cancelled; the question
    // repeats the report of the last run let go, so that the display stays where it is.
    bool StoreNext() {
        CtagsPool::Outcome outcome;
        while ((outcome = pool_.WaitFor(stored_, kCancelPollMs)) == CtagsPool::Outcome::Pending) {
            if (Cancelled(released_ - 1)) return StopForCancel();
        }
        if (outcome == CtagsPool::Outcome::Finished) {
            Store(stored_++);
            return true;
        }
        // ctags could not be run for it: the files from that run on are dropped, as if
        // they had never run, and the user is told once.
        pool_.Stop(stored_);
        if (outcome == CtagsPool::Outcome::NotStarted) ReportCtagsFailure();
        return false;
    }

    // The runs under way end at once; those that had finished are stored all the same.
    bool StopForCancel() {
        pool_.Cancel();
        pool_.Stop(released_);
        while (stored_ < released_ && pool_.Wait(stored_) == CtagsPool::Outcome::Finished) Store(stored_++);
        return false;
    }

    void Store(size_t run) {
        const size_t first = pool_.FirstFile(run);
        for (size_t file = first; file < pool_.FirstFile(run + 1); ++file) {
            allStored_ = StoreBlockPayload(tagFile_, blocks_.Payload(first, file)) && allStored_;
        }
        blocks_.Release(first);
    }

    const ProgressStep& step_;
    UCBlockFile& tagFile_;
    const FileList& files_;
    CtagsPool& pool_;
    BlockSink& blocks_;
    const size_t ahead_;
    size_t stored_ = 0;
    size_t released_ = 0;
    bool allStored_ = true;
};

std::vector<std::string> PathsOf(const FileList& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto* file : files) paths.push_back(file->first);
    return paths;
}

bool AnalyseFiles(const ProgressStep& step, const CtagsSettings& ctags, UCBlockFile& tagFile,
                  const FileList& files, bool& allStored) {
    CtagsRunSettings settings;
    settings.options = ctags.options;
    settings.workingDirectory = ctags.workingDirectory;
    settings.limits = ctags.limits;
    BlockSink blocks(files);
    CtagsPool pool(settings, PathsOf(files), ctags.filesPerRun, ctags.jobs, blocks);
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
        if (!AnalyseFiles(step, ctags, tagFile, FilesToAnalyse(table), allStored)) return false;
        // A full disk, say: the search would answer from a database that lacks files.
        if (!allStored) return false;
    }
    step(UpdatePhase::Analysis, 100, "");
    return true;
}
