// The jump history of one project: positions, oldest first, and the index of where
// back and forward start. It lives in the data directory and is loaded, changed by
// one operation and saved again on every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/cursor_pos.h"

struct CursorHistoryData {
    std::vector<CursorPos> positions;
    uint32_t current = 0;  // equal to the number of positions: past the newest entry
};

class CursorHistory : public CursorHistoryData {};

// Fills the history from the file's text; entries whose file no longer exists are
// dropped, those before the current index taking it down with them, and the index is
// clamped to what is left.
void LoadCursorHistory(CursorHistory& history, const std::string& text);

// The file's text (with LF line ends).
std::string SaveCursorHistory(const CursorHistory& history);

// Runs one CursorOperation (any other number is Unusable) on the history of the
// input file's project. NothingThere: no earlier or later position. Failed: the
// history was not had within seconds from another window's call, or an operation
// that changed it could not save it; nothing changed then. `out` is set by back and
// forward only.
ResultCode RunCursorOperation(const std::string& settingsPath, int operation, const CursorPos& input,
                              CursorPos& out);
