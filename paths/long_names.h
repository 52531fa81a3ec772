// The canonical form of many paths at once, as NormalizePath gives each. A project
// names thousands of directories that share their parents, and GetLongPathNameA looks
// up every component of every path: under Wine about 1.4 ms a directory of the kernel,
// 7 s in all on eight threads. Here each directory is looked up once, with
// FindEntryName, after its parent: the long name of a path is its parent's long name and
// the entry's own name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// canonical[i] = NormalizePath of inputs[i] where resolved[i] is 1; 0 where the path
// does not exist. A path that is no plain drive path (IsPlainDrivePath) goes through
// NormalizePath itself. Up to `threads` more threads look up the directories of one
// depth at a time.
void NormalizePaths(const std::vector<std::string>& inputs, size_t threads, std::vector<std::string>& canonical,
                    std::vector<char>& resolved);
