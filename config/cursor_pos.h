// One position in a source file: what both exports return and what the cursor
// history stores.
#pragma once

#include <cstdint>
#include <string>

struct CursorPos {
    std::string file;
    uint32_t line = 0;
    uint32_t column = 0;
};
