// A small record store in one binary file. All integers are 32-bit little-endian.
//
//   offset 0    the header text given to the constructor, no terminating NUL (length L)
//   offset L    blocks, back to back; each starts where the previous one ends
//   last        end marker: a block header with state EndMark, size 12, used 0;
//               the file is cut off right after it
//
// Block header, at the block's offset:
//   +0  state  Allocated 1, Used 2, Deleted 3, EndMark 4
//   +4  size   whole block including this header, at least 12
//   +8  used   payload bytes that hold data; used + 12 <= size
//   +12 payload, size - 12 bytes; bytes from `used` on are slack
//
// No index is stored: the block table is rebuilt on every open by walking the headers
// from offset L. The walk merges neighbouring free blocks, treats blocks left Allocated
// by an interrupted run as free, and cuts the file off at the first header that is
// invalid or reaches past the end of the file.
//
// Writes go to the file at once. Short reads are served from a read-ahead buffer that
// one read of the following bytes fills: the walks over all blocks read a few bytes of
// each, front to back. The file is open to no one else, and every write also goes into
// the buffer, so it never holds stale bytes.
#pragma once

#include <cstdint>
#include <queue>
#include <string>
#include <vector>

#include "win/file.h"
#include "win/handle.h"

class UCBlockFile {
public:
    enum State : int32_t { Allocated = 1, Used = 2, Deleted = 3, EndMark = 4 };

    struct Block {
        int32_t index = 0;
        uint32_t offset = 0;
        int32_t state = 0;
        uint32_t size = 0;
        uint32_t used = 0;
    };

    struct DelBlock {
        int32_t index = 0;
        uint32_t size = 0;
    };

    // Orders the free list so that its top is the largest free block.
    struct BlockSizeComp {
        bool operator()(const DelBlock& a, const DelBlock& b) const { return a.size < b.size; }
    };

    // The table of blocks a file was closed with, and the file's version then: an Open
    // of the file in that very version takes the table instead of walking the blocks.
    struct KeptTable {
        bool valid = false;
        win::FileVersion version;
        std::vector<Block> blocks;
        std::priority_queue<DelBlock, std::vector<DelBlock>, BlockSizeComp> freeBlocks;
        uint32_t endOffset = 0;
        uint32_t markerOffset = 0;
    };

    explicit UCBlockFile(const std::string& headerText);
    virtual ~UCBlockFile();
    UCBlockFile(const UCBlockFile&) = delete;
    UCBlockFile& operator=(const UCBlockFile&) = delete;

    // Opens or creates the file without sharing. A file that does not start with the
    // header text is reinitialised to an empty store. False only when it cannot be
    // opened; `error`, when given, then says why (ERROR_SHARING_VIOLATION: another
    // process holds it).
    // With `kept` valid, a file still in the version it names takes its table.
    bool Open(const std::string& path, DWORD* error = nullptr, const KeptTable* kept = nullptr);
    // Whether the last Open took a kept table.
    bool TookKeptTable() const { return tookKept; }
    // Opens the file for reading only, without sharing and without walking its blocks:
    // a block is known only once AdoptBlock has found it. Nothing is written, not even by
    // Close. False when the file cannot be opened (`error` as for Open) or does not begin
    // with the header text (ERROR_FILE_NOT_FOUND).
    bool OpenForReading(const std::string& path, DWORD* error = nullptr);
    // In a file opened for reading: the Used block whose header stands at `offset`, as a
    // walk would take it (valid, within the file); -1 when there is none.
    int32_t AdoptBlock(uint32_t offset);
    // Trims free space at the end, restores the end marker and closes. Always true.
    bool Close();
    // Closes as Close does, and keeps the table in `kept` when the file is in the same
    // version after the close as before it (nobody wrote it meanwhile, and the close
    // itself set no time); otherwise `kept` is not valid.
    void CloseKeeping(const std::string& path, KeptTable& kept);

    // A new block able to hold `length` bytes, in state Allocated; -1 on failure.
    int32_t AllocBlock(uint32_t length);
    bool WriteBlock(int32_t number, uint32_t offset, const void* data, uint32_t length);
    bool CommitBlock(int32_t number);
    bool ReadBlock(int32_t number, uint32_t offset, void* buffer, uint32_t length);
    // Reads into `buffer`, sized to `length`; the range is checked against the block
    // before any memory is taken, so a length read from a damaged file costs nothing.
    bool ReadBlock(int32_t number, uint32_t offset, std::string& buffer, uint32_t length);
    bool DeleteBlock(int32_t number);
    // The first Used block at table position `start` or later, or -1.
    int32_t NextBlock(int32_t start) const;
    // The used length of a Used block; 0 for any other number.
    uint32_t UsedLength(int32_t number) const;
    // Where a Used block's header stands in the file; 0 for any other number. Blocks never
    // move, so the offset names a block across loads, where its number does not.
    uint32_t BlockOffset(int32_t number) const;

    void ResetTable();
    bool LoadTable();
    int32_t BlockCount() const { return static_cast<int32_t>(blocks.size()); }
    int32_t FreeCount() const { return static_cast<int32_t>(freeBlocks.size()); }

private:
    // What Close does to the file before it lets go of it.
    void SettleEnd();
    bool Seek(uint32_t offset);
    bool WriteAt(uint32_t offset, const void* data, uint32_t length);
    bool ReadAt(uint32_t offset, void* data, uint32_t length);
    bool FillReadAhead(uint32_t offset);
    bool ReadAheadHolds(uint32_t offset, uint32_t length) const;
    void CopyIntoReadAhead(uint32_t offset, const void* data, uint32_t length);
    bool SetEnd();
    bool WriteHeader(const Block& block);
    bool ReadHeader(uint32_t offset, uint64_t fileSize, Block& block);
    bool WriteEndMark();
    bool CoverBlock(const Block& block);
    bool HeaderMatches();
    bool OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD* error);
    void DropLastBlock();
    bool MergeIntoFreeRun(const Block& block);
    void PushFree(const Block& block);
    int32_t AppendBlock(uint32_t length);
    bool SplitFreeBlock(int32_t number, uint32_t total);
    // Null when the number names no block.
    Block* Find(int32_t number);
    bool InRange(const Block& block, uint32_t offset, uint32_t length) const;

    win::FileHandle handle;
    std::string header;
    std::vector<Block> blocks;
    uint32_t endOffset = 0;
    uint32_t markerOffset = 0;
    std::priority_queue<DelBlock, std::vector<DelBlock>, BlockSizeComp> freeBlocks;
    std::string readAhead;  // the file's bytes from readAheadOffset on
    uint32_t readAheadOffset = 0;
    bool readOnly = false;
    bool tookKept = false;
};
