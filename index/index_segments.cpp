#include "index/index_segments.h"

#include <algorithm>
#include <map>
#include <utility>

#include "index/index_builder.h"
#include "index/name_blocks.h"
#include "win/phase_clock.h"

namespace {

// Deltas before they are folded into one.
const size_t kMaxDeltas = 8;
// The stored bytes the deltas may index before the whole index is rebuilt: at least
// this much, more on a large database.
const uint64_t kDeltaBytes = 8u << 20;
const uint64_t kDeltaShareOfLive = 8;  // at most one eighth of what the index holds
// Tags of dead entries, against those of live ones, before a rebuild; a small index
// is not rebuilt for them.
const uint64_t kDeadShareOfLive = 4;
const uint64_t kDeadTags = 100000;

// A stream's runs are held while the ctags runs hold theirs: smaller ones keep the peak
// down, and the merge gives the same bytes however the runs were cut.
const size_t kStreamRunBytes = 8u << 20;

std::string ScratchPath(const std::string& indexPath) { return indexPath + ".build"; }
// The stream's runs wait apart from a pass's, which may follow while the stream is open.
std::string StreamScratchPath(const std::string& indexPath) { return indexPath + ".stream"; }

bool ByOffset(const std::pair<uint32_t, uint32_t>& a, const std::pair<uint32_t, uint32_t>& b) {
    return a.first < b.first;
}

bool HasBlock(const std::vector<std::pair<uint32_t, uint32_t>>& blocks, uint32_t offset, uint32_t used) {
    auto found = std::lower_bound(blocks.begin(), blocks.end(), std::make_pair(offset, 0u), ByOffset);
    return found != blocks.end() && found->first == offset && found->second == used;
}

// Finds blocks by offset in a table sorted by offset. A segment's entries are stored by
// offset too, so a seek mostly finds its block right after the last one found.
template <typename Block>
class TableSeeker {
public:
    explicit TableSeeker(const std::vector<Block>& table) : table_(table) {}

    const Block* Seek(uint32_t offset) {
        const bool next = next_ < table_.size() && table_[next_].offset >= offset &&
                          (next_ == 0 || table_[next_ - 1].offset < offset);
        if (!next) {
            next_ = std::lower_bound(table_.begin(), table_.end(), offset,
                                     [](const Block& b, uint32_t o) { return b.offset < o; }) -
                    table_.begin();
        }
        if (next_ == table_.size() || table_[next_].offset != offset) return nullptr;
        return &table_[next_++];
    }

private:
    const std::vector<Block>& table_;
    size_t next_ = 0;
};

// Drops the blocks of a table by offset that the check did not keep with the used
// length they have now.
template <typename Block>
void KeepOnlyKept(std::vector<Block>& table, const KeptBlocks& kept) {
    size_t k = 0, out = 0;
    for (const Block& block : table) {
        while (k < kept.blocks.size() && kept.blocks[k].first < block.offset) ++k;
        if (k < kept.blocks.size() && kept.blocks[k].first == block.offset && kept.blocks[k].second == block.used) {
            table[out++] = block;
        }
    }
    table.resize(out);
}

uint64_t PartEnd(const SegmentInfo& info) {
    uint64_t end = 0;
    for (const IndexPart* part : {&info.blocks, &info.blockTable, &info.files, &info.paths}) {
        end = std::max(end, part->offset + part->length);
    }
    return end;
}

}  // namespace

KeptBlocks CaptureKeptBlocks(const UCBlockFile& tagFile) {
    KeptBlocks kept;
    for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1)) {
        kept.blocks.emplace_back(tagFile.BlockOffset(block), tagFile.UsedLength(block));
    }
    if (!std::is_sorted(kept.blocks.begin(), kept.blocks.end(), ByOffset)) {
        std::sort(kept.blocks.begin(), kept.blocks.end(), ByOffset);
    }
    return kept;
}

bool SameCatalog(const IndexHeader& a, const IndexHeader& b) {
    return a.version == b.version && a.catalogOffset == b.catalogOffset && a.catalogLength == b.catalogLength &&
           a.generation == b.generation && a.catalogChecksum == b.catalogChecksum;
}

bool IndexSegments::Read(IndexReading* kept) {
    header_ = IndexHeader();
    segments_.clear();
    if (!file_.IsOpen() && !file_.OpenExisting(path_)) return false;
    std::string bytes;
    if (!file_.ReadAt(0, kIndexHeaderSize, bytes) || !ParseHeader(bytes, header_)) return false;
    win::FileVersion version;
    if (kept != nullptr && kept->valid && SameCatalog(kept->header, header_) &&
        win::ReadFileVersion(file_.Get(), version) && version == kept->version) {
        segments_ = std::move(kept->segments);
        kept->valid = false;
        win::PhaseClock::Add("kept_index", 1);
        return true;
    }
    std::vector<SegmentInfo> infos;
    if (!file_.ReadAt(header_.catalogOffset, header_.catalogLength, bytes) ||
        Checksum(bytes) != header_.catalogChecksum || !ParseCatalog(bytes, file_.Size(), infos) || infos.empty()) {
        return false;
    }
    for (const SegmentInfo& info : infos) segments_.push_back(IndexSegment{info, {}, {}, {}, {}});
    return ReadFileTables();
}

void IndexSegments::Give(IndexReading& reading) {
    reading.valid = file_.IsOpen() && win::ReadFileVersion(file_.Get(), reading.version);
    reading.header = header_;
    reading.segments = std::move(segments_);
    segments_.clear();
}

bool IndexSegments::ReadFileTables() {
    for (IndexSegment& segment : segments_) {
        if (!ReadPart(segment.info.files, segment.files)) return false;
    }
    return true;
}

bool IndexSegments::ReadPart(const IndexPart& part, std::string& bytes) {
    return file_.ReadAt(part.offset, static_cast<size_t>(part.length), bytes) && Checksum(bytes) == part.checksum;
}

bool IndexSegments::WriteState(IndexState state) {
    header_.state = state;
    return file_.WriteAt(0, WriteHeader(header_));
}

std::vector<TableBlock> StoredBlocks(const UCBlockFile& tagFile) {
    std::vector<TableBlock> table;
    for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1)) {
        table.push_back(TableBlock{tagFile.BlockOffset(block), tagFile.UsedLength(block), block});
    }
    auto byOffset = [](const TableBlock& a, const TableBlock& b) { return a.offset < b.offset; };
    if (!std::is_sorted(table.begin(), table.end(), byOffset)) std::sort(table.begin(), table.end(), byOffset);
    return table;
}

// An entry is live when its block is stored (and, after an update, kept) with its used
// length, and no newer segment names that offset. Returns how many are.
size_t IndexSegments::MarkLive(std::vector<TableBlock> table, const KeptBlocks* kept) {
    if (kept != nullptr) KeepOnlyKept(table, *kept);
    std::vector<uint32_t> claimed;  // offsets that newer segments name
    size_t live = 0;
    for (size_t s = segments_.size(); s-- > 0;) {
        IndexSegment& segment = segments_[s];
        const uint32_t count = segment.info.FileCount();
        segment.blockOf.assign(count, -1);
        TableSeeker seeker(table);
        for (uint32_t f = 0; f < count; ++f) {
            const IndexedFile file = FileEntryAt(segment.files, f);
            if (std::binary_search(claimed.begin(), claimed.end(), file.blockOffset)) continue;
            const TableBlock* found = seeker.Seek(file.blockOffset);
            if (found == nullptr || found->used != file.used) continue;
            segment.blockOf[f] = found->number;
            ++live;
        }
        if (s == 0) break;
        for (uint32_t f = 0; f < count; ++f) claimed.push_back(FileEntryAt(segment.files, f).blockOffset);
        std::sort(claimed.begin(), claimed.end());
    }
    return live;
}

// The stored blocks that no live entry names, in block-table order.
std::vector<int32_t> IndexSegments::UncoveredBlocks(const std::vector<TableBlock>& table) const {
    int32_t last = -1;
    for (const TableBlock& block : table) last = std::max(last, block.number);
    std::vector<char> covered(static_cast<size_t>(last + 1), 0);
    for (const IndexSegment& segment : segments_) {
        for (int32_t block : segment.blockOf) {
            if (block >= 0) covered[block] = 1;
        }
    }
    std::vector<int32_t> fresh;
    for (const TableBlock& block : table) {
        if (!covered[block.number]) fresh.push_back(block.number);
    }
    std::sort(fresh.begin(), fresh.end());
    return fresh;
}

// The files the live entries and the uncovered kept blocks hold must be those the check
// kept. A block a call stored is never kept by that call's check, so in step this sum
// covers the live entries alone.
bool IndexSegments::FilesMatch(UCBlockFile& tagFile, const KeptBlocks& kept, const std::vector<int32_t>& fresh) const {
    if (!kept.filesKnown) return true;
    uint64_t sum = 0;
    for (const IndexSegment& segment : segments_) {
        for (uint32_t f = 0; f < segment.blockOf.size(); ++f) {
            if (segment.blockOf[f] >= 0) sum += FileEntryAt(segment.files, f).fingerprint;
        }
    }
    for (int32_t block : fresh) {
        if (!HasBlock(kept.blocks, tagFile.BlockOffset(block), tagFile.UsedLength(block))) continue;
        IndexedFile file;
        std::string path;
        if (!DescribeBlock(tagFile, block, file, path)) return false;
        sum += file.fingerprint;
    }
    return sum == kept.filesFingerprint;
}

bool IndexSegments::NeedsRebuild(UCBlockFile& tagFile, const std::vector<int32_t>& fresh) const {
    uint64_t liveBytes = 0, liveTags = 0, deadTags = 0, deltaBytes = 0;
    for (size_t s = 0; s < segments_.size(); ++s) {
        const IndexSegment& segment = segments_[s];
        for (uint32_t f = 0; f < segment.blockOf.size(); ++f) {
            const IndexedFile file = FileEntryAt(segment.files, f);
            if (segment.blockOf[f] < 0) {
                deadTags += file.tagCount;
                continue;
            }
            liveBytes += file.used;
            liveTags += file.tagCount;
            if (s > 0) deltaBytes += file.used;
        }
    }
    for (int32_t block : fresh) deltaBytes += tagFile.UsedLength(block);
    return deltaBytes > std::max(kDeltaBytes, liveBytes / kDeltaShareOfLive) ||
           deadTags > std::max(kDeadTags, liveTags / kDeadShareOfLive);
}

// A new delta at the end of the file; once there are kMaxDeltas, one delta of all their
// live files and the new ones takes their place, right after the base.
bool IndexSegments::AppendDelta(UCBlockFile& tagFile, const std::vector<int32_t>& fresh) {
    if (segments_.size() <= kMaxDeltas) {
        std::vector<SegmentInfo> keep;
        for (const IndexSegment& segment : segments_) keep.push_back(segment.info);
        return WriteSegment(tagFile, fresh, file_.Size(), keep);
    }
    std::vector<int32_t> blocks = fresh;
    for (size_t s = 1; s < segments_.size(); ++s) {
        for (int32_t block : segments_[s].blockOf) {
            if (block >= 0) blocks.push_back(block);
        }
    }
    return WriteSegment(tagFile, std::move(blocks), PartEnd(segments_[0].info), {segments_[0].info});
}

std::unique_ptr<SegmentStream> IndexSegments::StartStream() const {
    SegmentBuild build;
    build.scratchPath = StreamScratchPath(path_);
    build.runBytes = kStreamRunBytes;
    return std::make_unique<SegmentStream>(build);
}

bool IndexSegments::Rebuild(UCBlockFile& tagFile, const std::vector<TableBlock>& table, SegmentStream* stream) {
    if (!file_.IsOpen() && !file_.OpenAlways(path_)) return false;
    header_ = IndexHeader();
    header_.state = IndexState::StoresPending;
    if (!file_.WriteAt(0, WriteHeader(header_))) return false;
    if (stream != nullptr && TakeStream(table, *stream)) return true;
    std::vector<int32_t> blocks;
    blocks.reserve(table.size());
    for (const TableBlock& block : table) blocks.push_back(block.number);
    return WriteSegment(tagFile, std::move(blocks), kIndexHeaderSize, {});
}

// The stream's segment, when it holds every stored block: the pass would read the same
// blocks in the same order and write the same bytes.
bool IndexSegments::TakeStream(const std::vector<TableBlock>& table, SegmentStream& stream) {
    std::vector<std::pair<uint32_t, uint32_t>> stored;
    stored.reserve(table.size());
    for (const TableBlock& block : table) stored.emplace_back(block.offset, block.used);
    SegmentInfo info;
    if (!stream.Covers(stored) || !stream.Write(file_, kIndexHeaderSize, info)) return false;
    return Commit({info}, PartEnd(info));
}

bool IndexSegments::WriteSegment(UCBlockFile& tagFile, std::vector<int32_t> blocks, uint64_t offset,
                                 std::vector<SegmentInfo> keep) {
    if (header_.state == IndexState::InStep && !WriteState(IndexState::StoresPending)) return false;
    // Files by offset: the blocks are read in the order they lie in, and a call matches
    // the segment's entries against the table of blocks in one pass.
    std::sort(blocks.begin(), blocks.end(), [&tagFile](int32_t a, int32_t b) {
        return tagFile.BlockOffset(a) < tagFile.BlockOffset(b);
    });
    SegmentBuild build;
    build.blocks = &blocks;
    build.scratchPath = ScratchPath(path_);
    SegmentInfo info;
    if (!BuildSegment(tagFile, build, file_, offset, info)) return false;
    keep.push_back(info);
    return Commit(keep, PartEnd(info));
}

// The catalog goes after the last segment, the file ends with it, and only then does
// the header name it: until that write, the index is the one before, still pending.
bool IndexSegments::Commit(std::vector<SegmentInfo> segments, uint64_t catalogOffset) {
    const std::string catalog = WriteCatalog(segments);
    if (!file_.WriteAt(catalogOffset, catalog) || !file_.SetSize(catalogOffset + catalog.size())) return false;
    header_.catalogOffset = catalogOffset;
    header_.catalogLength = static_cast<uint32_t>(catalog.size());
    header_.catalogChecksum = Checksum(catalog);
    ++header_.generation;
    header_.state = IndexState::InStep;
    return file_.WriteAt(0, WriteHeader(header_)) && Read();
}

bool IndexSegments::ReadNameBlock(IndexSegment& segment, uint32_t index, std::string& block, BlockEntry& entry) {
    entry = BlockEntryAt(segment.blockTable, index);
    if (uint64_t(entry.offset) + entry.length > segment.info.blocks.length) return false;
    return file_.ReadAt(segment.info.blocks.offset + entry.offset, entry.length, block) &&
           static_cast<uint32_t>(Checksum(block)) == entry.checksum;
}

// The last name block whose first name is not after the label holds it, if any does.
bool IndexSegments::FindInSegment(IndexSegment& segment, const std::string& label, std::vector<NameTag>& tags) {
    if (segment.blockTable.empty() && !ReadPart(segment.info.blockTable, segment.blockTable)) return false;
    std::string block;
    BlockEntry entry;
    uint32_t low = 0, high = segment.info.BlockCount();
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (!ReadNameBlock(segment, middle, block, entry)) return false;
        NameBlockDecoder first(block, entry.namesLength);
        if (!first.Next()) return false;
        if (first.Name() <= label) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == 0) return true;
    if (!ReadNameBlock(segment, low - 1, block, entry)) return false;
    NameBlockDecoder names(block, entry.namesLength);
    while (names.Next()) {
        if (names.Name() == label) return names.ReadTags(tags);
        if (names.Name() > label) return true;
    }
    return !names.Damaged();
}

bool IndexSegments::FindName(const std::string& label, std::vector<IndexedHit>& hits) {
    hits.clear();
    std::map<int32_t, IndexedHit> byBlock;
    std::vector<NameTag> tags;
    for (IndexSegment& segment : segments_) {
        tags.clear();
        if (!FindInSegment(segment, label, tags)) return false;
        for (const NameTag& tag : tags) {
            if (tag.file >= segment.blockOf.size() || segment.blockOf[tag.file] < 0) continue;
            IndexedHit& hit = byBlock[segment.blockOf[tag.file]];
            hit.block = segment.blockOf[tag.file];
            hit.file = FileEntryAt(segment.files, tag.file);
            ++hit.tags;
        }
    }
    for (auto& entry : byBlock) hits.push_back(entry.second);
    return true;
}

int32_t IndexSegments::FindFile(const std::string& path, IndexedFile& file) {
    for (size_t s = segments_.size(); s-- > 0;) {
        IndexSegment& segment = segments_[s];
        if (segment.paths.empty() && !ReadPart(segment.info.paths, segment.paths)) return -2;
        for (uint32_t f = 0; f < segment.blockOf.size(); ++f) {
            if (segment.blockOf[f] < 0) continue;
            const IndexedFile entry = FileEntryAt(segment.files, f);
            if (entry.pathOffset >= segment.paths.size()) continue;
            if (segment.paths.compare(entry.pathOffset, path.size() + 1, path.c_str(), path.size() + 1) == 0) {
                file = entry;
                return segment.blockOf[f];
            }
        }
    }
    return -1;
}

bool IndexSegments::FindStoredFile(uint64_t fingerprint, IndexedFile& file) const {
    for (size_t s = segments_.size(); s-- > 0;) {
        const IndexSegment& segment = segments_[s];
        for (uint32_t f = 0; f < segment.info.FileCount(); ++f) {
            const IndexedFile entry = FileEntryAt(segment.files, f);
            if (entry.fingerprint != fingerprint) continue;
            // A newer segment naming the same offset holds what stands there now.
            for (size_t later = s + 1; later < segments_.size(); ++later) {
                for (uint32_t g = 0; g < segments_[later].info.FileCount(); ++g) {
                    if (FileEntryAt(segments_[later].files, g).blockOffset == entry.blockOffset) return false;
                }
            }
            file = entry;
            return true;
        }
    }
    return false;
}

bool IndexSegments::ReadAllParts() {
    for (IndexSegment& segment : segments_) {
        if (segment.blockTable.empty() && !ReadPart(segment.info.blockTable, segment.blockTable)) return false;
        if (segment.paths.empty() && !ReadPart(segment.info.paths, segment.paths)) return false;
    }
    return true;
}
