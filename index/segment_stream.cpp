/*
 * Passes copies of stored blocks through a bounded queue to one thread, which feeds them to the
 * builder. Stored fills the queue, Gather empties it, and Write closes it, waits for the thread
 * and then merges on the caller's thread. Stored calls must therefore come before Write.
 */
#include "index/segment_stream.h"

#include "win/phase_clock.h"

namespace {

// The stored blocks that may wait for the thread: a few runs' worth of a large tree.
const size_t kQueuedBytes = 4u << 20;

}  // namespace

SegmentStream::SegmentStream(const SegmentBuild& build) : builder_(build) {
    thread_.Start(1, ThreadMain, this);
    if (thread_.Count() == 0) inOrder_ = false;  // nothing would gather: the pass makes it
}

SegmentStream::~SegmentStream() {
    {
        win::Held held(lock_);
        stopped_ = true;
    }
    ::WakeAllConditionVariable(&arrived_);
    ::WakeAllConditionVariable(&taken_);
    thread_.Join();
}

unsigned __stdcall SegmentStream::ThreadMain(void* stream) {
    static_cast<SegmentStream*>(stream)->Gather();
    return 0;
}

void SegmentStream::Stored(uint32_t offset, std::string_view payload) {
    // One block out of order ends the queueing for good; offsets and sizes are still recorded.
    if (!stored_.empty() && offset <= stored_.back().first) inOrder_ = false;
    stored_.emplace_back(offset, static_cast<uint32_t>(payload.size()));
    if (!inOrder_) return;
    {
        // The limit is tested before the block is added, so the backlog may pass it by one block,
        // and a block of any size gets in.
        win::Held held(lock_);
        while (queuedBytes_ > kQueuedBytes && !stopped_) lock_.Wait(taken_);
        if (stopped_) return;
        queue_.push_back(Block{offset, std::string(payload)});
        queuedBytes_ += payload.size();
    }
    ::WakeConditionVariable(&arrived_);
}

bool SegmentStream::Take(Block& block) {
    win::Held held(lock_);
    while (queue_.empty() && !closed_ && !stopped_) lock_.Wait(arrived_);
    // A closed queue is still emptied; a stopped one is not.
    if (stopped_ || queue_.empty()) return false;
    block = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= block.payload.size();
    return true;
}

void SegmentStream::Gather() {
    Block block;
    bool gathered = true;
    while (Take(block)) {
        ::WakeConditionVariable(&taken_);
        const win::PhaseTimer timer("index_beside");
        // After a failure blocks are still taken but not added, so that a waiting Stored gets
        // room.
        gathered = gathered && builder_.Add(block.offset, static_cast<uint32_t>(block.payload.size()), block.payload);
    }
    win::Held held(lock_);
    failed_ = !gathered;
}

void SegmentStream::Close() {
    {
        win::Held held(lock_);
        closed_ = true;
    }
    ::WakeAllConditionVariable(&arrived_);
    thread_.Join();
}

bool SegmentStream::Covers(const std::vector<std::pair<uint32_t, uint32_t>>& blocks) const {
    return inOrder_ && blocks == stored_;
}

bool SegmentStream::Write(const IndexFile& index, uint64_t offset, SegmentInfo& info) {
    {
        const win::PhaseTimer timer("index_backlog");
        Close();
    }
    // The thread has ended by now, so failed_ is read without the lock.
    if (!inOrder_ || failed_) return false;
    const win::PhaseTimer timer("index_merge");
    return builder_.Write(index, offset, info);
}
