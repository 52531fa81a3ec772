// The body of one outline of a file: bring its tags up to date, release the progress
// dialog, and let the user choose one of them.
#pragma once

#include <string>

#include "history/cursor_pos.h"

struct CallDialogs;

// Shows every tag of `fileName`, by line, in the select dialog: the first column holds
// the tag's name (the dialog's title names the file), then its line, kind and extension.
// Done: a tag chosen, or the only one (out set, column 1); NothingThere: the file has no
// tags; Failed: failure or no choice; Unusable: no dialogs.
ResultCode RunFileOutline(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                          CursorPos& out);
