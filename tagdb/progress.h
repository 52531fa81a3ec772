// How the tag update and lookup report progress and learn of a cancel, without knowing
// who shows it. A true return means the user asked to stop.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The phases of one search, in the order they run; the numbers are what the progress
// display shows a title for.
enum class UpdatePhase : int {
    FileSearch = 1,   // list the project's source files
    Check = 2,        // compare the stored files with the listing
    Analysis = 3,     // run ctags on new and changed files
    LabelSearch = 4,  // look the label up in the stored tags
};

using ProgressStep = std::function<bool(UpdatePhase phase, int percent, const std::string& text)>;

// The share of `done` in `total` as the progress shows it: a whole percent, rounded down.
inline int Percent(size_t done, size_t total) { return static_cast<int>(done * 100ull / total); }
