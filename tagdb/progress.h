// How the tag update and lookup report progress and learn of a cancel, without
// knowing who shows it: phase 1 file search, 2 check of stored files, 3 analysis
// with ctags, 4 label search. A true return means the user asked to stop.
#pragma once

#include <functional>
#include <string>

using ProgressStep = std::function<bool(int phase, int percent, const std::string& text)>;
