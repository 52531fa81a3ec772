// The rows of a symbol search: the candidates that the scan kept, made into rows with
// their tags (read from the index file where the page does not hold them), and the
// order of the rows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_file.h"
#include "index/name_blocks.h"
#include "query/name_scan.h"

struct SymbolRow {
    std::string name;
    const std::string* file;  // in the spelling shown; owned by the set
    int32_t line;
    char kind;
};

// A row with what orders it.
struct RankedRow {
    size_t key;
    size_t length;
    bool elsewhere;  // not in the current file's directory
    std::string folded;
    SymbolRow row;
};

// Better ranks first, then shorter names, the current file's directory, the name with
// letter case folded and as written, the file and the line.
bool Better(const RankedRow& a, const RankedRow& b);

// Makes the rows of the candidates that may be shown.
class RowMaker {
public:
    RowMaker(const IndexFile& file, const std::vector<std::string>& files) : file_(file), files_(files) {}

    // The candidates of one chunk up to the threshold rank. A chunk's candidates stand
    // in block order, and those of one block in name order, so each block is read once.
    void AddRows(const Chunk& chunk, const std::vector<Candidate>& candidates, size_t threshold,
                 std::vector<RankedRow>& ranked);
    // Some block could not be read as the set read it: its rows are missing.
    bool Incomplete() const { return incomplete_; }

private:
    bool ReadBlock(const SymbolPage& page, const SymbolBlock& entry, std::string_view& bytes);
    void AddBlockRows(const SymbolSegment& segment, std::string_view bytes, uint32_t namesLength,
                      const std::vector<Candidate>& candidates, size_t threshold, size_t& next,
                      std::vector<RankedRow>& ranked);

    const IndexFile& file_;
    const std::vector<std::string>& files_;
    std::string tags_;
    std::string whole_;
    std::vector<NameTag> tagList_;
    bool incomplete_ = false;
};
