// Every tag of a project as the symbol search offers it: the name index read whole into
// memory once, then searched anew for each text typed, on several threads.
//
// Rows come by the group of their name's match (equal, prefix, substring, word starts;
// see name_match.h), then shorter names first, then the tags in the current file's
// directory first, then by name (letter case folded, then as written), file and line.
// A search shows at most a given number of rows and counts every tag that matched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tagdb/name_index.h"

// The rows one search shows at most.
const size_t kShownSymbols = 3000;

struct SymbolRow {
    std::string name;
    const std::string* file;  // in the spelling shown; owned by the set
    int32_t line;
    char kind;
};

struct SymbolMatches {
    std::vector<SymbolRow> rows;  // best first, at most the limit
    uint64_t matched = 0;         // every tag whose name matches
};

class SymbolSet {
public:
    // How a stored path is shown.
    using Spelling = std::function<std::string(const std::string& storedPath)>;

    // Reads every live tag of an index in step; `currentDirectory` is canonical, as the
    // stored paths are. False when the index cannot be read whole and sound.
    bool Load(NameIndex& index, const Spelling& spelling, const std::string& currentDirectory);
    SymbolMatches Match(const std::string& text, size_t limit = kShownSymbols) const;
    uint64_t TagCount() const { return tagCount_; }

    // The name blocks are held in pages of a few hundred kilobytes, each a block of the
    // heap that the update's tables, freed before, can make room for.
    struct Page {
        std::string bytes;
        std::vector<uint32_t> nameBytes;  // per name of its blocks, in order: NameBytes
        uint32_t firstBlock = 0;
        uint32_t blockCount = 0;
    };
    struct Block {
        uint32_t offset;  // in its page
        uint32_t namesLength;
        uint32_t length;
        uint32_t firstName;  // the place of its first name's NameBytes in its page
    };
    struct Segment {
        std::vector<Page> pages;
        std::vector<Block> blocks;             // holding live tags only
        std::vector<char> live;                // per file
        std::vector<char> inCurrentDirectory;  // per file
        std::vector<uint32_t> shown;           // per file: its place in the shown paths
    };

private:
    bool LoadSegment(NameIndex& index, const IndexSegment& stored, const Spelling& spelling,
                     const std::string& currentDirectory);
    void AddFiles(const IndexSegment& stored, const Spelling& spelling, const std::string& currentDirectory,
                  Segment& segment);

    std::vector<Segment> segments_;
    std::vector<std::string> files_;
    uint64_t tagCount_ = 0;
};
