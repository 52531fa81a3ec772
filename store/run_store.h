// The tags of ctags runs on their way into the database. Each run's worker builds the
// blocks of the run's files and writes them to a temporary file of the run's own, so
// that a finished run waits for its turn on disk and not in memory; the update's own
// thread lets the runs go and stores their blocks, one run after the other, in the
// order of the file list. That order is what makes the database the same, byte for
// byte, however many children run and however many files each reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "extract/ctags_pool.h"
#include "extract/tag_data.h"
#include "scan/progress.h"
#include "store/block_file.h"
#include "store/tag_records.h"
#include "win/temporary_file.h"

// Told of each block an update stores, as it is stored, on the update's thread: the
// offset its header stands at and its payload (its used length). A block that did not
// reach the database whole is not told.
class StoredBlockWatcher {
public:
    virtual ~StoredBlockWatcher() = default;
    virtual void Stored(uint32_t offset, std::string_view payload) = 0;
};

// Stores one payload that BlockBuilder made, as StoreBlockPayload does, and tells
// `watcher` (when there is one) of the block.
bool StoreWatchedPayload(UCBlockFile& tagFile, std::string_view payload, StoredBlockWatcher* watcher);

// The files an update indexes, in the order their blocks are stored: what ctags runs
// on, and the record each file's block begins with.
class PendingFiles : public CtagsFileList {
public:
    virtual FindData Record(size_t file) const = 0;
};

// The sinks of the runs of a plan: each builds its run's blocks on the run's worker and
// keeps them in a temporary file in `directory` (the data directory) until they are
// stored. The files and the plan must outlive it.
class BlockSink : public RunSinks {
public:
    BlockSink(const PendingFiles& files, const std::vector<CtagsRun>& runs, const std::string& directory);
    BlockSink(const BlockSink&) = delete;
    BlockSink& operator=(const BlockSink&) = delete;

    TagSink& OfRun(size_t run) override { return runs_[run]; }
    // Stores the blocks of finished run `run` in file order and lets its file go. False
    // when a block did not reach the database whole, or never reached the run's file.
    bool StoreRun(size_t run, UCBlockFile& tagFile, StoredBlockWatcher* watcher);

private:
    class RunBlocks : public TagSink {
    public:
        void Take(size_t file, const TagView& tag) override;
        void NotRead(size_t file) override;
        void Finish(size_t first, size_t count) override;
        bool Store(UCBlockFile& tagFile, std::string& payload, StoredBlockWatcher* watcher);

        const PendingFiles* files = nullptr;
        const std::string* directory = nullptr;
        CtagsRun span;

    private:
        BlockBuilder& BuilderOf(size_t file);

        std::vector<BlockBuilder> builders_;  // while the run's tags come in
        std::vector<bool> notRead_;           // by file of the run: ctags did not read it
        win::TemporaryFile blocks_;           // the payloads, one after the other
        std::vector<uint32_t> lengths_;       // of each file's payload, in file order
        bool written_ = true;                 // every payload reached the file
    };

    const std::string directory_;
    std::vector<RunBlocks> runs_;
    std::string payload_;  // one block at a time on its way into the database
};

// Lets the runs go to the pool in list order and stores their blocks in the same order
// as they come back, at most `ahead` runs behind the release.
class RunStore {
public:
    RunStore(const ProgressStep& step, UCBlockFile& tagFile, const PendingFiles& files, CtagsPool& pool,
             BlockSink& blocks, size_t ahead, StoredBlockWatcher* watcher)
        : step_(step), tagFile_(tagFile), files_(files), pool_(pool), blocks_(blocks), ahead_(ahead),
          watcher_(watcher) {}

    // Cancelled, CtagsNotStarted, or Failed when a run failed. Each run goes to the pool
    // after the Step of its first file, as that file would go to ctags one at a time;
    // each stored run is a Step as well, and every Step's share is of the files stored.
    SearchEnd Run();
    // Whether every block that was built also reached the database.
    bool AllStored() const { return allStored_; }

private:
    bool ShouldStoreNext() const;
    bool Cancelled(size_t run);
    SearchEnd StoreNext();
    SearchEnd StopForCancel();
    void Store(size_t run);

    const ProgressStep& step_;
    UCBlockFile& tagFile_;
    const PendingFiles& files_;
    CtagsPool& pool_;
    BlockSink& blocks_;
    const size_t ahead_;
    StoredBlockWatcher* const watcher_;
    size_t stored_ = 0;
    size_t released_ = 0;
    bool allStored_ = true;
};
