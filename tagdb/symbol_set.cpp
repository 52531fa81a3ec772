#include "tagdb/symbol_set.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>

#include "config/ini_file.h"
#include "paths/path.h"
#include "tagdb/name_blocks.h"
#include "tagdb/name_match.h"
#include "win/parallel.h"

namespace {

// The bytes of name blocks in one page: about the work of one thread's turn, and well
// below the size at which the heap gives a block memory of its own.
const uint64_t kPageBytes = 256 * 1024;
// Pages a thread searches at one turn.
const size_t kPagesPerChunk = 4;
// Ranks count name lengths up to this; longer names share the last.
const size_t kLengthBuckets = 256;
const size_t kGroups = 4;
const size_t kKeys = kGroups * kLengthBuckets;

// Threads besides the caller's: one a processor, as for the ctags runs.
size_t Threads() { return DefaultCtagsJobs() - 1; }

size_t KeyOf(MatchGroup group, size_t length) {
    return static_cast<size_t>(group) * kLengthBuckets + std::min(length, kLengthBuckets - 1);
}

// The smallest rank whose tags, with those of all better ranks, fill the limit: no tag
// of a worse rank can be shown. kKeys when they do not fill it.
size_t Threshold(const std::array<uint64_t, kKeys>& counts, size_t limit) {
    uint64_t total = 0;
    for (size_t key = 0; key < kKeys; ++key) {
        total += counts[key];
        if (total >= limit) return key;
    }
    return kKeys;
}

// A name that may be shown: its rank, and where it stands. The name itself is read
// again for the few that are shown.
struct Candidate {
    uint32_t block;
    uint16_t key;
    uint8_t position;  // in its block
};
static_assert(kNamesPerBlock <= 256 && kKeys <= 65536, "a candidate's fields hold a place and a rank");

// What one thread found in a run of name blocks of one segment: the tags of every
// rank, and the names of the ranks that may still be shown.
struct ChunkResult {
    std::array<uint64_t, kKeys> counts{};
    std::vector<Candidate> candidates;
    bool overflowed = false;  // too many to keep: the names are gathered again
};

// The candidates a run keeps before it counts only: a text of one or two letters
// matches millions of names, of which only the best few thousand are ever shown.
const size_t kMostCandidatesPerShown = 2;

// Reads the names part of a block without its tags: the search's inner loop. One
// scanner serves a thread for many blocks: under a heap that takes a lock, threads that
// allocate for every block wait for each other.
class NameScanner {
public:
    void Start(std::string_view names) {
        at_ = reinterpret_cast<const uint8_t*>(names.data());
        end_ = at_ + names.size();
        length_ = 0;
    }
    bool Next() {
        uint64_t shared = 0, suffix = 0;
        if (at_ == end_ || !Varint(shared) || shared > length_ || !Varint(suffix) ||
            suffix > static_cast<size_t>(end_ - at_)) {
            return false;
        }
        const size_t length = static_cast<size_t>(shared + suffix);
        if (length + kShortCopy > name_.size()) name_.resize(2 * (length + kShortCopy));
        // Most suffixes are short: a copy of a fixed size is a few instructions, where a
        // copy of any size is a call.
        if (suffix <= kShortCopy && static_cast<size_t>(end_ - at_) >= kShortCopy) {
            std::memcpy(&name_[shared], at_, kShortCopy);
        } else {
            std::memcpy(&name_[shared], at_, static_cast<size_t>(suffix));
        }
        length_ = length;
        at_ += suffix;
        return Varint(tags_);
    }
    std::string_view Name() const { return std::string_view(name_.data(), length_); }
    uint64_t Tags() const { return tags_; }

private:
    static const size_t kShortCopy = 16;

    // Most values take one byte.
    bool Varint(uint64_t& value) {
        if (at_ < end_ && *at_ < 0x80) {
            value = *at_++;
            return true;
        }
        const std::string_view rest(reinterpret_cast<const char*>(at_), static_cast<size_t>(end_ - at_));
        size_t used = 0;
        if (!ReadVarint(rest, used, value)) return false;
        at_ += used;
        return true;
    }

    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
    std::string name_ = std::string(256, '\0');  // the current name is its first length_ bytes
    size_t length_ = 0;
    uint64_t tags_ = 0;
};

// Drops the candidates whose rank the run's own tags already push out of the shown
// rows: the tags of all runs together can only push them further. Returns the rank.
size_t Prune(ChunkResult& result, size_t limit) {
    const size_t threshold = Threshold(result.counts, limit);
    result.candidates.erase(std::remove_if(result.candidates.begin(), result.candidates.end(),
                                           [threshold](const Candidate& c) { return c.key > threshold; }),
                            result.candidates.end());
    return threshold;
}

// One pass over a run of name blocks: every rank is counted, and the names of the ranks
// up to `threshold` (kKeys: all that the run's own counts do not rule out) are kept.
// Whether any name of a block may match: most blocks are passed over without reading
// a name of theirs.
bool AnyMayMatch(const NameMatcher& matcher, const uint32_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (matcher.MayMatch(bytes[i])) return true;
    }
    return false;
}

// The pages a thread takes at a time.
struct Chunk {
    const SymbolSet::Segment* segment;
    size_t firstPage;
    size_t lastPage;
};

void ScanChunk(const Chunk& chunk, const std::string& text, size_t limit, size_t threshold, ChunkResult& result) {
    NameMatcher matcher(text);
    NameScanner names;
    const bool counting = threshold == kKeys;
    const MatchGroup worst = counting ? MatchGroup::WordStarts : static_cast<MatchGroup>(threshold / kLengthBuckets);
    size_t pruneAt = 4 * limit;
    for (size_t p = chunk.firstPage; p < chunk.lastPage; ++p) {
        const SymbolSet::Page& page = chunk.segment->pages[p];
        for (uint32_t block = page.firstBlock; block < page.firstBlock + page.blockCount; ++block) {
            const SymbolSet::Block& entry = chunk.segment->blocks[block];
            const uint32_t* bytes = &page.nameBytes[entry.firstName];
            const size_t count = (block + 1 < page.firstBlock + page.blockCount
                                      ? chunk.segment->blocks[block + 1].firstName
                                      : page.nameBytes.size()) -
                                 entry.firstName;
            if (!AnyMayMatch(matcher, bytes, count)) continue;
            names.Start(std::string_view(page.bytes).substr(entry.offset, entry.namesLength));
            for (uint32_t position = 0; names.Next(); ++position) {
                if (names.Tags() == 0 || !matcher.MayMatch(bytes[position])) continue;
                const MatchGroup group = matcher.Match(names.Name(), bytes[position], worst);
                if (group == MatchGroup::None) continue;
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

// A row with what orders it.
struct RankedRow {
    size_t key;
    size_t length;
    bool elsewhere;  // not in the current file's directory
    std::string folded;
    SymbolRow row;
};

bool Better(const RankedRow& a, const RankedRow& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.length != b.length) return a.length < b.length;
    if (a.elsewhere != b.elsewhere) return b.elsewhere;
    if (a.folded != b.folded) return a.folded < b.folded;
    if (a.row.name != b.row.name) return a.row.name < b.row.name;
    if (*a.row.file != *b.row.file) return *a.row.file < *b.row.file;
    return a.row.line < b.row.line;
}

// The NameBytes of a block's names, in order; false at damage.
bool AddNameBytes(std::string_view block, const SymbolSet::Block& entry, NameScanner& names,
                  std::vector<uint32_t>& bytes) {
    names.Start(block.substr(entry.offset, entry.namesLength));
    uint32_t count = 0;
    while (names.Next()) {
        bytes.push_back(NameBytes(names.Name()));
        ++count;
    }
    return count > 0;
}

// The rows of the candidates up to the threshold rank; a run's candidates stand in
// block order, and those of one block in name order, so each block is read once.
void AddRows(const Chunk& chunk, const std::vector<std::string>& files, const std::vector<Candidate>& candidates,
             size_t threshold, std::vector<RankedRow>& ranked) {
    const SymbolSet::Segment& segment = *chunk.segment;
    std::vector<NameTag> tags;
    size_t pageIndex = chunk.firstPage;
    for (size_t next = 0; next < candidates.size();) {
        if (candidates[next].key > threshold) {
            ++next;
            continue;
        }
        const uint32_t block = candidates[next].block;
        while (block >= segment.pages[pageIndex].firstBlock + segment.pages[pageIndex].blockCount) ++pageIndex;
        const SymbolSet::Page& page = segment.pages[pageIndex];
        const SymbolSet::Block& entry = segment.blocks[block];
        NameBlockDecoder decoder(std::string_view(page.bytes).substr(entry.offset, entry.length), entry.namesLength);
        for (uint32_t position = 0; next < candidates.size() && candidates[next].block == block && decoder.Next();
             ++position) {
            const Candidate& candidate = candidates[next];
            if (candidate.position != position) continue;
            ++next;
            tags.clear();
            if (candidate.key > threshold || !decoder.ReadTags(tags)) continue;
            const std::string name(decoder.Name());
            const std::string folded = FoldCase(name);
            for (const NameTag& tag : tags) {
                if (tag.file >= segment.live.size() || !segment.live[tag.file]) continue;
                ranked.push_back(RankedRow{candidate.key, name.size(), !segment.inCurrentDirectory[tag.file], folded,
                                           SymbolRow{name, &files[segment.shown[tag.file]], tag.line, tag.kind}});
            }
        }
        // Damage: what the block had left is not shown.
        while (next < candidates.size() && candidates[next].block == block) ++next;
    }
}

// Takes the tags of files that are no longer live out of the blocks of one page, each
// block re-encoded in its place; a name left without tags keeps a count of 0, which the
// search passes over. One set of buffers serves all the page's blocks.
class DeadTagDropper {
public:
    explicit DeadTagDropper(const std::vector<char>& live) : live_(live) {}

    bool Drop(std::string& bytes, SymbolSet::Block& block) {
        if (!HasDeadTags(bytes, block)) return !decoder_.Damaged();
        decoder_.Start(std::string_view(bytes).substr(block.offset, block.length), block.namesLength);
        while (decoder_.Next()) {
            tags_.clear();
            if (!decoder_.ReadTags(tags_)) return false;
            tags_.erase(std::remove_if(tags_.begin(), tags_.end(), [this](const NameTag& tag) { return !IsLive(tag); }),
                        tags_.end());
            encoder_.Add(decoder_.Name(), tags_.data(), tags_.size());
        }
        if (decoder_.Damaged()) return false;
        uint32_t namesLength = 0;
        encoder_.TakeInto(shorter_, namesLength);
        std::memcpy(&bytes[block.offset], shorter_.data(), shorter_.size());
        block.namesLength = namesLength;
        block.length = static_cast<uint32_t>(shorter_.size());
        return true;
    }

private:
    bool IsLive(const NameTag& tag) const { return tag.file < live_.size() && live_[tag.file]; }

    bool HasDeadTags(const std::string& bytes, const SymbolSet::Block& block) {
        decoder_.Start(std::string_view(bytes).substr(block.offset, block.length), block.namesLength);
        while (decoder_.Next()) {
            tags_.clear();
            if (!decoder_.ReadTags(tags_)) return false;
            for (const NameTag& tag : tags_) {
                if (!IsLive(tag)) return true;
            }
        }
        return false;
    }

    const std::vector<char>& live_;
    NameBlockDecoder decoder_;
    NameBlockEncoder encoder_;
    std::vector<NameTag> tags_;
    std::string shorter_;
};

// Checks every block of a page against its checksum, drops the tags of dead files and
// works out the names' bytes.
bool PreparePage(SymbolSet::Segment& segment, const std::vector<BlockEntry>& entries, bool anyDead,
                 SymbolSet::Page& page) {
    NameScanner names;
    DeadTagDropper dropper(segment.live);
    // Names take a dozen bytes or more each: room enough, so that threads seldom meet in
    // the heap.
    page.nameBytes.reserve(page.bytes.size() / 12);
    for (uint32_t i = page.firstBlock; i < page.firstBlock + page.blockCount; ++i) {
        SymbolSet::Block& block = segment.blocks[i];
        if (uint64_t(block.offset) + block.length > page.bytes.size() ||
            static_cast<uint32_t>(Checksum(std::string_view(page.bytes).substr(block.offset, block.length))) !=
                entries[i].checksum ||
            (anyDead && !dropper.Drop(page.bytes, block))) {
            return false;
        }
        block.firstName = static_cast<uint32_t>(page.nameBytes.size());
        if (!AddNameBytes(page.bytes, block, names, page.nameBytes)) return false;
    }
    return true;
}

}  // namespace

bool SymbolSet::Load(NameIndex& index, const Spelling& spelling, const std::string& currentDirectory) {
    segments_.clear();
    files_.clear();
    tagCount_ = 0;
    if (!index.InStep() || !index.ReadAllParts()) return false;
    for (const IndexSegment& stored : index.Segments()) {
        if (!LoadSegment(index, stored, spelling, currentDirectory)) return false;
        tagCount_ += stored.info.tagCount;
    }
    return true;
}

void SymbolSet::AddFiles(const IndexSegment& stored, const Spelling& spelling, const std::string& currentDirectory,
                         Segment& segment) {
    for (uint32_t f = 0; f < stored.info.FileCount(); ++f) {
        const IndexedFile file = FileEntryAt(stored.files, f);
        const std::string path = file.pathOffset < stored.paths.size() ? stored.paths.c_str() + file.pathOffset : "";
        segment.live.push_back(stored.blockOf[f] >= 0 ? 1 : 0);
        segment.inCurrentDirectory.push_back(DirectoryOf(path) == currentDirectory ? 1 : 0);
        segment.shown.push_back(static_cast<uint32_t>(files_.size()));
        files_.push_back(spelling(path));
    }
}

// The pages are read one after the other; then each is checked, rid of dead tags and
// given its names' bytes on a thread of its own.
bool SymbolSet::LoadSegment(NameIndex& index, const IndexSegment& stored, const Spelling& spelling,
                            const std::string& currentDirectory) {
    Segment segment;
    AddFiles(stored, spelling, currentDirectory, segment);
    const bool anyDead = std::count(segment.live.begin(), segment.live.end(), 0) != 0;
    std::vector<BlockEntry> entries;
    for (uint32_t i = 0; i < stored.info.BlockCount(); ++i) entries.push_back(BlockEntryAt(stored.blockTable, i));
    for (uint32_t first = 0; first < entries.size();) {
        Page page;
        page.firstBlock = first;
        uint64_t length = 0;
        while (first + page.blockCount < entries.size() &&
               (page.blockCount == 0 || length + entries[first + page.blockCount].length <= kPageBytes)) {
            length += entries[first + page.blockCount++].length;
        }
        const BlockEntry& start = entries[first];
        if (start.offset + length > stored.info.blocks.length ||
            !index.File().ReadAt(stored.info.blocks.offset + start.offset, static_cast<size_t>(length), page.bytes)) {
            return false;
        }
        for (uint32_t i = first; i < first + page.blockCount; ++i) {
            segment.blocks.push_back(Block{entries[i].offset - start.offset, entries[i].namesLength, entries[i].length, 0});
        }
        first += page.blockCount;
        segment.pages.push_back(std::move(page));
    }
    std::atomic<bool> sound{true};
    ParallelFor(segment.pages.size(), Threads(), [&](size_t p) {
        if (!PreparePage(segment, entries, anyDead, segment.pages[p])) sound.store(false);
    });
    if (!sound.load()) return false;
    segments_.push_back(std::move(segment));
    return true;
}

SymbolMatches SymbolSet::Match(const std::string& text, size_t limit) const {
    SymbolMatches matches;
    if (text.empty() || limit == 0) return matches;
    std::vector<Chunk> chunks;
    for (const Segment& segment : segments_) {
        for (size_t first = 0; first < segment.pages.size(); first += kPagesPerChunk) {
            chunks.push_back(Chunk{&segment, first, std::min(segment.pages.size(), first + kPagesPerChunk)});
        }
    }
    std::vector<ChunkResult> results(chunks.size());
    ParallelFor(chunks.size(), Threads(), [&](size_t i) { ScanChunk(chunks[i], text, limit, kKeys, results[i]); });
    std::array<uint64_t, kKeys> counts{};
    for (const ChunkResult& result : results) {
        for (size_t key = 0; key < kKeys; ++key) counts[key] += result.counts[key];
    }
    for (uint64_t count : counts) matches.matched += count;
    const size_t threshold = std::min(Threshold(counts, limit), kKeys - 1);
    // The chunks that had too many names to keep give them again, now that the ranks
    // that can be shown are known.
    ParallelFor(chunks.size(), Threads(), [&](size_t i) {
        ChunkResult& result = results[i];
        if (!result.overflowed) return;
        result.overflowed = false;
        ScanChunk(chunks[i], text, limit, threshold, result);
    });
    std::vector<RankedRow> ranked;
    for (size_t i = 0; i < chunks.size(); ++i) AddRows(chunks[i], files_, results[i].candidates, threshold, ranked);
    const size_t shown = std::min(limit, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + shown, ranked.end(), Better);
    for (size_t i = 0; i < shown; ++i) matches.rows.push_back(std::move(ranked[i].row));
    return matches;
}
