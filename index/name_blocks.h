// The name blocks of the name index (the layout is in index_format.h): names in
// ascending byte order, front coded within a block, each followed by its tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One tag as the index keeps it: the file of its segment that holds it, and what its
// stored entry says.
struct NameTag {
    uint32_t file = 0;
    int32_t line = 0;
    char kind = 0;
};

// Turns names, given in ascending byte order with their tags in file order, into name
// blocks of at most kNamesPerBlock names.
class NameBlockEncoder {
public:
    void Add(std::string_view name, const NameTag* tags, size_t count);
    bool Full() const;
    bool Empty() const { return count_ == 0; }
    // The block's bytes (names part, then tags part) and the length of its names part;
    // the encoder then starts the next block.
    std::string Take(uint32_t& namesLength);
    // The same into `block`, keeping the encoder's buffers for the next block: for a
    // thread that encodes many blocks, under a heap that takes a lock.
    void TakeInto(std::string& block, uint32_t& namesLength);

private:
    std::string names_;
    std::string tags_;
    std::string previous_;
    uint32_t count_ = 0;
};

// Reads one name block name by name. The tags of a name are read only when asked for.
class NameBlockDecoder {
public:
    NameBlockDecoder() = default;
    NameBlockDecoder(std::string_view block, uint32_t namesLength) { Start(block, namesLength); }
    // Starts on another block, keeping the buffer of names.
    void Start(std::string_view block, uint32_t namesLength);

    // Moves to the next name; false after the last one, or at damage (then Damaged()).
    bool Next();
    std::string_view Name() const { return name_; }
    uint64_t TagCount() const { return tagCount_; }
    // Appends the current name's tags; false at damage.
    bool ReadTags(std::vector<NameTag>& tags);
    bool Damaged() const { return damaged_; }

private:
    bool SkipPendingTags();
    bool ReadTag(uint32_t& file, NameTag& tag);

    std::string_view names_;
    std::string_view tags_;
    size_t namesAt_ = 0;
    size_t tagsAt_ = 0;
    std::string name_;
    uint64_t tagCount_ = 0;
    uint64_t pendingTags_ = 0;  // of names passed without their tags being read
    bool tagsRead_ = true;
    bool damaged_ = false;
};

// Appends the name's tags in the stored form.
void AppendTags(std::string& out, const NameTag* tags, size_t count);
