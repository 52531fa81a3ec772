// How a search (the listing of the tree, the tag update, the lookups and the scan for
// uses) reports its progress, learns of a cancel, and ends, without knowing who shows
// it. A true return from the step means the user asked to stop.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "extract/ctags.h"

// The phases of one search, in the order they run; the numbers are what the progress
// display shows a title for.
enum class UpdatePhase : int {
    FileSearch = 1,   // list the project's source files
    Check = 2,        // compare the stored files with the listing
    Analysis = 3,     // run ctags on new and changed files
    LabelSearch = 4,  // look the label up in the stored tags
};

// How a search that brings the tags up to date ended, for the flow to branch on. Below
// the flow nothing is shown: the flow alone tells the user ("ctags.exe error" when ctags
// could not be started).
enum class SearchEnd {
    Done,             // ran to its end (the list may be empty)
    Cancelled,        // the user cancelled
    CtagsNotStarted,  // ctags could not be started
    CtagsRefused,     // the ctags found is not Universal Ctags, which the settings ask for
    Failed,           // the database could not be opened or a block not stored, say
};

// How an update that met this outcome of a ctags run ends: a file that ctags did not
// read is stored to be run again, and the update goes on (Done); a run that never
// ended was stopped (Cancelled).
SearchEnd SearchEndOf(CtagsOutcome outcome);

using ProgressStep = std::function<bool(UpdatePhase phase, int percent, const std::string& text)>;

// The share of `done` in `total` as the progress shows it: a whole percent, rounded down.
inline int Percent(size_t done, size_t total) { return static_cast<int>(done * 100ull / total); }
