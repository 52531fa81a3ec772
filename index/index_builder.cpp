#include "index/index_builder.h"

#include <algorithm>
#include <memory>
#include <queue>

#include "index/name_blocks.h"
#include "index/name_run.h"
#include "store/tag_records.h"

namespace {

// What each run in the merge reads from the scratch file at a time: a few runs' worth
// of buffers stay small beside a run itself.
const size_t kRunReadBytes = 256 * 1024;

// The first eight bytes, most significant first, so that the numbers order as the bytes.
uint64_t PrefixOf(std::string_view name) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) prefix = (prefix << 8) | (i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    return prefix;
}

// A counted name of a block at its first place in the pool, and its number in the run.
struct PoolName {
    uint32_t offset;
    uint32_t name;
};

// Calls handler(offset, name) for the names a search can find in a pool: the first
// `count` names, each at the start or after a NUL, the last one perhaps without its
// NUL. A name that would start where the pool ends is none: no search finds it.
template <typename Handler>
void ForEachCountedName(std::string_view pool, uint32_t count, Handler handler) {
    size_t at = 0;
    for (uint32_t i = 0; i < count && at < pool.size(); ++i) {
        size_t end = pool.find('\0', at);
        if (end == std::string_view::npos) end = pool.size();
        handler(static_cast<uint32_t>(at), pool.substr(at, end - at));
        at = end + 1;
    }
}

// Reads the payloads of stored blocks into a run, one buffer set for all of them.
class BlockReader {
public:
    // Adds the tags of the payload, as the segment's file `file`, to the run; returns how
    // many. A block a search would skip adds none.
    uint32_t Read(std::string_view payload, uint32_t file, NameRun& run) {
        FindData record;
        BlockNames names;
        std::string_view extensions;
        if (!PayloadRecord(payload, record) || !PayloadNames(payload, names) ||
            !PayloadEntries(payload, names, entries_) || !PayloadExtensionPool(payload, names, extensions)) {
            return 0;
        }
        names_.clear();
        ForEachCountedName(names.namePool, names.nameCount, [&](uint32_t offset, std::string_view name) {
            bool first = false;
            const uint32_t number = run.Intern(name, file, first);
            if (first) names_.push_back(PoolName{offset, number});
        });
        return AddEntries(file, run);
    }

private:
    uint32_t AddEntries(uint32_t file, NameRun& run) {
        uint32_t added = 0;
        size_t hint = 0;  // entries mostly name the pool in order
        for (const sTagInfoSave& entry : entries_) {
            const PoolName* name = FindName(entry.nameOffset, hint);
            if (name == nullptr) continue;
            run.AddTag(name->name, NameTag{file, entry.line, entry.kind});
            ++added;
        }
        return added;
    }

    const PoolName* FindName(uint32_t offset, size_t& hint) const {
        if (hint < names_.size() && names_[hint].offset == offset) return &names_[hint];
        if (hint + 1 < names_.size() && names_[hint + 1].offset == offset) return &names_[++hint];
        auto found = std::lower_bound(names_.begin(), names_.end(), offset,
                                      [](const PoolName& name, uint32_t at) { return name.offset < at; });
        if (found == names_.end() || found->offset != offset) return nullptr;
        hint = static_cast<size_t>(found - names_.begin());
        return &*found;
    }

    std::vector<sTagInfoSave> entries_;
    std::vector<PoolName> names_;  // by offset
};

// Writes name blocks one after the other and keeps their table.
class BlockWriter {
public:
    BlockWriter(const IndexFile& file, uint64_t offset) : out_(file, offset), start_(offset) {}

    bool Add(std::string_view name, const std::vector<NameTag>& tags) {
        encoder_.Add(name, tags.data(), tags.size());
        ++names_;
        tags_ += tags.size();
        return !encoder_.Full() || Seal();
    }
    // Writes the last block; `info` gets the name blocks' place and the counts.
    bool Finish(SegmentInfo& info) {
        if (!encoder_.Empty() && !Seal()) return false;
        info.blocks = IndexPart{start_, out_.Offset() - start_, 0};
        info.nameCount = names_;
        info.tagCount = tags_;
        return out_.Flush();
    }
    const std::string& Table() const { return table_; }
    uint64_t Offset() const { return out_.Offset(); }

private:
    bool Seal() {
        BlockEntry entry;
        entry.offset = static_cast<uint32_t>(out_.Offset() - start_);
        const std::string block = encoder_.Take(entry.namesLength);
        entry.length = static_cast<uint32_t>(block.size());
        entry.checksum = static_cast<uint32_t>(Checksum(block));
        AppendBlockEntry(table_, entry);
        return out_.Write(block);
    }

    NameBlockEncoder encoder_;
    SequentialWriter out_;
    const uint64_t start_;
    std::string table_;
    uint64_t names_ = 0;
    uint64_t tags_ = 0;
};

// A run in the scratch file: name blocks, each after its names length and length.
bool WriteRun(const NameRun& run, SequentialWriter& out) {
    NameBlockEncoder encoder;
    auto seal = [&] {
        uint32_t namesLength = 0;
        const std::string block = encoder.Take(namesLength);
        std::string lengths;
        AppendU32(lengths, namesLength);
        AppendU32(lengths, static_cast<uint32_t>(block.size()));
        return out.Write(lengths) && out.Write(block);
    };
    const bool written = run.ForEachName([&](std::string_view name, const std::vector<NameTag>& tags) {
        encoder.Add(name, tags.data(), tags.size());
        return !encoder.Full() || seal();
    });
    return written && (encoder.Empty() || seal()) && out.Flush();
}

// Reads a run back from the scratch file, name by name.
class RunCursor {
public:
    RunCursor(const IndexFile& scratch, uint64_t begin, uint64_t end) : in_(scratch, begin, end, kRunReadBytes) {}

    // False at the end of the run or at damage.
    bool Next() {
        while (!decoder_ || !decoder_->Next()) {
            if ((decoder_ && decoder_->Damaged()) || in_.AtEnd() || !LoadBlock()) return false;
        }
        prefix_ = PrefixOf(decoder_->Name());
        tags_.clear();
        return decoder_->ReadTags(tags_);
    }
    // Orders the cursors by their names, most of them at one compare of numbers.
    bool Before(const RunCursor& other) const {
        if (prefix_ != other.prefix_) return prefix_ < other.prefix_;
        return Name() < other.Name();
    }
    std::string_view Name() const { return decoder_->Name(); }
    const std::vector<NameTag>& Tags() const { return tags_; }

private:
    bool LoadBlock() {
        std::string lengths;
        if (!in_.Read(8, lengths) || !in_.Read(U32At(lengths, 4), block_)) return false;
        decoder_ = std::make_unique<NameBlockDecoder>(block_, U32At(lengths, 0));
        return true;
    }

    RangeReader in_;
    std::string block_;
    std::unique_ptr<NameBlockDecoder> decoder_;
    std::vector<NameTag> tags_;
    uint64_t prefix_ = 0;
};

// Merges the runs in name order; a name of several runs gets their tags in run order,
// which is file order.
bool MergeRuns(const IndexFile& scratch, const std::vector<uint64_t>& bounds, BlockWriter& writer) {
    std::vector<std::unique_ptr<RunCursor>> cursors;
    auto later = [&cursors](size_t a, size_t b) {
        if (cursors[b]->Before(*cursors[a])) return true;
        return !cursors[a]->Before(*cursors[b]) && a > b;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
    for (size_t run = 0; run + 1 < bounds.size(); ++run) {
        cursors.push_back(std::make_unique<RunCursor>(scratch, bounds[run], bounds[run + 1]));
        if (cursors.back()->Next()) heads.push(run);
    }
    std::string name;
    std::vector<NameTag> tags;
    while (!heads.empty()) {
        name.assign(cursors[heads.top()]->Name());
        tags.clear();
        while (!heads.empty() && cursors[heads.top()]->Name() == name) {
            const size_t run = heads.top();
            heads.pop();
            tags.insert(tags.end(), cursors[run]->Tags().begin(), cursors[run]->Tags().end());
            if (cursors[run]->Next()) heads.push(run);
        }
        if (!writer.Add(name, tags)) return false;
    }
    return true;
}

// The runs of a build: the one in memory, and those already in the scratch file.
class RunSet {
public:
    explicit RunSet(const SegmentBuild& build) : scratchPath_(build.scratchPath), runBytes_(build.runBytes) {}

    NameRun& Current() { return run_; }
    // Sends the run in memory to the scratch file when it is full.
    bool Spill(bool force) {
        if (run_.Empty() || (!force && run_.MemoryBytes() < runBytes_)) return true;
        if (!scratch_.IsOpen()) {
            if (!scratch_.OpenScratch(scratchPath_)) return false;
            bounds_.push_back(0);
        }
        SequentialWriter out(scratch_, bounds_.back());
        const bool written = WriteRun(run_, out);
        bounds_.push_back(out.Offset());
        run_.Clear();
        return written;
    }
    // Hands every name to the writer in order.
    bool Drain(BlockWriter& writer) {
        if (!scratch_.IsOpen()) {
            return run_.ForEachName([&](std::string_view name, const std::vector<NameTag>& tags) {
                return writer.Add(name, tags);
            });
        }
        return Spill(true) && MergeRuns(scratch_, bounds_, writer);
    }

private:
    const std::string scratchPath_;
    const size_t runBytes_;
    NameRun run_;
    IndexFile scratch_;
    std::vector<uint64_t> bounds_;  // where each run in the scratch file starts, and the end
};

bool WriteTables(const IndexFile& index, BlockWriter& writer, const std::string& files, const std::string& paths,
                 SegmentInfo& info) {
    uint64_t at = writer.Offset();
    info.blockTable = IndexPart{at, writer.Table().size(), Checksum(writer.Table())};
    at += writer.Table().size();
    info.files = IndexPart{at, files.size(), Checksum(files)};
    at += files.size();
    info.paths = IndexPart{at, paths.size(), Checksum(paths)};
    return index.WriteAt(info.blockTable.offset, writer.Table()) && index.WriteAt(info.files.offset, files) &&
           index.WriteAt(info.paths.offset, paths);
}

// The file entry of a block: where it stands, its used length and, when its payload
// holds a record, the record's path and stamp.
void DescribePayload(uint32_t offset, uint32_t used, std::string_view payload, IndexedFile& file, std::string& path) {
    FindData record;
    file = IndexedFile();
    file.blockOffset = offset;
    file.used = used;
    path.clear();
    if (!PayloadRecord(payload, record)) return;
    path = RecordPath(record);
    file.sizeLow = record.sizeLow;
    file.sizeHigh = record.sizeHigh;
    file.timeLow = record.writeTimeLow;
    file.timeHigh = record.writeTimeHigh;
    file.fingerprint = FileFingerprint(path, file.sizeLow, file.sizeHigh, file.timeLow, file.timeHigh);
}

}  // namespace

struct SegmentBuilder::State {
    explicit State(const SegmentBuild& build) : runs(build) {}

    RunSet runs;
    BlockReader reader;
    std::string files, paths;
    std::string path;  // one buffer for every block's path
    uint32_t count = 0;
    bool failed = false;
};

SegmentBuilder::SegmentBuilder(const SegmentBuild& build) : state_(std::make_unique<State>(build)) {}

SegmentBuilder::~SegmentBuilder() = default;

bool SegmentBuilder::Add(uint32_t offset, uint32_t used, std::string_view payload) {
    State& state = *state_;
    if (state.failed) return false;
    IndexedFile entry;
    DescribePayload(offset, used, payload, entry, state.path);
    entry.pathOffset = static_cast<uint32_t>(state.paths.size());
    state.paths += state.path;
    state.paths += '\0';
    entry.tagCount = state.reader.Read(payload, state.count++, state.runs.Current());
    AppendFileEntry(state.files, entry);
    state.failed = !state.runs.Spill(false);
    return !state.failed;
}

bool SegmentBuilder::Write(const IndexFile& index, uint64_t offset, SegmentInfo& info) {
    State& state = *state_;
    info = SegmentInfo();
    if (state.failed) return false;
    BlockWriter writer(index, offset);
    return state.runs.Drain(writer) && writer.Finish(info) && WriteTables(index, writer, state.files, state.paths, info);
}

bool DescribeBlock(UCBlockFile& tagFile, int32_t block, IndexedFile& file, std::string& path) {
    FindData record;
    const bool read = ReadFileRecord(tagFile, block, record);
    const std::string_view payload(reinterpret_cast<const char*>(&record), read ? sizeof record : 0);
    DescribePayload(tagFile.BlockOffset(block), tagFile.UsedLength(block), payload, file, path);
    return read;
}

bool BuildSegment(UCBlockFile& tagFile, const SegmentBuild& build, const IndexFile& index, uint64_t offset,
                  SegmentInfo& info) {
    SegmentBuilder builder(build);
    std::string payload;
    for (const int32_t block : *build.blocks) {
        const uint32_t used = tagFile.UsedLength(block);
        // A block that cannot be read is described by its place alone.
        if (!tagFile.ReadBlock(block, 0, payload, used)) payload.clear();
        if (!builder.Add(tagFile.BlockOffset(block), used, payload)) return false;
    }
    return builder.Write(index, offset, info);
}
