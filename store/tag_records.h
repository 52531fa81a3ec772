// The tag database: one block of a UCBlockFile per indexed source file. Payload of a
// block (32-bit little-endian integers; N, E, X = name pool, entry and extension pool sizes):
//
//   0            FindData, 288 bytes
//   288          nameCount   distinct names in the name pool
//   292          N
//   296          name pool   each distinct tag name once, NUL-terminated, in order of first use
//   296 + N      E
//   300 + N      E entries of sTagInfoSave, 16 bytes each, in ctags order
//   300 + N+16E  X
//   304 + N+16E  extension pool, built like the name pool
//
// The block's used length is exactly 304 + N + 16E + X. Both builds, 32-bit and 64-bit,
// read and write the same bytes: the records below have fixed layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/data_files.h"
#include "extract/tag_data.h"
#include "store/block_file.h"

const int kHashBuckets = 21;
const size_t kRecordPathSize = 260;

// Offsets inside a block's payload.
const uint32_t kNameCountOffset = 288;
const uint32_t kNamePoolLengthOffset = 292;
const uint32_t kNamePoolOffset = 296;

struct FindData {
    int32_t dirHash = 0;
    int32_t pathHash = 0;
    char path[kRecordPathSize] = {};
    uint8_t needsUpdate = 0;
    uint8_t reserved[3] = {};
    uint32_t sizeLow = 0;
    uint32_t sizeHigh = 0;
    uint32_t writeTimeLow = 0;
    uint32_t writeTimeHigh = 0;
};
static_assert(sizeof(FindData) == 288, "FindData is stored byte for byte");
static_assert(offsetof(FindData, pathHash) == 4 && offsetof(FindData, path) == 8 &&
                  offsetof(FindData, needsUpdate) == 268 && offsetof(FindData, sizeLow) == 272 &&
                  offsetof(FindData, sizeHigh) == 276 && offsetof(FindData, writeTimeLow) == 280 &&
                  offsetof(FindData, writeTimeHigh) == 284,
              "FindData layout");

struct sTagInfoSave {
    uint32_t nameOffset = 0;
    int32_t line = 0;
    char kind = 0;
    uint8_t reserved[3] = {};
    uint32_t extensionOffset = 0;
};
static_assert(sizeof(sTagInfoSave) == 16, "sTagInfoSave is stored byte for byte");
static_assert(offsetof(sTagInfoSave, line) == 4 && offsetof(sTagInfoSave, kind) == 8 &&
                  offsetof(sTagInfoSave, extensionOffset) == 12,
              "sTagInfoSave layout");

// The sum of the bytes as signed 8-bit values, signed remainder by 21: -20 .. 20.
int32_t HashPath(const std::string& text);

// Puts `path` into the record, NUL-padded; false (record unchanged) when it has 260 or
// more characters.
bool SetRecordPath(FindData& record, const std::string& path);
// The record's path up to its first NUL.
std::string RecordPath(const FindData& record);

// Whether a stored record is the current one for a file found on disk: the same path,
// size and write time.
bool IsCurrentBlock(const FindData& found, const FindData& stored);

// The record of a file that ctags did not read, stored with no tags: its write time is
// one that no file has (a FILETIME above 0x7FFFFFFFFFFFFFFF is invalid), so that no
// listing finds the block current and the next update runs the file again.
FindData NotReadRecord(FindData record);

// The payload of one file's block, built tag by tag: pools in order of first use,
// entries in the order added. Copies each distinct text once and nothing per tag.
class BlockBuilder {
public:
    void Add(std::string_view name, int32_t line, char kind, std::string_view extension);
    // Appends the block's payload, headed by `record`, to `payload`.
    void AppendPayload(const FindData& record, std::string& payload) const;

private:
    // Distinct texts, each stored once with its NUL, found again by an open hash table.
    class Pool {
    public:
        uint32_t Offset(std::string_view text);
        uint32_t Count() const { return count_; }
        const std::string& Bytes() const { return bytes_; }

    private:
        struct Slot {
            uint32_t offset = 0;
            uint32_t length = 0;
            uint32_t hash = 0;
            bool used = false;
        };
        void Grow();

        std::string bytes_;
        std::vector<Slot> slots_;
        uint32_t count_ = 0;
    };

    Pool names_;
    Pool extensions_;
    std::vector<sTagInfoSave> entries_;
};

// The payload of the block of a file's record and its tags, into `payload`.
void FileTagsPayload(const FindData& record, const TagList& tags, std::string& payload);

// Writes one committed block with the file's record and its tags. False when the block
// could not be stored whole (a full disk, say); nothing of it is then readable.
bool StoreFileTags(UCBlockFile& tagFile, const FindData& record, const TagList& tags);

// The same for a payload that BlockBuilder made; `stored`, when given, gets the block.
bool StoreBlockPayload(UCBlockFile& tagFile, std::string_view payload, int32_t* stored = nullptr);

// Readers of a stored block. Each fails when its range lies outside the block's used
// length, whatever counts the block holds. ReadFileRecord cuts `path` to 259 characters.
bool ReadFileRecord(UCBlockFile& tagFile, int32_t block, FindData& record);
bool ReadCount(UCBlockFile& tagFile, int32_t block, uint32_t offset, uint32_t& value);
bool ReadTagEntries(UCBlockFile& tagFile, int32_t block, uint32_t offset, uint32_t count,
                    std::vector<sTagInfoSave>& entries);
// Whether the block's counts and pools add up to its used length exactly: the name
// count within the name pool, the name pool, the entries and the extension pool one
// after the other.
bool BlockLayoutHolds(UCBlockFile& tagFile, int32_t block);

// What the search reads of every block: the file record, the name count, the name pool
// and the entry count, which for most blocks lie within the first kBlockHeadSize bytes.
const uint32_t kBlockHeadSize = 4096;

struct BlockNames {
    uint32_t nameCount = 0;
    std::string_view namePool;  // within the head it was read from
    uint32_t entryCount = 0;
    uint32_t entriesOffset = 0;
};

// The first kBlockHeadSize bytes of a block in one read, or all of a shorter block, and
// the file record from them (path cut to 259 characters). False unless the head holds
// the whole record.
bool ReadBlockHead(UCBlockFile& tagFile, int32_t block, std::string& head, FindData& record);
// The counts and the name pool from a head, which grows by the rest of the pool when
// the pool reaches past it. False when the counts or the pool lie outside the block's
// used length.
bool ReadBlockNames(UCBlockFile& tagFile, int32_t block, std::string& head, BlockNames& names);

// The extension pool that follows the entries of a block whose names were read.
bool ReadExtensionPool(UCBlockFile& tagFile, int32_t block, const BlockNames& names, std::string& pool);

// The same readers over a whole payload in memory, as StoreBlockPayload takes it or a
// block's used length holds it, with the same checks: a range that lies outside the
// payload fails. The names and pools point into `payload`.
bool PayloadRecord(std::string_view payload, FindData& record);
bool PayloadNames(std::string_view payload, BlockNames& names);
bool PayloadEntries(std::string_view payload, const BlockNames& names, std::vector<sTagInfoSave>& entries);
bool PayloadExtensionPool(std::string_view payload, const BlockNames& names, std::string_view& pool);

// Every tag of a stored block, in the order stored. False when the block cannot be read.
bool ReadBlockTags(UCBlockFile& tagFile, int32_t block, TagList& tags);

// The NUL-terminated text at `offset` of a pool, stopping at the pool's end; empty when
// the offset lies outside the pool.
std::string PoolText(const std::string& pool, uint32_t offset);
