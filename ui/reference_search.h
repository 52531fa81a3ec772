// The body of one reference search: every whole-word use of a label in the project's
// source files, offered in the select dialog with the kinds of those that are
// definitions.
#pragma once

#include <string>

#include "history/cursor_pos.h"

class UCProgressDialog;
class UCSelectDialog;

// Done: an occurrence chosen, or the only one (out set, its column); NothingThere: the
// label occurs nowhere; Failed: failure, cancel or no choice; Unusable: a dialog
// object missing.
ResultCode RunReferenceSearch(UCProgressDialog* progress, UCSelectDialog* select, const std::string& settingsPath,
                              const std::string& fileName, const std::string& label, CursorPos& out);
