// One tag as ctags reports it: what the output parser produces and the tag records
// store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TagData {
    std::string name;
    std::string file;  // never filled: the records keep the path of the indexed file instead
    int32_t line = 0;
    char kind = 0;
    std::string extension;
};

using TagList = std::vector<TagData>;
