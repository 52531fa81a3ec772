// The body of one label search: bring the project's tags up to date, look the label
// up, release the progress dialog, let the user choose among several hits.
#pragma once

#include <string>

#include "config/cursor_pos.h"

class UCProgressDialog;
class UCSelectDialog;

// Returns 0 a definition chosen (out set, column 1), 1 no definition, 2 failure,
// cancel or no choice, 3 a dialog object missing.
int RunLabelSearch(UCProgressDialog* progress, UCSelectDialog* select, const std::string& settingsPath,
                   const std::string& fileName, const std::string& label, CursorPos& out);
