// The body of one label search: bring the project's tags up to date, look the label
// up, release the progress dialog, let the user choose among several hits.
#pragma once

#include <string>

#include "history/cursor_pos.h"

struct CallDialogs;

// Done: a definition chosen (out set, column 1); NothingThere: no definition; Failed:
// failure, cancel or no choice; Unusable: no dialogs.
ResultCode RunLabelSearch(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                          const std::string& label, CursorPos& out);
