// The body of one caller search: the functions that use a label, offered in the select
// dialog with their files and the lines of their first uses.
#pragma once

#include <string>

#include "history/cursor_pos.h"

struct CallDialogs;

// Done: a caller chosen, or the only one (out set to its first use, with its column);
// NothingThere: no function uses the label; Failed: failure, cancel or no choice;
// Unusable: no dialogs.
ResultCode RunCallerSearch(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                           const std::string& label, CursorPos& out);
