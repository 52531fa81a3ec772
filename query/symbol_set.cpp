#include "query/symbol_set.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "config/ini_file.h"
#include "paths/path.h"
#include "index/name_blocks.h"
#include "index/name_match.h"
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

// The texts a trail keeps; each step takes a word per block of the set.
const size_t kTrailSteps = 16;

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
static_assert(kNamesPerBlock <= 64 && kKeys <= 65536, "a candidate's fields hold a place and a rank, a word a block's names");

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
        if (length >= startBytes_.size()) startBytes_.resize(2 * length + 1, 0);
        StartNameBytes(Name(), static_cast<size_t>(shared), startBytes_.data());
        return Varint(tags_);
    }
    std::string_view Name() const { return std::string_view(name_.data(), length_); }
    uint32_t Bytes() const { return startBytes_[length_]; }  // NameBytes of the name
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
    // NameBytes of its starts: a name shares a start with the one before, whose bytes
    // are then known.
    std::vector<uint32_t> startBytes_ = std::vector<uint32_t>(257, 0);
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

// The pages a thread takes at a time.
struct Chunk {
    const SymbolSet::Segment* segment;
    size_t firstPage;
    size_t lastPage;
};

// Per block of the set, a bit for each of its names: those to search (null: all), and
// where the pass that counts marks those that match (null: nowhere).
struct NameBits {
    const uint64_t* searched;
    uint64_t* matched;
};

// One pass over a run of name blocks: every rank is counted, and the names of the ranks
// up to `threshold` (kKeys: all that the run's own counts do not rule out) are kept.
void ScanChunk(const Chunk& chunk, const std::string& text, size_t limit, size_t threshold, NameBits bits,
               ChunkResult& result) {
    NameMatcher matcher(text);
    NameScanner names;
    const bool counting = threshold == kKeys;
    const MatchGroup worst = counting ? MatchGroup::WordStarts : static_cast<MatchGroup>(threshold / kLengthBuckets);
    size_t pruneAt = 4 * limit;
    for (size_t p = chunk.firstPage; p < chunk.lastPage; ++p) {
        const SymbolSet::Page& page = chunk.segment->pages[p];
        for (uint32_t block = page.firstBlock; block < page.firstBlock + page.blockCount; ++block) {
            const SymbolSet::Block& entry = chunk.segment->blocks[block];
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

// The NameBytes of all of a block's names together; false at damage.
bool BlockNameBytes(std::string_view block, const SymbolSet::Block& entry, NameScanner& names, uint32_t& bytes) {
    names.Start(block.substr(entry.offset, entry.namesLength));
    uint32_t count = 0;
    bytes = 0;
    while (names.Next()) {
        bytes |= names.Bytes();
        ++count;
    }
    return count > 0;
}

// Makes the rows of the candidates that may be shown.
class RowMaker {
public:
    RowMaker(const IndexFile& file, const std::vector<std::string>& files) : file_(file), files_(files) {}

    // The candidates of one chunk up to the threshold rank. A chunk's candidates stand
    // in block order, and those of one block in name order, so each block is read once.
    void AddRows(const Chunk& chunk, const std::vector<Candidate>& candidates, size_t threshold,
                 std::vector<RankedRow>& ranked) {
        const SymbolSet::Segment& segment = *chunk.segment;
        size_t pageIndex = chunk.firstPage;
        for (size_t next = 0; next < candidates.size();) {
            if (candidates[next].key > threshold) {
                ++next;
                continue;
            }
            const uint32_t block = candidates[next].block;
            while (block >= segment.pages[pageIndex].firstBlock + segment.pages[pageIndex].blockCount) ++pageIndex;
            std::string_view bytes;
            if (ReadBlock(segment.pages[pageIndex], segment.blocks[block], bytes)) {
                AddBlockRows(segment, bytes, segment.blocks[block].namesLength, candidates, threshold, next, ranked);
            } else {
                incomplete_ = true;
            }
            // Damage: what the block had left is not shown.
            while (next < candidates.size() && candidates[next].block == block) ++next;
        }
    }
    bool Incomplete() const { return incomplete_; }

private:
    // The whole block: its names from the page, and its tags from the index file when
    // they stayed there, the two checked against the block's checksum.
    bool ReadBlock(const SymbolSet::Page& page, const SymbolSet::Block& entry, std::string_view& bytes) {
        bytes = std::string_view(page.bytes).substr(entry.offset, entry.length);
        if (entry.tagsAt == 0) return true;
        if (!file_.ReadAt(entry.tagsAt, entry.tagsLength, tags_)) return false;
        whole_.assign(bytes.data(), bytes.size());
        whole_ += tags_;
        bytes = whole_;
        return static_cast<uint32_t>(Checksum(whole_)) == entry.checksum;
    }

    void AddBlockRows(const SymbolSet::Segment& segment, std::string_view bytes, uint32_t namesLength,
                      const std::vector<Candidate>& candidates, size_t threshold, size_t& next,
                      std::vector<RankedRow>& ranked) {
        const uint32_t block = candidates[next].block;
        NameBlockDecoder decoder(bytes, namesLength);
        for (uint32_t position = 0; next < candidates.size() && candidates[next].block == block && decoder.Next();
             ++position) {
            const Candidate& candidate = candidates[next];
            if (candidate.position != position) continue;
            ++next;
            tagList_.clear();
            if (candidate.key > threshold || !decoder.ReadTags(tagList_)) continue;
            const std::string name(decoder.Name());
            const std::string folded = FoldCase(name);
            for (const NameTag& tag : tagList_) {
                if (tag.file >= segment.live.size() || !segment.live[tag.file]) continue;
                ranked.push_back(RankedRow{candidate.key, name.size(), !segment.inCurrentDirectory[tag.file], folded,
                                           SymbolRow{name, &files_[segment.shown[tag.file]], tag.line, tag.kind}});
            }
        }
    }

    const IndexFile& file_;
    const std::vector<std::string>& files_;
    std::string tags_;
    std::string whole_;
    std::vector<NameTag> tagList_;
    bool incomplete_ = false;
};

// Takes the tags of files that are no longer live out of the blocks of one page, each
// block re-encoded in its place; a name left without tags keeps a count of 0, which the
// search passes over. One set of buffers serves all the page's blocks.
class DeadTagDropper {
public:
    explicit DeadTagDropper(const std::vector<char>& live) : live_(live) {}

    // False at damage; `dropped` says whether the block was re-encoded.
    bool Drop(std::string& bytes, SymbolSet::Block& block, bool& dropped) {
        dropped = false;
        if (!HasDeadTags(bytes, block)) return !decoder_.Damaged();
        dropped = true;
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

// Keeps the names part of each block of a page, and the tags part too where tags were
// dropped; for the others, where the tags stay in the index file.
void KeepNamesParts(SymbolSet::Segment& segment, const std::vector<BlockEntry>& entries, uint64_t blocksOffset,
                    const std::vector<char>& dropped, SymbolSet::Page& page) {
    std::string kept;
    kept.reserve(page.bytes.size() / 2);
    for (uint32_t i = page.firstBlock; i < page.firstBlock + page.blockCount; ++i) {
        SymbolSet::Block& block = segment.blocks[i];
        const size_t offset = kept.size();
        if (dropped[i - page.firstBlock]) {
            kept.append(page.bytes, block.offset, block.length);
        } else {
            kept.append(page.bytes, block.offset, block.namesLength);
            block.tagsAt = blocksOffset + entries[i].offset + entries[i].namesLength;
            block.tagsLength = entries[i].length - entries[i].namesLength;
            block.length = block.namesLength;
        }
        block.offset = static_cast<uint32_t>(offset);
    }
    page.bytes = std::string(kept.data(), kept.size());  // a string assigned to keeps its room
}

// Reads a page's blocks from the index file, one thread at a time (a read at an offset
// of its own costs a call to Wine's server); checks each against its checksum, drops
// the tags of dead files, works out the names' bytes and keeps the names parts.
bool PreparePage(const IndexFile& file, std::mutex& reading, SymbolSet::Segment& segment,
                 const std::vector<BlockEntry>& entries, uint64_t blocksOffset, bool anyDead, SymbolSet::Page& page) {
    const BlockEntry& last = entries[page.firstBlock + page.blockCount - 1];
    const uint64_t start = entries[page.firstBlock].offset;
    {
        const std::lock_guard<std::mutex> lock(reading);
        if (!file.ReadAt(blocksOffset + start, static_cast<size_t>(uint64_t(last.offset) + last.length - start),
                         page.bytes)) {
            return false;
        }
    }
    NameScanner names;
    DeadTagDropper dropper(segment.live);
    std::vector<char> dropped(page.blockCount, 0);
    for (uint32_t i = page.firstBlock; i < page.firstBlock + page.blockCount; ++i) {
        SymbolSet::Block& block = segment.blocks[i];
        bool droppedHere = false;
        if (uint64_t(block.offset) + block.length > page.bytes.size() ||
            static_cast<uint32_t>(Checksum(std::string_view(page.bytes).substr(block.offset, block.length))) !=
                entries[i].checksum ||
            (anyDead && !dropper.Drop(page.bytes, block, droppedHere))) {
            return false;
        }
        dropped[i - page.firstBlock] = droppedHere ? 1 : 0;
        if (!BlockNameBytes(page.bytes, block, names, block.nameBytes)) return false;
    }
    KeepNamesParts(segment, entries, blocksOffset, dropped, page);
    return true;
}

}  // namespace

bool SymbolSet::Load(NameIndex& index, const Spelling& spelling, const std::string& currentDirectory) {
    segments_.clear();
    blockCount_ = 0;
    files_.clear();
    tagCount_ = 0;
    if (!index.InStep() || !index.ReadAllParts() || !file_.OpenForReading(index.Path())) return false;
    for (const IndexSegment& stored : index.Segments()) {
        if (!LoadSegment(stored, spelling, currentDirectory)) return false;
        tagCount_ += stored.info.tagCount;
    }
    return true;
}

// Each directory is spelled once: its files need not stand together in the segment.
void SymbolSet::AddFiles(const IndexSegment& stored, const Spelling& spelling, const std::string& currentDirectory,
                         Segment& segment) {
    struct SpelledDirectory {
        std::string shown;
        bool current;
    };
    std::unordered_map<std::string_view, size_t> known;  // a stored directory: its place below
    std::vector<SpelledDirectory> spelled;
    const uint32_t count = stored.info.FileCount();
    files_.reserve(files_.size() + count);
    for (uint32_t f = 0; f < count; ++f) {
        const IndexedFile file = FileEntryAt(stored.files, f);
        const std::string_view path = file.pathOffset < stored.paths.size() ? stored.paths.c_str() + file.pathOffset : "";
        const size_t backslash = path.rfind('\\');
        const size_t directoryLength = backslash == std::string_view::npos ? 0 : backslash + 1;
        const auto [place, isNew] = known.emplace(path.substr(0, directoryLength), spelled.size());
        if (isNew) {
            // A spelling changes the directory only: the name ends the shown path.
            const std::string shown = spelling(std::string(path));
            const size_t nameLength = std::min(path.size() - directoryLength, shown.size());
            spelled.push_back(SpelledDirectory{shown.substr(0, shown.size() - nameLength),
                                               DirectoryOf(std::string(path)) == currentDirectory});
        }
        const SpelledDirectory& directory = spelled[place->second];
        segment.live.push_back(stored.blockOf[f] >= 0 ? 1 : 0);
        segment.inCurrentDirectory.push_back(directory.current ? 1 : 0);
        segment.shown.push_back(static_cast<uint32_t>(files_.size()));
        files_.push_back(directory.shown);
        files_.back().append(path.substr(directoryLength));
    }
}

// The blocks are laid out in pages; then each page is read, checked, rid of dead tags,
// given its names' bytes and cut down to its names on a thread of its own.
bool SymbolSet::LoadSegment(const IndexSegment& stored, const Spelling& spelling, const std::string& currentDirectory) {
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
        if (start.offset + length > stored.info.blocks.length) return false;
        for (uint32_t i = first; i < first + page.blockCount; ++i) {
            segment.blocks.push_back(
                Block{entries[i].offset - start.offset, entries[i].namesLength, entries[i].length, 0, 0, 0,
                      entries[i].checksum});
        }
        first += page.blockCount;
        segment.pages.push_back(std::move(page));
    }
    std::atomic<bool> sound{true};
    std::mutex reading;
    win::ParallelFor(segment.pages.size(), Threads(), [&](size_t p) {
        if (!PreparePage(file_, reading, segment, entries, stored.info.blocks.offset, anyDead, segment.pages[p])) {
            sound.store(false);
        }
    });
    if (!sound.load()) return false;
    segment.firstBlock = blockCount_;
    blockCount_ += segment.blocks.size();
    segments_.push_back(std::move(segment));
    return true;
}

const uint64_t* MatchTrail::Begin(std::string folded, size_t blockCount) {
    while (!steps_.empty() && folded.compare(0, steps_.back().folded.size(), steps_.back().folded) != 0) {
        steps_.pop_back();
    }
    next_.folded = std::move(folded);
    next_.names.assign(blockCount, 0);
    return steps_.empty() ? nullptr : steps_.back().names.data();
}

void MatchTrail::End() {
    // The same text again (letter case aside) takes the place of its step.
    if (!steps_.empty() && steps_.back().folded == next_.folded) steps_.pop_back();
    // A long text keeps the steps of its last letters: taking many of them back then
    // searches every name again.
    if (steps_.size() == kTrailSteps) steps_.erase(steps_.begin());
    steps_.push_back(std::move(next_));
    next_ = Step();
}

SymbolMatches SymbolSet::Match(const std::string& text, size_t limit, MatchTrail* trail) const {
    SymbolMatches matches;
    if (text.empty() || limit == 0) return matches;
    NameBits bits{nullptr, nullptr};
    if (trail != nullptr) {
        bits.searched = trail->Begin(FoldCase(text), blockCount_);
        bits.matched = trail->Marks();
    }
    std::vector<Chunk> chunks;
    for (const Segment& segment : segments_) {
        for (size_t first = 0; first < segment.pages.size(); first += kPagesPerChunk) {
            chunks.push_back(Chunk{&segment, first, std::min(segment.pages.size(), first + kPagesPerChunk)});
        }
    }
    std::vector<ChunkResult> results(chunks.size());
    const size_t threads = ThreadsToSearch(bits.searched, blockCount_);
    win::ParallelFor(chunks.size(), threads, [&](size_t i) { ScanChunk(chunks[i], text, limit, kKeys, bits, results[i]); });
    std::array<uint64_t, kKeys> counts{};
    for (const ChunkResult& result : results) {
        for (size_t key = 0; key < kKeys; ++key) counts[key] += result.counts[key];
    }
    for (uint64_t count : counts) matches.matched += count;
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
    std::vector<RankedRow> ranked;
    RowMaker maker(file_, files_);
    for (size_t i = 0; i < chunks.size(); ++i) maker.AddRows(chunks[i], results[i].candidates, threshold, ranked);
    matches.incomplete = maker.Incomplete();
    const size_t shown = std::min(limit, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + shown, ranked.end(), Better);
    for (size_t i = 0; i < shown; ++i) matches.rows.push_back(std::move(ranked[i].row));
    if (trail != nullptr) trail->End();
    return matches;
}
