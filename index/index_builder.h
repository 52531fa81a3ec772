// Builds one segment of the name index from stored blocks of the tag database. The
// blocks' names and tags are gathered in runs of bounded size; when one run cannot
// hold them all, the runs wait in a scratch file and are merged in name order, so
// that memory does not grow with the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/block_file.h"
#include "index/index_file.h"
#include "index/index_format.h"

// How much a run may hold before it goes to the scratch file.
const size_t kRunBytes = 24u << 20;

struct SegmentBuild {
    const std::vector<int32_t>* blocks = nullptr;  // for BuildSegment: stored blocks, in the order their files get
    std::string scratchPath;                       // where runs wait when there are several
    size_t runBytes = kRunBytes;
};

// Gathers one segment from the bytes of stored blocks, given one after the other in the
// order their files get, and writes it. Whoever gives the same blocks in the same order
// gets the same bytes: the pass over a database and the update that stores the blocks.
class SegmentBuilder {
public:
    explicit SegmentBuilder(const SegmentBuild& build);
    ~SegmentBuilder();
    SegmentBuilder(const SegmentBuilder&) = delete;
    SegmentBuilder& operator=(const SegmentBuilder&) = delete;

    // Adds the block whose header stands at `offset`, of used length `used`, with its
    // payload (empty when it could not be read). False once a run could not go to the
    // scratch file; later blocks are then not added.
    bool Add(uint32_t offset, uint32_t used, std::string_view payload);
    // Writes the segment at `offset` of `index`; `info` then says where its parts are.
    // False when a write failed, now or in Add.
    bool Write(const IndexFile& index, uint64_t offset, SegmentInfo& info);

private:
    struct State;
    std::unique_ptr<State> state_;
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
