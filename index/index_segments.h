// The name index file as one call reads and writes it: its header, its catalog and its
// segments, the matching of their file entries with the database's blocks, the writing
// of a delta or of a whole new index, and the look-ups. Whether any of it is believed
// is not decided here but by NameIndex (name_index.h), the only user of what changes
// the file; a reader gets these segments from it, in step.
//
// What the look-ups rely on:
// - A file entry names its block by offset and used length. Blocks never move, and a
//   block that stays through the check of stored files (a kept block) is unchanged; so
//   an entry is live when its block is kept, with its used length, and no newer entry
//   names that offset. A deleted block's entry is dead whatever it said.
// - The files of the kept blocks, as the entries say, must be the files the check kept
//   (the same sum of fingerprints of path and stamp); otherwise someone wrote the
//   database without the index.
// - Blocks stored in the call, and any stored block no live entry names, are read and
//   indexed in a new segment (a delta), which is appended. When the deltas grow large,
//   the whole index is rebuilt.
// - Every part read is checked against its checksum; a look-up that finds one that does
//   not hold fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "index/index_file.h"
#include "index/index_format.h"
#include "index/name_blocks.h"
#include "index/segment_stream.h"
#include "store/block_file.h"
#include "win/file.h"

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

// The stored blocks of the database, by offset, with their numbers.
struct TableBlock {
    uint32_t offset;
    uint32_t used;
    int32_t number;
};
std::vector<TableBlock> StoredBlocks(const UCBlockFile& tagFile);

// What a call read of an index, kept for a later call of the process: its header and its
// segments with the parts read, and the file's version as the call left it. The parts
// are the file's while nobody has written it since (the same version) and its header
// names the same catalog: a catalog is written only after the segments it names, with
// one more generation, and a rebuild, which starts the generations again, names its
// segments by other places, lengths or checksums.
struct IndexReading {
    bool valid = false;
    win::FileVersion version;
    IndexHeader header;
    std::vector<IndexSegment> segments;
};

// Whether two headers name the same catalog, whatever state they say the index is in.
bool SameCatalog(const IndexHeader& a, const IndexHeader& b);

class IndexSegments {
public:
    explicit IndexSegments(std::string path) : path_(std::move(path)) {}
    IndexSegments(const IndexSegments&) = delete;
    IndexSegments& operator=(const IndexSegments&) = delete;

    // Reads the header, the catalog and the file tables of the index there is; true
    // when all of them are whole. The header read is kept even when the rest is not.
    // Where `kept` is valid and the header names its catalog, its segments are taken
    // instead of being read again (and `kept` is then no longer valid).
    bool Read(IndexReading* kept = nullptr);
    // Moves what was read into `reading`, valid where the file's version can be read;
    // this object then holds no segments.
    void Give(IndexReading& reading);
    const IndexHeader& Header() const { return header_; }
    // Writes the header with this state.
    bool WriteState(IndexState state);

    // Marks each entry live or dead against the stored blocks (and, after an update, the
    // kept ones); returns how many are live.
    size_t MarkLive(std::vector<TableBlock> table, const KeptBlocks* kept);
    // The stored blocks that no live entry names, in block-table order.
    std::vector<int32_t> UncoveredBlocks(const std::vector<TableBlock>& table) const;
    // Whether the live entries and the uncovered kept blocks hold the files the check kept.
    bool FilesMatch(UCBlockFile& tagFile, const KeptBlocks& kept, const std::vector<int32_t>& fresh) const;
    // Whether indexing `fresh` in a delta would make the deltas or the dead entries too many.
    bool NeedsRebuild(UCBlockFile& tagFile, const std::vector<int32_t>& fresh) const;
    // Indexes `fresh` in a new delta; the file is read again after it. False when a
    // write fails.
    bool AppendDelta(UCBlockFile& tagFile, const std::vector<int32_t>& fresh);
    // A stream that gathers a whole index from the blocks as they are stored.
    std::unique_ptr<SegmentStream> StartStream() const;
    // Makes the whole index anew from the stored blocks; read again after it. It takes
    // the segment of `stream`, when there is one, where it covers every stored block,
    // and otherwise reads the database.
    bool Rebuild(UCBlockFile& tagFile, const std::vector<TableBlock>& table, SegmentStream* stream = nullptr);

    // The blocks that hold tags named `label`, in block-table order. False when a part
    // cannot be read.
    bool FindName(const std::string& label, std::vector<IndexedHit>& hits);
    // The block of a stored file and its entry; -1 when the index names none, -2 when a
    // part cannot be read.
    int32_t FindFile(const std::string& path, IndexedFile& file);
    // Without the database's table of blocks: the live entry of the file with this
    // FileFingerprint of path and stamp, if the index has one. Its block is then the
    // file's block as the entry says, if a Used block of that used length stands at its
    // offset.
    bool FindStoredFile(uint64_t fingerprint, IndexedFile& file) const;

    // For a reader of the whole index: the segments, their parts read, and the open file.
    bool ReadAllParts();
    const std::vector<IndexSegment>& Segments() const { return segments_; }
    const IndexFile& File() const { return file_; }
    const std::string& Path() const { return path_; }

private:
    bool ReadFileTables();
    bool ReadPart(const IndexPart& part, std::string& bytes);
    bool TakeStream(const std::vector<TableBlock>& table, SegmentStream& stream);
    bool WriteSegment(UCBlockFile& tagFile, std::vector<int32_t> blocks, uint64_t offset,
                      std::vector<SegmentInfo> keep);
    bool Commit(std::vector<SegmentInfo> segments, uint64_t catalogOffset);
    bool FindInSegment(IndexSegment& segment, const std::string& label, std::vector<NameTag>& tags);
    bool ReadNameBlock(IndexSegment& segment, uint32_t index, std::string& block, BlockEntry& entry);

    const std::string path_;
    IndexFile file_;
    IndexHeader header_;
    std::vector<IndexSegment> segments_;
};
