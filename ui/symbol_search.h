// The body of one symbol search: bring the project's tags up to date, release the
// progress dialog, and let the user type a name and take one of the tags that match.
#pragma once

#include <string>

#include "history/cursor_pos.h"

struct CallDialogs;

// Done: a tag taken (out set, column 1); Failed: failure, cancel or no choice;
// Unusable: no dialogs.
ResultCode RunSymbolSearch(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                           const std::string& initialText, CursorPos& out);
