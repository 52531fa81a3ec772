// The name index of one call, held with the tag database it describes: the one way to
// trust it, to bring it in step with the stores of a call and to read it. A caller
// opens it once the database is held, begins before the first store and commits after
// the last, as a pager's caller begins and commits a transaction; it reads the index
// only through Read, which decides what a failed read means.
//
// What holds, whatever a call does or wherever it is killed:
// 1. Nothing of the index is believed unless it was read whole (readable_), nothing
//    left it distrusted (distrusted_), and this call has matched its entries against
//    the database's blocks (inStep_).
// 2. Before a call stores a block, the header on disk says StoresPending; only the
//    call that then brings the index in step writes InStep. An index left pending (a
//    killed editor, a full disk) is distrusted by the next call that opens it.
// 3. A distrusted index is never followed, only made anew from the database: a delta
//    appended to it would make it look in step while its damage stays.
// 4. A read that finds a part of the index that does not hold (a checksum, a block
//    other than its entry says) distrusts the index, on disk too; where the call may,
//    the index is then made anew while the database is still held, and the read runs
//    again on it. So a damaged index costs one rebuild, and every answer is the one the
//    database gives.
// 5. The index is written only while the database is held: from Open to the end of the
//    call.
//
// The stages (stage_), and the function for each move:
//
//        Open()              Begin()                Commit()
//   Closed ────> Opened ──────────────> Storing ──────────────> Settled
//                  │                       ^                     │  ^
//                  │ Attach()              │ Begin()             │  │ Read(): a reader
//                  └───────────> Settled ──┘                     │  │ that fails: Distrust(),
//                                                                └──┘ then RebuildHeld()
//
// Open() from any stage starts a call afresh. In Opened, FindStoredFile reads without
// the database's table of blocks (the database may be opened for reading only; nothing
// is written then). In Settled, inStep_ says whether reads are believed; Read runs its
// reader only then.
//
//   readable_  distrusted_  header on disk  what it means
//   false      -            anything        no index, or one not whole: Commit rebuilds it
//   true       true         StoresPending   an earlier call stored and did not follow, or
//                                           a read found it wrong: Commit rebuilds it
//   true       false        InStep          may be believed once matched (Attach, Commit)
//   true       false        StoresPending   this call's Begin: its stores are coming
//
// Where the call may not rebuild (an outline, which must stay quick, or a cancelled
// update), a distrusted or unreadable index is left pending for the next update.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index/index_segments.h"
#include "index/segment_stream.h"
#include "store/block_file.h"
#include "store/run_store.h"

// Whether a call may make the whole index anew while it holds the database.
enum class IndexRebuild { WhileHeld, ByTheNextUpdate };

// What the check of stored files kept the blocks for, when the caller knows it: the sum
// of FileFingerprint over the files it kept.
struct KeptFiles {
    bool known = false;
    uint64_t fingerprint = 0;
};

class NameIndex {
public:
    // Reads the segments of the index in step; false when a part it reads does not
    // hold. It may run twice (after a rebuild), so it starts its answer afresh.
    using Reader = std::function<bool(IndexSegments& segments)>;

    // With `kept`, Open takes the segments kept there where the index is as it was left,
    // and what this call read goes back there before the database is let go.
    explicit NameIndex(std::string path, IndexReading* kept = nullptr) : segments_(std::move(path)), reading_(kept) {}
    ~NameIndex() { GiveBack(); }
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    // Any stage → Opened: reads the header, the catalog and the file tables, and
    // believes nothing of an earlier call. `tagFile` is the database, held until the
    // call ends.
    void Open(UCBlockFile& tagFile, IndexRebuild rebuild);
    // Opened or Settled → Storing, after the check of stored files: the Used blocks of
    // the database now are the kept ones. With stores coming, the header says so before
    // the first reaches the database. Where the check kept no block and this call may
    // rebuild, the whole index is gathered from the blocks as they are stored: the
    // watcher returned (null otherwise) is to be told of every store.
    StoredBlockWatcher* Begin(bool storesComing, const KeptFiles& files = KeptFiles());
    // Storing → Settled, after the stores: brings the index in step with the database,
    // through the gathered index where it covers every stored block. Without
    // `mayRebuild` (a cancelled update) an index that would have to be rebuilt is left
    // pending, and so is one that a write left unfinished. True when it is in step.
    bool Commit(bool mayRebuild = true);
    // Opened → Settled without stores: whether the index, as it stands, names every
    // stored block.
    bool Attach();
    bool InStep() const { return stage_ == Stage::Settled && inStep_; }

    // Settled: runs `reader` on the index in step (see the fourth rule above). False when
    // the index is not in step, or stays wrong: the caller then asks the database.
    bool Read(const Reader& reader);
    // Opened, the database perhaps without its table of blocks: see
    // IndexSegments::FindStoredFile. False unless the index may be believed as it stands.
    bool FindStoredFile(uint64_t fingerprint, IndexedFile& file) const;

    // While the database is still held, so that nobody else has written the index since
    // it was read: what was read goes back to where it is kept. Nothing is read after.
    void GiveBack();

private:
    enum class Stage { Closed, Opened, Storing, Settled };

    bool Matches(const std::vector<TableBlock>& table);
    bool RebuildHeld(const std::vector<TableBlock>& table, SegmentStream* stream = nullptr);
    void Distrust();

    IndexSegments segments_;
    IndexReading* const reading_;  // where what is read is kept between calls, or null
    UCBlockFile* tagFile_ = nullptr;
    bool mayRebuild_ = false;
    Stage stage_ = Stage::Closed;
    KeptBlocks kept_;              // what Begin found in the database
    std::unique_ptr<SegmentStream> gathered_;  // from Begin to Commit, where it kept nothing
    bool readable_ = false;        // the header, catalog and file tables read and whole
    bool distrusted_ = false;      // pending at Open, or found wrong since: only a rebuild helps
    bool inStep_ = false;          // matched against the database: reads are believed
};
