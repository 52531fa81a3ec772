#include "store/tag_update.h"

#include "extract/ctags.h"
#include "extract/ctags_pool.h"
#include "scan/directory_lister.h"
#include "store/run_store.h"
#include "win/phase_clock.h"
#include "win/temporary_file.h"

namespace {

// How many rounds of children the release may run ahead of the store. Finished runs
// wait in files, so waiting costs little memory; a short bound left the workers idle
// behind one long run (a large generated header) for a third of a cold index. A
// cancel ends the runs under way at once however many were let go.
const size_t kReleaseAhead = 32;

// The files the table has pending, in store order.
class FilesToIndex : public PendingFiles {
public:
    explicit FilesToIndex(const SourceFileTable& table) : table_(table) {
        files_.reserve(table.PendingCount());
        table.ForEachInStoreOrder([this](size_t file) {
            if (table_.IsPending(file)) files_.push_back(static_cast<uint32_t>(file));
        });
    }
    size_t Count() const override { return files_.size(); }
    std::string Path(size_t file) const override { return table_.Path(files_[file]); }
    uint64_t Size(size_t file) const override { return table_.Size(files_[file]); }
    FindData Record(size_t file) const override { return table_.Record(files_[file]); }

private:
    const SourceFileTable& table_;
    std::vector<uint32_t> files_;  // the table's numbers
};

// One file after the other, as a fallback where no thread can be had: a cancel is
// seen between files.
SearchEnd AnalyseOneByOne(const ProgressStep& step, const CtagsSettings& settings, UCBlockFile& tagFile,
                          const PendingFiles& files, StoredBlockWatcher* watcher, bool& allStored) {
    TagList tags;
    std::string payload;
    for (size_t i = 0; i < files.Count(); ++i) {
        tags.clear();
        const std::string path = files.Path(i);
        if (step(UpdatePhase::Analysis, Percent(i, files.Count()), path)) return SearchEnd::Cancelled;
        const CtagsOutcome outcome = CaptureCtags(settings, path, tags);
        if (SearchEndOf(outcome) != SearchEnd::Done) return SearchEndOf(outcome);
        const FindData record = files.Record(i);
        FileTagsPayload(outcome == CtagsOutcome::NotRead ? NotReadRecord(record) : record, tags, payload);
        allStored = StoreWatchedPayload(tagFile, payload, watcher) && allStored;
    }
    return SearchEnd::Done;
}

SearchEnd AnalyseFiles(const ProgressStep& step, const CtagsSettings& ctags, UCBlockFile& tagFile,
                       const PendingFiles& files, StoredBlockWatcher* watcher, bool& allStored) {
    double planned = win::PhaseClock::Now();
    const std::vector<CtagsRun> runs = PlanCtagsRuns(ctags.options, files, ctags.filesPerRun, ctags.jobs);
    BlockSink blocks(files, runs, ctags.workingDirectory);
    CtagsPool pool(ctags, files, runs, blocks);
    win::PhaseClock::Add("planning", win::PhaseClock::Now() - planned);
    win::PhaseClock::Add("run_count", static_cast<double>(runs.size()));
    if (!pool.IsRunning()) return AnalyseOneByOne(step, ctags, tagFile, files, watcher, allStored);
    RunStore store(step, tagFile, files, pool, blocks, size_t(ctags.jobs) * kReleaseAhead, watcher);
    const win::PhaseTimer timer("runs");
    const SearchEnd end = store.Run();
    allStored = store.AllStored();
    return end;
}

}  // namespace

bool CollectSourceFiles(const ProgressStep& step, const ConfigData& config, SourceFileTable& table) {
    const std::vector<std::string> directories(config.directories.begin(), config.directories.end());
    DirectoryLister lister(directories, config.filePatterns, kListingThreads);
    for (size_t index = 0; index < directories.size(); ++index) {
        if (step(UpdatePhase::FileSearch, Percent(index, directories.size()), directories[index])) return false;
        std::vector<ListedFile>& files = lister.Take(index);
        table.AddDirectory(directories[index], files);
        std::vector<ListedFile>().swap(files);
    }
    step(UpdatePhase::FileSearch, 100, "");
    return true;
}

bool CollectSourceFiles(const ProgressStep& step, KeptListings& kept, SourceFileTable& table,
                        SourceFileTable* earlier) {
    const bool listed = kept.Refresh([&step](size_t done, size_t total, const std::string& directory) {
        return step(UpdatePhase::FileSearch, Percent(done, total), directory);
    });
    if (!listed) return false;
    if (earlier != nullptr && kept.Relisted() == 0) {
        table = std::move(*earlier);
        table.MarkAllPending();
    } else {
        for (size_t index = 0; index < kept.Count(); ++index) table.AddDirectory(kept.Directory(index), kept.Files(index));
    }
    step(UpdatePhase::FileSearch, 100, "");
    return true;
}

void CollectDirectoryFiles(const ConfigData& config, const std::string& directory, SourceFileTable& table) {
    DirectoryLister lister({directory}, config.filePatterns, 0);
    table.AddDirectory(directory, lister.Take(0));
}

bool CheckTagFile(const ProgressStep& step, UCBlockFile& tagFile, SourceFileTable& table, bool storedTagsHold) {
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
        // A block is kept only for a file still pending: every further block of a path
        // whose first block was kept goes.
        if (!storedTagsHold || !table.MarkCurrent(stored)) tagFile.DeleteBlock(block);
    }
    step(UpdatePhase::Check, 100, "");
    return true;
}

SearchEnd UpdateTagFile(const ProgressStep& step, const CtagsSettings& ctags, UCBlockFile& tagFile,
                        const SourceFileTable& table, StoredBlockWatcher* watcher) {
    if (table.PendingCount() != 0) {
        // The output files of ctags runs that an ended editor could not remove.
        win::RemoveLeftTemporaryFiles(ctags.workingDirectory);
        // Merges the space the check freed, so that the new blocks reuse it.
        tagFile.ResetTable();
        tagFile.LoadTable();
        bool allStored = true;
        const SearchEnd end = AnalyseFiles(step, ctags, tagFile, FilesToIndex(table), watcher, allStored);
        if (end != SearchEnd::Done) return end;
        // A full disk, say: the search would answer from a database that lacks files.
        if (!allStored) return SearchEnd::Failed;
    }
    step(UpdatePhase::Analysis, 100, "");
    return SearchEnd::Done;
}
