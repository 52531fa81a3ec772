// The text protocol between an editor macro and the exports: a request is one text of
// TAB-separated fields, a result is a code optionally followed by a position.
//
//   request  "C:\macros" TAB "1" TAB "c:\src\a.c" TAB "120" TAB "1"
//   result   "0" TAB "c:\src\a.c" TAB "120" TAB "1"      or just "1"
#pragma once

#include <string>
#include <vector>

#include "history/cursor_pos.h"

// Cuts a text at every separator. Each separator ends a field, which may be empty;
// the bytes after the last separator form a field only if there are any.
std::vector<std::string> SplitFields(const std::string& text, char separator);

// A numeric field as atol reads it: blanks skipped, optional sign, digits; 0 without.
long ReadNumberField(const std::string& field);

// The settings file path from request field 0: empty stays empty, otherwise the
// directory followed by "\quivern.ini".
std::string SettingsPathFromField(const std::string& directory);

// The result text: the code, and for code 0 the file, line and column.
std::string FormatResult(ResultCode code, const CursorPos& position);

// Gives the result file name back in the caller's spelling when one of the fields
// names the same file in canonical form.
void ApplyCallerName(std::string& fileName, std::vector<std::string>::const_iterator first,
                     std::vector<std::string>::const_iterator last);
