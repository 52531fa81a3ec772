// The name index of one call, beside the tag database it describes. It is believed
// only while it is in step with the database, and what it says of a block only while
// that block is the one it was made from:
//
// - Before a call stores a block, the index's header says so (StoresPending); only the
//   call that then brings the index in step clears it. An index left pending (a killed
//   editor, a full disk), a missing, damaged or older one is rebuilt from the database.
// - A file entry names its block by offset and used length. Blocks never move, and a
//   block that stays through the check of stored files (a kept block) is unchanged; so
//   an entry is live when its block is kept, with its used length, and no newer entry
//   names that offset. A deleted block's entry is dead whatever it said.
// - The files of the kept blocks, as the entries say, must be the files the check kept
//   (the same sum of fingerprints of path and stamp); otherwise someone wrote the
//   database without the index, and it is rebuilt.
// - Blocks stored in the call, and any stored block no live entry names, are read and
//   indexed in a new segment (a delta), which is appended. When the deltas grow large,
//   the whole index is rebuilt.
// - A look-up reads each block the index names and checks it against its entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/block_file.h"
#include "index/index_file.h"
#include "index/index_format.h"
#include "index/name_blocks.h"
#include "index/segment_stream.h"

// The blocks that stay in the database after the check of stored files, and what the
// check kept them for.
struct KeptBlocks {
    std::vector<std::pair<uint32_t, uint32_t>> blocks;  // offset and used length, by offset
    bool filesKnown = false;
    uint64_t filesFingerprint = 0;  // the sum of FileFingerprint over the files kept
};

// The Used blocks of the database now, by offset.
KeptBlocks CaptureKeptBlocks(const UCBlockFile& tagFile);

// One segment as a call has read it: the file table always, the rest when needed.
struct IndexSegment {
    SegmentInfo info;
    std::string files;
    std::string blockTable;  // empty until read
    std::string paths;       // empty until read
    std::vector<int32_t> blockOf;  // per file: its block in the database, -1 unless live
};

// A stored block that holds tags of a name, and what the index says of it.
struct IndexedHit {
    int32_t block = -1;
    uint32_t tags = 0;  // how many of its tags have the name
    IndexedFile file;
    std::string path;
};

class NameIndex {
public:
    explicit NameIndex(std::string path) : path_(std::move(path)) {}
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    // Reads the header, the catalog and the file tables, if there is an index that can
    // be read. Nothing of it is believed until Follow or Attach.
    void Open();
    // Before a store reaches the database.
    void MarkStoresComing();

    // For a call whose check kept no block: the stream that gathers the index from the
    // blocks as they are stored, to be told of every store and handed to Follow.
    std::unique_ptr<SegmentStream> StartStream() const;
    // After the stores of a call: brings the index in step with the database, whose
    // blocks `kept` were kept by the check. With `mayRebuild` false, an index that would
    // have to be rebuilt is left as it is (pending). A rebuild takes the segment of
    // `stream` where it covers every stored block, and otherwise reads the database.
    // True when the index is in step.
    bool Follow(UCBlockFile& tagFile, const KeptBlocks& kept, bool mayRebuild = true,
                SegmentStream* stream = nullptr);
    // Without stores: whether the index, as it stands, names every stored block.
    bool Attach(UCBlockFile& tagFile);
    bool InStep() const { return inStep_; }
    // A look-up found the index wrong: the next call rebuilds it.
    void Distrust();

    // The blocks that hold tags named `label`, in block-table order. False when the
    // index is not in step or cannot be read.
    bool FindName(const std::string& label, std::vector<IndexedHit>& hits);
    // The block of a stored file and its entry; -1 when the index names none.
    int32_t FindFile(const std::string& path, IndexedFile& file);
    // Without the database's table of blocks: the live entry of the file with this
    // FileFingerprint of path and stamp, if the index, in step when it was written, has
    // one. Its block is then the file's block as the entry says, if a Used block of that
    // used length stands at its offset.
    bool FindStoredFile(uint64_t fingerprint, IndexedFile& file) const;

    // For a reader of the whole index: the segments, their parts read, and the open file.
    bool ReadAllParts();
    const std::vector<IndexSegment>& Segments() const { return segments_; }
    const IndexFile& File() const { return file_; }
    const std::string& Path() const { return path_; }

private:
    struct TableBlock {
        uint32_t offset;
        uint32_t used;
        int32_t number;
    };

    bool ReadFileTables();
    bool ReadPart(const IndexPart& part, std::string& bytes);
    std::vector<TableBlock> StoredBlocks(const UCBlockFile& tagFile) const;
    size_t MarkLive(std::vector<TableBlock> table, const KeptBlocks* kept);
    std::vector<int32_t> UncoveredBlocks(const std::vector<TableBlock>& table) const;
    bool FilesMatch(UCBlockFile& tagFile, const KeptBlocks& kept, const std::vector<int32_t>& fresh);
    bool NeedsRebuild(UCBlockFile& tagFile, const std::vector<int32_t>& fresh) const;
    bool AppendDelta(UCBlockFile& tagFile, const std::vector<int32_t>& fresh);
    bool Rebuild(UCBlockFile& tagFile, const std::vector<TableBlock>& table, SegmentStream* stream);
    bool TakeStream(UCBlockFile& tagFile, const std::vector<TableBlock>& table, SegmentStream& stream);
    bool WriteSegment(UCBlockFile& tagFile, std::vector<int32_t> blocks, uint64_t offset,
                      std::vector<SegmentInfo> keep);
    bool Commit(std::vector<SegmentInfo> segments, uint64_t catalogOffset);
    bool WriteState(IndexState state);
    bool FindInSegment(IndexSegment& segment, const std::string& label, std::vector<NameTag>& tags);
    bool ReadNameBlock(IndexSegment& segment, uint32_t index, std::string& block, BlockEntry& entry);

    const std::string path_;
    IndexFile file_;
    IndexHeader header_;
    bool readable_ = false;       // the header, catalog and file tables read and whole
    bool pendingAtOpen_ = false;  // left pending by an earlier call: nothing of it holds
    bool inStep_ = false;
    std::vector<IndexSegment> segments_;
};
