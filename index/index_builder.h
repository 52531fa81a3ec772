// Builds one segment of the name index from stored blocks of the tag database. The
// blocks' names and tags are gathered in runs of bounded size; when one run cannot
// hold them all, the runs wait in a scratch file and are merged in name order, so
// that memory does not grow with the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/block_file.h"
#include "index/index_file.h"
#include "index/index_format.h"

// How much a run may hold before it goes to the scratch file.
const size_t kRunBytes = 24u << 20;

struct SegmentBuild {
    const std::vector<int32_t>* blocks;  // stored blocks, in the order their files get
    std::string scratchPath;             // where runs wait when there are several
    size_t runBytes = kRunBytes;
};

// Appends the segment of the blocks to the index at `offset`; `info` then says where
// its parts are. A block is indexed with exactly the tags a walk over the database
// finds in it: those whose name is one of the block's counted names, at its first
// place in the name pool. False when a write fails.
bool BuildSegment(UCBlockFile& tagFile, const SegmentBuild& build, const IndexFile& index, uint64_t offset,
                  SegmentInfo& info);

// The stored file of a block as the index describes it (no path offset, no tags yet),
// and its path; false when its record cannot be read.
bool DescribeBlock(UCBlockFile& tagFile, int32_t block, IndexedFile& file, std::string& path);
