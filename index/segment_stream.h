// The name index of a cold database, gathered while the update stores its blocks. Each
// stored block's bytes go to a thread of the stream's own, which gathers them as the
// pass over the finished database would (SegmentBuilder); once the last block is
// stored, only the last run and the merge are left to write. The segment is the pass's
// byte for byte when the blocks were stored in the order of their offsets and are all
// that the database holds: Covers tells, and otherwise the pass makes the segment.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/index_builder.h"
#include "store/run_store.h"
#include "win/parallel.h"
#include "win/sync.h"

class SegmentStream : public StoredBlockWatcher {
public:
    explicit SegmentStream(const SegmentBuild& build);
    // Stops the thread; what it had not gathered is dropped.
    ~SegmentStream() override;
    SegmentStream(const SegmentStream&) = delete;
    SegmentStream& operator=(const SegmentStream&) = delete;

    // A copy of the block goes to the thread. While the blocks not yet gathered hold more
    // than a few megabytes, the caller waits: a slow thread holds the store up, not memory.
    void Stored(uint32_t offset, std::string_view payload) override;
    // Whether the blocks stored are exactly `blocks` (offset and used length, by
    // offset), each stored after the one before it in that list.
    bool Covers(const std::vector<std::pair<uint32_t, uint32_t>>& blocks) const;
    // Waits until every block is gathered and writes the segment at `offset` of `index`;
    // false when a block could not be gathered or a write failed.
    bool Write(const IndexFile& index, uint64_t offset, SegmentInfo& info);

private:
    struct Block {
        uint32_t offset;
        std::string payload;
    };

    static unsigned __stdcall ThreadMain(void* stream);
    void Gather();
    bool Take(Block& block);
    void Close();

    SegmentBuilder builder_;
    std::vector<std::pair<uint32_t, uint32_t>> stored_;  // on the update's thread
    bool inOrder_ = true;

    win::Lock lock_;  // guards what follows
    CONDITION_VARIABLE arrived_ = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE taken_ = CONDITION_VARIABLE_INIT;
    std::deque<Block> queue_;
    size_t queuedBytes_ = 0;
    bool closed_ = false;   // no block comes any more
    bool stopped_ = false;  // the thread ends without gathering the rest
    bool failed_ = false;   // a block could not be gathered

    win::WorkerThreads thread_;
};
