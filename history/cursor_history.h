// The jump history of one project: positions, oldest first, and the index of where
// back and forward start. It lives in the data directory and is loaded, changed by
// one operation and saved again on every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/cursor_pos.h"

struct CursorHistoryData {
    std::vector<CursorPos> positions;
    uint32_t current = 0;  // equal to the number of positions: past the newest entry
};

class CursorHistory : public CursorHistoryData {};

// tempDir + projectName + ".csr", or tempDir + "csr_file" outside any project.
std::string CursorHistoryFileName(const std::string& tempDir, const std::string& projectName);

// Fills the history from the file's text; entries whose file no longer exists are
// dropped and the current index is clamped to what is left.
void LoadCursorHistory(CursorHistory& history, const std::string& text);

// The file's text (with LF line ends).
std::string SaveCursorHistory(const CursorHistory& history);

// Operations 0 record, 1 push, 2 back, 3 forward. Returns 0 done, 1 no earlier or
// later position, 3 unknown operation; `out` is set by back and forward only.
int RunCursorOperation(const std::string& settingsPath, int operation, const CursorPos& input, CursorPos& out);
