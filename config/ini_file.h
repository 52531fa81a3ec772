// The settings file "quivern.ini": where the project configuration files are and where
// the data files go. The library only reads it.
//
//   CONFIG_DIR = "C:\work\quivern\config"
//   TEMP_DIR = D:\quivern-data\      <- unquoted, so it may end with a backslash
//
// Key and value are cut at the first "=" and trimmed; a quoted value ends before the
// next unescaped quote. Any other line is inert.
#pragma once

#include <string>
#include <string_view>

struct IniFile {
    std::string configDir;  // the last CONFIG_DIR value, or empty
    std::string tempDir;    // the last TEMP_DIR value, or empty
};

// Empties both members, then applies every line of the text.
void ReadIniFile(const std::string& text, IniFile& ini);

// One line: a known key takes the value when it names an existing directory, and
// becomes empty otherwise, so that a later line overrides an earlier one either way.
void ParseIniLine(std::string_view line, IniFile& ini);

// A value that begins with a quote loses it and ends before the next quote that no
// backslash escapes (the backslash and the escaped character stay); without a closing
// quote it runs to the end. Any other value is left as it is.
void UnquoteValue(std::string& value);

bool IsExistingDirectory(const std::string& path);
