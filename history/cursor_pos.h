// What the operations of both exports hand back: a result code and, for code 0, a
// position in a source file. The cursor history stores such positions.
#pragma once

#include <cstdint>
#include <string>

struct CursorPos {
    std::string file;
    uint32_t line = 0;
    uint32_t column = 0;
};

// The operation field of a CursorInfo request.
enum class CursorOperation : int { Record = 0, Push = 1, Back = 2, Forward = 3 };

// The first field of every result text.
enum class ResultCode : int {
    Done = 0,        // the position follows
    NothingThere = 1,  // no earlier or later position, no definition
    Failed = 2,      // too few fields, failure, cancel or no choice
    Unusable = 3,    // unreadable request, not a window, unknown operation
};
