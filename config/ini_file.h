// The settings file "quivern.ini": where the project configuration files are, where
// the data files go, and how many ctags children may run at once. The library only
// reads it.
//
//   CONFIG_DIR = "C:\work\quivern\config"
//   TEMP_DIR = D:\quivern-data\      <- unquoted, so it may end with a backslash
//   CTAGS_JOBS = 4
//   CTAGS_BATCH = 128
//   RANKED_LIST = 1
//
// Key and value are cut at the first "=" and trimmed; a quoted value ends before the
// next unescaped quote. Any other line is inert.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// More children than this only crowd the disk and the host's process table.
const uint32_t kMaxCtagsJobs = 16;
// Files one ctags run covers when the settings say nothing; more per run makes a cancel
// and the progress display slower to respond.
const uint32_t kDefaultCtagsBatch = 128;
const uint32_t kMaxCtagsBatch = 256;

struct IniFile {
    std::string configDir;  // the last CONFIG_DIR value, or empty
    std::string tempDir;    // the last TEMP_DIR value, or empty
    uint32_t ctagsJobs = 0;   // the last CTAGS_JOBS value, at most kMaxCtagsJobs; 0: the default
    uint32_t ctagsBatch = 0;  // the last CTAGS_BATCH value, at most kMaxCtagsBatch; 0: the default
    // The last RANKED_LIST value is 1: the label search's list has the nearest
    // definitions first and the line of code of each.
    bool rankedList = false;
};

// Empties the members, then applies every line of the text.
void ReadIniFile(const std::string& text, IniFile& ini);

// One line: a directory key takes the value when it names an existing directory, and
// becomes empty otherwise, so that a later line overrides an earlier one either way.
// CTAGS_JOBS and CTAGS_BATCH take a decimal number the same way: anything else gives
// the default. RANKED_LIST is on for 1 and off for anything else.
void ParseIniLine(std::string_view line, IniFile& ini);

// A value that begins with a quote loses it and ends before the next quote that no
// backslash escapes (the backslash and the escaped character stay); without a closing
// quote it runs to the end. Any other value is left as it is.
void UnquoteValue(std::string& value);

// Digits only, capped at `limit`; 0 for an empty text or one with any other byte.
uint32_t ParseCount(const std::string& value, uint32_t limit);

// The number of logical processors, at least 1 and at most kMaxCtagsJobs.
uint32_t DefaultCtagsJobs();
