#include "query/name_scan.h"

#include <algorithm>
#include <cstring>

namespace {

// The candidates a run keeps before it counts only: a text of one or two letters
// matches millions of names, of which only the best few thousand are ever shown.
const size_t kMostCandidatesPerShown = 2;

// Drops the candidates whose rank the run's own tags already push out of the shown
// rows: the tags of all runs together can only push them further. Returns the rank.
size_t Prune(ChunkResult& result, size_t limit) {
    const size_t threshold = Threshold(result.counts, limit);
    result.candidates.erase(std::remove_if(result.candidates.begin(), result.candidates.end(),
                                           [threshold](const Candidate& c) { return c.key > threshold; }),
                            result.candidates.end());
    return threshold;
}

}  // namespace

size_t KeyOf(MatchGroup group, size_t length) {
    return static_cast<size_t>(group) * kLengthBuckets + std::min(length, kLengthBuckets - 1);
}

size_t Threshold(const std::array<uint64_t, kKeys>& counts, size_t limit) {
    uint64_t total = 0;
    for (size_t key = 0; key < kKeys; ++key) {
        total += counts[key];
        if (total >= limit) return key;
    }
    return kKeys;
}

void ScanChunk(const Chunk& chunk, const std::string& text, size_t limit, size_t threshold, NameBits bits,
               ChunkResult& result) {
    NameMatcher matcher(text);
    NameScanner names;
    const bool counting = threshold == kKeys;
    const MatchGroup worst = counting ? MatchGroup::WordStarts : static_cast<MatchGroup>(threshold / kLengthBuckets);
    size_t pruneAt = 4 * limit;
    for (size_t p = chunk.firstPage; p < chunk.lastPage; ++p) {
        const SymbolPage& page = chunk.segment->pages[p];
        for (uint32_t block = page.firstBlock; block < page.firstBlock + page.blockCount; ++block) {
            const SymbolBlock& entry = chunk.segment->blocks[block];
            const size_t place = chunk.segment->firstBlock + block;
            const uint64_t searched = bits.searched != nullptr ? bits.searched[place] : ~uint64_t(0);
            // Most blocks are passed over without reading a name of theirs.
            if (searched == 0 || !matcher.MayMatch(entry.nameBytes)) continue;
            names.Start(std::string_view(page.bytes).substr(entry.offset, entry.namesLength));
            for (uint32_t position = 0; position < kNamesPerBlock && (searched >> position) != 0 && names.Next();
                 ++position) {
                if ((searched >> position & 1) == 0 || names.Tags() == 0 || !matcher.MayMatch(names.Bytes())) {
                    continue;
                }
                const MatchGroup group = matcher.Match(names.Name(), names.Bytes(), worst);
                if (group == MatchGroup::None) continue;
                if (bits.matched != nullptr) bits.matched[place] |= uint64_t(1) << position;
                const size_t key = KeyOf(group, names.Name().size());
                if (counting) result.counts[key] += names.Tags();
                if (key > threshold || result.overflowed) continue;
                result.candidates.push_back(
                    Candidate{block, static_cast<uint16_t>(key), static_cast<uint8_t>(position)});
                if (!counting || result.candidates.size() < pruneAt) continue;
                threshold = Prune(result, limit);
                if (result.candidates.size() > kMostCandidatesPerShown * limit) {
                    result.overflowed = true;
                    std::vector<Candidate>().swap(result.candidates);
                }
                pruneAt = 2 * result.candidates.size() + 4 * limit;
            }
        }
    }
    if (counting) Prune(result, limit);
}
