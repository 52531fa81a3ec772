// The settings file "quivern.ini": where the project configuration files are, where
// the data files go, and how many ctags children may run at once. The library only
// reads it.
//
//   CONFIG_DIR = "C:\work\quivern\config"
//   TEMP_DIR = D:\quivern-data\      <- unquoted, so it may end with a backslash
//   CTAGS_JOBS = 4
//   CTAGS_BATCH = 128
//   CTAGS_UNIVERSAL_ONLY = 1        <- refuse a ctags that is not Universal Ctags
//   KEEP_STATE = 1                  <- keep each project's state between calls
//   WATCH_CHANGES = 0               <- with it, list every directory on every call
//   RANKED_LIST = 1                 <- several definitions nearest first, with their code
//
// Key and value are cut at the first "=" and trimmed; a quoted value ends before the
// next unescaped quote. Any other line is inert.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "watch/change_watcher.h"

// More children than this only crowd the disk and the host's process table.
const uint32_t kMaxCtagsJobs = 16;
// Files one ctags run covers when the settings say nothing; more per run makes a cancel
// and the progress display slower to respond.
const uint32_t kDefaultCtagsBatch = 128;
const uint32_t kMaxCtagsBatch = 256;
// The size of the buffer a change watch collects into: at most what the watch takes;
// less only for tests of the overflow.
const uint32_t kMaxWatchBuffer = kWatchBufferSize;

struct IniFile {
    std::string configDir;  // the last CONFIG_DIR value, or empty
    std::string dataDir;    // the last TEMP_DIR value, or empty
    uint32_t ctagsJobs = 0;   // the last CTAGS_JOBS value, at most kMaxCtagsJobs; 0: the default
    uint32_t ctagsBatch = 0;  // the last CTAGS_BATCH value, at most kMaxCtagsBatch; 0: the default
    // The last CTAGS_UNIVERSAL_ONLY value is 1: a ctags whose --version does not begin
    // with "Universal Ctags" indexes nothing. Off by default, as the tags of any ctags
    // that writes the extended format were always taken.
    bool ctagsUniversalOnly = false;
    bool keepState = false;     // KEEP_STATE = 1: what a call finds is kept for the next one
    bool watchChanges = true;   // not WATCH_CHANGES = 1: no change watch, every directory listed on each call
    uint32_t watchBuffer = 0;   // the last WATCH_BUFFER value, at most kMaxWatchBuffer; 0: the most
    // The last RANKED_LIST value is 1: the label search's list has the nearest
    // definitions first and the line of code of each.
    bool rankedList = false;
};

// The keys of the settings file.
enum class SettingKey {
    ConfigDir,
    DataDir,
    CtagsJobs,
    CtagsBatch,
    CtagsUniversalOnly,
    KeepState,
    WatchChanges,
    WatchBuffer,
    RankedList
};

// How a key's value is taken: a directory when it names one that exists (otherwise
// empty), a decimal number up to a limit (otherwise 0, the default), or a switch that is
// on for "1" and off for anything else.
enum class SettingForm { Directory, Count, Switch };

// One key: its name as the file writes it (letter case counts), the form of its value,
// and the member of IniFile that takes it (the one of its form).
struct SettingDefinition {
    SettingKey key;
    const char* name;
    SettingForm form;
    std::string IniFile::*directory;
    uint32_t IniFile::*count;
    uint32_t limit;  // of a count
    bool IniFile::*on;
};

// Every key of the settings file; a new key is one line here and a member of IniFile.
inline constexpr SettingDefinition kSettings[] = {
    {SettingKey::ConfigDir, "CONFIG_DIR", SettingForm::Directory, &IniFile::configDir, nullptr, 0, nullptr},
    {SettingKey::DataDir, "TEMP_DIR", SettingForm::Directory, &IniFile::dataDir, nullptr, 0, nullptr},
    {SettingKey::CtagsJobs, "CTAGS_JOBS", SettingForm::Count, nullptr, &IniFile::ctagsJobs, kMaxCtagsJobs, nullptr},
    {SettingKey::CtagsBatch, "CTAGS_BATCH", SettingForm::Count, nullptr, &IniFile::ctagsBatch, kMaxCtagsBatch, nullptr},
    {SettingKey::CtagsUniversalOnly, "CTAGS_UNIVERSAL_ONLY", SettingForm::Switch, nullptr, nullptr, 0,
     &IniFile::ctagsUniversalOnly},
    {SettingKey::KeepState, "KEEP_STATE", SettingForm::Switch, nullptr, nullptr, 0, &IniFile::keepState},
    {SettingKey::WatchChanges, "WATCH_CHANGES", SettingForm::Switch, nullptr, nullptr, 0, &IniFile::watchChanges},
    {SettingKey::WatchBuffer, "WATCH_BUFFER", SettingForm::Count, nullptr, &IniFile::watchBuffer, kMaxWatchBuffer,
     nullptr},
    {SettingKey::RankedList, "RANKED_LIST", SettingForm::Switch, nullptr, nullptr, 0, &IniFile::rankedList},
};

// The key written `name`, or null for a line of no key.
const SettingDefinition* FindSetting(std::string_view name);
// The key's name as the file writes it.
const char* SettingName(SettingKey key);

// Empties the members, then applies every line of the text (after a UTF-8 byte order mark).
void ReadIniFile(const std::string& text, IniFile& ini);

// One line: its key's member takes the value in the key's form, so that a later line
// overrides an earlier one either way.
void ParseIniLine(std::string_view line, IniFile& ini);

// A value that begins with a quote loses it and ends before the next quote that no
// backslash escapes (the backslash and the escaped character stay); without a closing
// quote it runs to the end. Any other value is left as it is.
void UnquoteValue(std::string& value);

// Digits only, capped at `limit`; 0 for an empty text or one with any other byte.
uint32_t ParseCount(const std::string& value, uint32_t limit);

// The number of logical processors, at least 1 and at most kMaxCtagsJobs.
uint32_t DefaultCtagsJobs();
