// How the symbol set holds the name blocks of the index in memory: in pages of a few
// hundred kilobytes, each a block of the heap that the update's tables, freed before,
// can make room for. A page holds the names part of its blocks; their tags, read for
// the few names shown, stay in the index file, unless tags of files gone had to be
// taken out of the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "index/index_file.h"
#include "index/index_format.h"
#include "index/index_segments.h"

struct SymbolPage {
    std::string bytes;
    uint32_t firstBlock = 0;
    uint32_t blockCount = 0;
};

struct SymbolBlock {
    uint32_t offset;  // in its page
    uint32_t namesLength;
    uint32_t length;     // in its page
    uint32_t nameBytes;  // NameBytes of all its names together
    uint64_t tagsAt;     // where its tags part stands in the index file; 0: in the page
    uint32_t tagsLength;
    uint32_t checksum;  // of the block as the index holds it
};

struct SymbolSegment {
    size_t firstBlock = 0;  // the place of its first block among all the set's blocks
    std::vector<SymbolPage> pages;
    std::vector<SymbolBlock> blocks;       // holding live tags only
    std::vector<char> live;                // per file
    std::vector<char> inCurrentDirectory;  // per file
    std::vector<uint32_t> shown;           // per file: its place in the shown paths
};

// Lays the blocks of a stored segment out in pages, none of them read yet; false when a
// block lies outside the segment's name blocks.
bool LayOutPages(const IndexSegment& stored, const std::vector<BlockEntry>& entries, SymbolSegment& segment);

// Reads a page's blocks from the index file, one thread at a time (`reading`): checks
// each against its checksum, drops the tags of dead files (when `anyDead`), works out
// the names' bytes and keeps the names parts. False at damage.
bool PreparePage(const IndexFile& file, std::mutex& reading, SymbolSegment& segment,
                 const std::vector<BlockEntry>& entries, uint64_t blocksOffset, bool anyDead, SymbolPage& page);
