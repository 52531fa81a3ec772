// Every tag of a project as the symbol search offers it: the names of the name index
// read into memory once, then searched anew for each text typed, on several threads;
// the tags of the few names shown are read from the index file then.
//
// Rows come by the group of their name's match (equal, prefix, substring, word starts;
// see name_match.h), then shorter names first, then the tags in the current file's
// directory first, then by name (letter case folded, then as written), file and line.
// A search shows at most a given number of rows and counts every tag that matched.
//
// The pieces: how the name blocks are held in memory (symbol_pages.h), the pass over
// them for a text (name_scan.h), the threads they are spread over (symbol_threads.h),
// and the rows with their order (symbol_rows.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "index/index_file.h"
#include "index/index_segments.h"
#include "query/symbol_pages.h"
#include "query/symbol_rows.h"

// The rows one search shows at most.
const size_t kShownSymbols = 3000;

struct SymbolMatches {
    std::vector<SymbolRow> rows;  // best first, at most the limit
    uint64_t matched = 0;         // every tag whose name matches
    // Rows are missing: the tags of some names were no longer in the index as they were
    // when it was read (another call has made it anew since).
    bool incomplete = false;
};

// What the searches of one dialog keep from one text to the next: the names each text
// typed so far matched. A name that matches a text matches every text that this one
// begins with, so a text typed on is searched among the names of the last one only.
class MatchTrail {
public:
    void Clear() { steps_.clear(); }

private:
    friend class SymbolSet;
    // Starts the search of a text: the texts on the trail that it does not begin with go.
    // Returns the bits of the names to search (null: all), per block of the set.
    const uint64_t* Begin(std::string folded, size_t blockCount);
    // Where the search marks the names that match, per block.
    uint64_t* Marks() { return next_.names.data(); }
    // The search is over: its text ends the trail.
    void End();

    struct Step {
        std::string folded;           // the text, letter case folded
        std::vector<uint64_t> names;  // a bit for each name that matched
    };
    std::vector<Step> steps_;  // each text begins with the one before
    Step next_;
};

class SymbolSet {
public:
    // How a stored path is shown.
    using Spelling = std::function<std::string(const std::string& storedPath)>;

    // Reads every live tag of an index in step; `currentDirectory` is canonical, as the
    // stored paths are. False when the index cannot be read whole and sound.
    bool Load(IndexSegments& index, const Spelling& spelling, const std::string& currentDirectory);
    // With a trail, the search starts from the names of the longest text on it that
    // `text` begins with, and the trail then ends with `text`.
    SymbolMatches Match(const std::string& text, size_t limit = kShownSymbols, MatchTrail* trail = nullptr) const;
    uint64_t TagCount() const { return tagCount_; }

    // Whether the set was loaded when the files of the index that are live now were
    // (compare the index's catalog apart).
    bool SameLiveFiles(const IndexSegments& index) const;
    // Kept between calls, the set holds the index file open only while a call uses it.
    void CloseFile() { file_.Close(); }
    bool ReopenFile(const std::string& path) { return file_.OpenForReading(path); }

private:
    bool LoadSegment(const IndexSegment& stored, const Spelling& spelling, const std::string& currentDirectory);
    void AddFiles(const IndexSegment& stored, const Spelling& spelling, const std::string& currentDirectory,
                  SymbolSegment& segment);

    IndexFile file_;
    std::vector<SymbolSegment> segments_;
    size_t blockCount_ = 0;
    std::vector<std::string> files_;
    uint64_t tagCount_ = 0;
};
