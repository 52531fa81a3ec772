// The name index of a project's tag database: NAME.idx beside NAME.tag ("idx_file"
// beside "tag_file"). It lists every tag name with the blocks, lines and kinds of its
// tags, and every stored file with its block, so that a look-up reads a few kilobytes
// where a walk reads every block. Integers are little-endian; a varint is LEB128
// (7 bits a byte, the low ones first).
//
//   header, 64 bytes at offset 0
//     0   "#Name Index (binary)\n" (21 bytes), 3 zero bytes
//     24  version              u32
//     28  state                u32   0 in step with the database; 1 a store may have
//                                    reached the database since, so nothing is believed
//     32  catalog offset       u64
//     40  catalog length       u32
//     44  generation           u32   one more with every catalog written
//     48  catalog checksum     u64
//     56  header checksum      u64   of bytes 0-55
//   segments, each written whole before the catalog that names it; a segment indexes
//   a set of stored files, which its tags name by their place in its file table:
//     name blocks   up to kNamesPerBlock names each, ascending byte order. Names part:
//                   per name a varint of the bytes it shares with the name before it
//                   in the block (0 for the first), a varint suffix length, the suffix
//                   and a varint tag count. Tags part, name by name: per tag a varint
//                   of its file minus the file of the tag before it (tags stand in file
//                   order, in ctags order within a file), a varint line, the kind byte
//     block table   per name block: u32 offset, u32 names length, u32 whole length,
//                   u32 checksum (low half of Checksum over the block)
//     file table    per file: u32 block offset, u32 used length, u32 size low and high,
//                   u32 write time low and high, u32 path offset, u32 tag count,
//                   u64 fingerprint (FileFingerprint of path and stamp): 40 bytes
//     paths         each file's stored path, NUL-terminated
//   catalog: u32 segment count, then per segment the places, lengths and checksums of
//   its parts and its counts (SegmentInfo)
//
// The tag database's bytes stay as they are: a file entry names its block by the
// offset, which never changes, and the used length, and the index is trusted only
// while the blocks it describes are the stored ones (see NameIndex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/data_files.h"

const uint32_t kNameIndexVersion = 1;
const size_t kIndexHeaderSize = 64;
const uint32_t kNamesPerBlock = 64;
const size_t kFileEntrySize = 40;
const size_t kBlockEntrySize = 16;

enum class IndexState : uint32_t { InStep = 0, StoresPending = 1 };

// A 64-bit checksum of bytes: fast enough to run over every byte that a call reads.
uint64_t Checksum(std::string_view bytes, uint64_t seed = 0);

// What identifies a stored file's block content for the index: its path and stamp.
uint64_t FileFingerprint(std::string_view path, uint32_t sizeLow, uint32_t sizeHigh, uint32_t timeLow,
                         uint32_t timeHigh);

void AppendVarint(std::string& out, uint64_t value);
// Reads a varint at `at`, moving it on; false (at unchanged) past the end or when the
// value does not fit in 64 bits.
bool ReadVarint(std::string_view bytes, size_t& at, uint64_t& value);

void AppendU32(std::string& out, uint32_t value);
void AppendU64(std::string& out, uint64_t value);
uint32_t U32At(std::string_view bytes, size_t at);
uint64_t U64At(std::string_view bytes, size_t at);

struct IndexHeader {
    uint32_t version = kNameIndexVersion;
    IndexState state = IndexState::InStep;
    uint64_t catalogOffset = 0;
    uint32_t catalogLength = 0;
    uint32_t generation = 0;
    uint64_t catalogChecksum = 0;
};

std::string WriteHeader(const IndexHeader& header);
// False for anything but a whole header of this version whose checksum holds.
bool ParseHeader(std::string_view bytes, IndexHeader& header);

// One part of a segment: where it stands in the index file, how long it is and, for the
// parts that are always read whole, its checksum.
struct IndexPart {
    uint64_t offset = 0;
    uint64_t length = 0;
    uint64_t checksum = 0;
};

struct SegmentInfo {
    IndexPart blocks;      // the name blocks
    IndexPart blockTable;  // kBlockEntrySize bytes a name block
    IndexPart files;       // kFileEntrySize bytes a file
    IndexPart paths;
    uint64_t nameCount = 0;
    uint64_t tagCount = 0;

    uint32_t BlockCount() const { return static_cast<uint32_t>(blockTable.length / kBlockEntrySize); }
    uint32_t FileCount() const { return static_cast<uint32_t>(files.length / kFileEntrySize); }
};

std::string WriteCatalog(const std::vector<SegmentInfo>& segments);
// False when the text is not a whole catalog, or names a part outside `fileSize`.
bool ParseCatalog(std::string_view bytes, uint64_t fileSize, std::vector<SegmentInfo>& segments);

// One stored file of a segment, as its file table holds it.
struct IndexedFile {
    uint32_t blockOffset = 0;
    uint32_t used = 0;
    uint32_t sizeLow = 0;
    uint32_t sizeHigh = 0;
    uint32_t timeLow = 0;
    uint32_t timeHigh = 0;
    uint32_t pathOffset = 0;
    uint32_t tagCount = 0;
    uint64_t fingerprint = 0;
};

void AppendFileEntry(std::string& out, const IndexedFile& file);
IndexedFile FileEntryAt(std::string_view table, size_t index);

// One name block as the block table holds it; offsets from the start of the segment's
// name blocks.
struct BlockEntry {
    uint32_t offset = 0;
    uint32_t namesLength = 0;
    uint32_t length = 0;
    uint32_t checksum = 0;
};

void AppendBlockEntry(std::string& out, const BlockEntry& entry);
BlockEntry BlockEntryAt(std::string_view table, size_t index);
