// The body of one reference search: every whole-word use of a label in the project's
// source files, offered in the select dialog with the kinds of those that are
// definitions.
#pragma once

#include <string>

#include "history/cursor_pos.h"

struct CallDialogs;

// Done: an occurrence chosen, or the only one (out set, its column); NothingThere: the
// label occurs nowhere; Failed: failure, cancel or no choice; Unusable: no dialogs.
ResultCode RunReferenceSearch(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                              const std::string& label, CursorPos& out);
