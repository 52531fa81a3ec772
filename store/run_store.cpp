#include "store/run_store.h"

#include <cstdint>

#include "scan/progress.h"
#include "win/file.h"
#include "win/phase_clock.h"

namespace {

// How often the store, while it waits for a run, asks whether the user cancelled.
const DWORD kCancelPollMs = 100;

}  // namespace

BlockSink::BlockSink(const PendingFiles& files, const std::vector<CtagsRun>& runs, const std::string& directory)
    : directory_(directory), runs_(runs.size()) {
    for (size_t run = 0; run < runs.size(); ++run) {
        runs_[run].files = &files;
        runs_[run].directory = &directory_;
        runs_[run].span = runs[run];
    }
}

bool StoreWatchedPayload(UCBlockFile& tagFile, std::string_view payload, StoredBlockWatcher* watcher) {
    int32_t block = -1;
    if (!StoreBlockPayload(tagFile, payload, &block)) return false;
    if (watcher != nullptr) watcher->Stored(tagFile.BlockOffset(block), payload);
    return true;
}

bool BlockSink::StoreRun(size_t run, UCBlockFile& tagFile, StoredBlockWatcher* watcher) {
    const bool stored = runs_[run].Store(tagFile, payload_, watcher);
    runs_[run] = RunBlocks();
    return stored;
}

BlockBuilder& BlockSink::RunBlocks::BuilderOf(size_t file) {
    if (builders_.empty()) {
        builders_.resize(span.end - span.first);
        notRead_.assign(span.end - span.first, false);
    }
    return builders_[file - span.first];
}

void BlockSink::RunBlocks::NotRead(size_t file) {
    BuilderOf(file) = BlockBuilder();
    notRead_[file - span.first] = true;
}

void BlockSink::RunBlocks::Take(size_t file, const TagView& tag) {
    BuilderOf(file).Add(tag.name, tag.line, tag.kind, tag.extension);
}

// Each file's payload goes to the run's file as soon as it is built, and its builder
// lets its memory go: a run holds no more than its own tags, and only until it ends.
void BlockSink::RunBlocks::Finish(size_t first, size_t count) {
    if (!blocks_.IsOpen() && !blocks_.Create(*directory)) written_ = false;
    std::string payload;
    for (size_t file = first; file < first + count; ++file) {
        payload.clear();
        const BlockBuilder& builder = BuilderOf(file);
        const FindData record = files->Record(file);
        builder.AppendPayload(notRead_[file - span.first] ? NotReadRecord(record) : record, payload);
        BuilderOf(file) = BlockBuilder();
        written_ = written_ && payload.size() <= UINT32_MAX && blocks_.Write(payload.data(), payload.size());
        lengths_.push_back(static_cast<uint32_t>(payload.size()));
    }
    std::vector<BlockBuilder>().swap(builders_);
    std::vector<bool>().swap(notRead_);
}

bool BlockSink::RunBlocks::Store(UCBlockFile& tagFile, std::string& payload, StoredBlockWatcher* watcher) {
    if (!written_ || !blocks_.Rewind()) return false;
    bool stored = true;
    for (const uint32_t length : lengths_) {
        payload.resize(length);
        if (!win::ReadExact(blocks_.Get(), &payload[0], length)) return false;
        stored = StoreWatchedPayload(tagFile, payload, watcher) && stored;
    }
    return stored;
}

void RunStore::Store(size_t run) {
    const win::PhaseTimer timer("storing");
    allStored_ = blocks_.StoreRun(run, tagFile_, watcher_) && allStored_;
}

// The next run is stored, waited for if need be, before another is let go when one has
// been let go and is not stored yet, and either every run has been let go, the release
// is `ahead_` runs ahead of the store, or that run is already done. A run that takes
// long then holds up no worker, and a cancel waits only for the runs let go.
bool RunStore::ShouldStoreNext() const {
    if (stored_ == released_) return false;
    return released_ == pool_.RunCount() || released_ - stored_ >= ahead_ || pool_.IsDone(stored_);
}

SearchEnd RunStore::Run() {
    while (stored_ < pool_.RunCount()) {
        if (ShouldStoreNext()) {
            const SearchEnd end = StoreNext();
            if (end != SearchEnd::Done) return end;
        } else if (Cancelled(released_)) {
            return StopForCancel();
        } else {
            pool_.Release();
            ++released_;
        }
    }
    return SearchEnd::Done;
}

// The share is that of the files stored, not of those let go: many runs are let go at
// once, and the bar would stand near the end while most of the work is still to come.
bool RunStore::Cancelled(size_t run) {
    const size_t stored = stored_ < pool_.RunCount() ? pool_.FirstFile(stored_) : files_.Count();
    return step_(UpdatePhase::Analysis, Percent(stored, files_.Count()), files_.Path(pool_.FirstFile(run)));
}

// Waits for the next run, asking meanwhile whether the user cancelled; the question
// repeats the report of the last run let go, so that the display stays where it is.
SearchEnd RunStore::StoreNext() {
    CtagsOutcome outcome;
    {
        const win::PhaseTimer timer("store_wait");
        while ((outcome = pool_.WaitFor(stored_, kCancelPollMs)) == CtagsOutcome::Pending) {
            if (Cancelled(released_ - 1)) return StopForCancel();
        }
    }
    if (outcome == CtagsOutcome::Tags) {
        Store(stored_++);
        const bool more = stored_ < pool_.RunCount();
        return more && Cancelled(released_ - 1) ? StopForCancel() : SearchEnd::Done;
    }
    // ctags could not be run for it: the files from that run on are dropped, as if
    // they had never run.
    pool_.Stop(stored_);
    return SearchEndOf(outcome);
}

// The runs under way end at once; those that had finished are stored all the same.
SearchEnd RunStore::StopForCancel() {
    pool_.Cancel();
    pool_.Stop(released_);
    while (stored_ < released_ && pool_.Wait(stored_) == CtagsOutcome::Tags) Store(stored_++);
    return SearchEnd::Cancelled;
}
