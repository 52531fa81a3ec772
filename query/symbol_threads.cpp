#include "query/symbol_threads.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <mutex>

#include "config/ini_file.h"
#include "win/parallel.h"

namespace {

// Threads besides the caller's: one a processor, as for the ctags runs.
size_t Threads() { return DefaultCtagsJobs() - 1; }

// Names the caller's thread searches alone, in a few milliseconds: starting threads
// would take longer.
const size_t kNamesForOneThread = 50000;

size_t ThreadsToSearch(const uint64_t* searched, size_t blockCount) {
    if (searched == nullptr) return Threads();
    size_t names = 0;
    for (size_t i = 0; i < blockCount && names < kNamesForOneThread; ++i) names += std::bitset<64>(searched[i]).count();
    return names < kNamesForOneThread ? 0 : Threads();
}

}  // namespace

bool PreparePages(const IndexFile& file, const std::vector<BlockEntry>& entries, uint64_t blocksOffset, bool anyDead,
                  SymbolSegment& segment) {
    std::atomic<bool> sound{true};
    std::mutex reading;
    win::ParallelFor(segment.pages.size(), Threads(), [&](size_t p) {
        if (!PreparePage(file, reading, segment, entries, blocksOffset, anyDead, segment.pages[p])) {
            sound.store(false);
        }
    });
    return sound.load();
}

size_t ScanChunks(const std::vector<Chunk>& chunks, const std::string& text, size_t limit, NameBits bits,
                  size_t blockCount, std::vector<ChunkResult>& results) {
    results.assign(chunks.size(), ChunkResult());
    const size_t threads = ThreadsToSearch(bits.searched, blockCount);
    win::ParallelFor(chunks.size(), threads, [&](size_t i) { ScanChunk(chunks[i], text, limit, kKeys, bits, results[i]); });
    std::array<uint64_t, kKeys> counts{};
    for (const ChunkResult& result : results) {
        for (size_t key = 0; key < kKeys; ++key) counts[key] += result.counts[key];
    }
    const size_t threshold = std::min(Threshold(counts, limit), kKeys - 1);
    // The chunks that had too many names to keep give them again, now that the ranks
    // that can be shown are known.
    std::vector<size_t> overflowed;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (results[i].overflowed) overflowed.push_back(i);
    }
    win::ParallelFor(overflowed.size(), overflowed.size() > 1 ? threads : 0, [&](size_t o) {
        ChunkResult& result = results[overflowed[o]];
        result.overflowed = false;
        ScanChunk(chunks[overflowed[o]], text, limit, threshold, NameBits{bits.searched, nullptr}, result);
    });
    return threshold;
}
