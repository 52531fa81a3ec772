// What spares a reference search most of its reads: for every source file, a Bloom
// filter of the words it holds, stored beside the tag database and trusted while the
// file's size and write time stay those it was made from, as the tags are. Under Wine
// opening a file costs far more than reading it, so a search for a label opens only
// the files whose filter may hold it: a word a file holds is always "maybe", and at
// most about one file in a hundred that does not hold it is read for nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scan/source_text.h"

// The hash every filter is made of; the same for a word however it was found.
uint64_t HashWord(std::string_view word);

// A file's words as it comes in pieces, walked as WholeWordFinder walks characters:
// every maximal run of ASCII letters, digits and underscores, with a character of
// more than one byte always between runs.
class WordCollector {
public:
    // `encoding`: the one the finder walks the file in.
    explicit WordCollector(SourceEncoding encoding) : encoding_(encoding) {}
    // Takes piece[0, end): whole characters only, as WholeWordFinder::Scan takes them.
    void Feed(const std::string& piece, size_t end, bool last);
    // False once the file held too many different words for a filter worth keeping.
    bool Usable() const { return usable_; }
    // The hashes of the different words, each once.
    std::vector<uint64_t> TakeWords();

private:
    void EndRun();
    void Compact();

    const SourceEncoding encoding_;
    std::vector<uint64_t> words_;
    uint64_t hash_ = 0;
    bool inRun_ = false;
    bool usable_ = true;
};

// The bits of one filter: its own, or those of the bytes of a filter file, which are
// read where they are (tens of megabytes for a large tree) and must outlive it.
class WordFilter {
public:
    WordFilter() = default;
    explicit WordFilter(const std::vector<uint64_t>& wordHashes);
    // `byteCount`: a power of two, at least 8; bit i is bit i % 8 of byte i / 8.
    static WordFilter Viewing(const unsigned char* bits, size_t byteCount);
    WordFilter(WordFilter&&) = default;
    WordFilter& operator=(WordFilter&&) = default;
    WordFilter(const WordFilter&) = delete;
    WordFilter& operator=(const WordFilter&) = delete;

    bool MayHold(uint64_t wordHash) const;
    const unsigned char* Bytes() const { return bits_; }
    size_t ByteCount() const { return byteCount_; }

private:
    std::vector<uint64_t> own_;  // moving a vector keeps its bytes where they are
    const unsigned char* bits_ = nullptr;
    size_t byteCount_ = 0;  // none: holds nothing
};

// What a filter was made from: the file as the tag update last saw it.
struct FileStamp {
    uint32_t sizeLow = 0, sizeHigh = 0, writeTimeLow = 0, writeTimeHigh = 0;
    bool operator==(const FileStamp& other) const {
        return sizeLow == other.sizeLow && sizeHigh == other.sizeHigh && writeTimeLow == other.writeTimeLow &&
               writeTimeHigh == other.writeTimeHigh;
    }
};

// The filters of one project's files, read from and written to its ".ref" file. A
// file that is missing or damaged is an empty set: it only costs reads.
class WordFilterSet {
public:
    // Keeps the bytes: the filters read from them stay in them.
    void Read(std::string bytes);
    // The filter made from the file as stamped, or null. Marks it kept for Write.
    const WordFilter* Find(const std::string& file, const FileStamp& stamp);
    void Put(const std::string& file, const FileStamp& stamp, WordFilter filter);
    // Whether Write would give other bytes than were read: a filter put, or one not
    // found since the read.
    bool Changed() const;
    // The header and the format, then every filter found or put since the read.
    std::string Write() const;

private:
    struct Entry {
        FileStamp stamp;
        WordFilter filter;
        bool kept = false;
    };
    std::string bytes_;                // as read
    std::deque<std::string> putPaths_;  // the paths of the filters put, where they stay
    std::unordered_map<std::string_view, Entry> entries_;  // the paths in bytes_ or putPaths_
    bool changed_ = false;
};
