// The symbol search's inner loop: one pass over a run of name blocks in memory, which
// counts the tags of every rank that match a text and keeps the names that may be
// shown. A rank is the group of a name's match (name_match.h) and its length; a pass
// reads the names part of a block only, and never allocates per name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "index/name_match.h"
#include "index/index_format.h"
#include "query/symbol_pages.h"

// Ranks count name lengths up to this; longer names share the last.
const size_t kLengthBuckets = 256;
const size_t kGroups = 4;
const size_t kKeys = kGroups * kLengthBuckets;

size_t KeyOf(MatchGroup group, size_t length);

// The smallest rank whose tags, with those of all better ranks, fill the limit: no tag
// of a worse rank can be shown. kKeys when they do not fill it.
size_t Threshold(const std::array<uint64_t, kKeys>& counts, size_t limit);

// A name that may be shown: its rank, and where it stands. The name itself is read
// again for the few that are shown.
struct Candidate {
    uint32_t block;
    uint16_t key;
    uint8_t position;  // in its block
};
static_assert(kNamesPerBlock <= 64 && kKeys <= 65536, "a candidate's fields hold a place and a rank, a word a block's names");

// What one thread found in a run of name blocks of one segment: the tags of every
// rank, and the names of the ranks that may still be shown.
struct ChunkResult {
    std::array<uint64_t, kKeys> counts{};
    std::vector<Candidate> candidates;
    bool overflowed = false;  // too many to keep: the names are gathered again
};

// Reads the names part of a block without its tags: the search's inner loop. One
// scanner serves a thread for many blocks: under a heap that takes a lock, threads that
// allocate for every block wait for each other.
class NameScanner {
public:
    void Start(std::string_view names) {
        at_ = reinterpret_cast<const uint8_t*>(names.data());
        end_ = at_ + names.size();
        length_ = 0;
    }
    bool Next() {
        uint64_t shared = 0, suffix = 0;
        if (at_ == end_ || !Varint(shared) || shared > length_ || !Varint(suffix) ||
            suffix > static_cast<size_t>(end_ - at_)) {
            return false;
        }
        const size_t length = static_cast<size_t>(shared + suffix);
        if (length + kShortCopy > name_.size()) name_.resize(2 * (length + kShortCopy));
        // Most suffixes are short: a copy of a fixed size is a few instructions, where a
        // copy of any size is a call.
        if (suffix <= kShortCopy && static_cast<size_t>(end_ - at_) >= kShortCopy) {
            std::memcpy(&name_[shared], at_, kShortCopy);
        } else {
            std::memcpy(&name_[shared], at_, static_cast<size_t>(suffix));
        }
        length_ = length;
        at_ += suffix;
        if (length >= startBytes_.size()) startBytes_.resize(2 * length + 1, 0);
        StartNameBytes(Name(), static_cast<size_t>(shared), startBytes_.data());
        return Varint(tags_);
    }
    std::string_view Name() const { return std::string_view(name_.data(), length_); }
    uint32_t Bytes() const { return startBytes_[length_]; }  // NameBytes of the name
    uint64_t Tags() const { return tags_; }

private:
    static const size_t kShortCopy = 16;

    // Most values take one byte.
    bool Varint(uint64_t& value) {
        if (at_ < end_ && *at_ < 0x80) {
            value = *at_++;
            return true;
        }
        const std::string_view rest(reinterpret_cast<const char*>(at_), static_cast<size_t>(end_ - at_));
        size_t used = 0;
        if (!ReadVarint(rest, used, value)) return false;
        at_ += used;
        return true;
    }

    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
    std::string name_ = std::string(256, '\0');  // the current name is its first length_ bytes
    // NameBytes of its starts: a name shares a start with the one before, whose bytes
    // are then known.
    std::vector<uint32_t> startBytes_ = std::vector<uint32_t>(257, 0);
    size_t length_ = 0;
    uint64_t tags_ = 0;
};

// The pages a thread takes at a time.
struct Chunk {
    const SymbolSegment* segment;
    size_t firstPage;
    size_t lastPage;
};

// Per block of the set, a bit for each of its names: those to search (null: all), and
// where the pass that counts marks those that match (null: nowhere).
struct NameBits {
    const uint64_t* searched;
    uint64_t* matched;
};

// One pass over a run of name blocks: every rank is counted, and the names of the ranks
// up to `threshold` (kKeys: all that the run's own counts do not rule out) are kept.
void ScanChunk(const Chunk& chunk, const std::string& text, size_t limit, size_t threshold, NameBits bits,
               ChunkResult& result);
