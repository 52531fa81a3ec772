/*
 * Reads the settings file by matching each line's key against the table kSettings and storing the
 * value through the member pointer of that entry. The form in the entry decides how the value is
 * converted, so a new key of an existing form needs no code here. Lines without a known key change
 * nothing, and a repeated key takes its last value.
 */
#include "config/ini_file.h"

#include <windows.h>

#include "paths/path.h"
#include "text/text_file.h"

void ReadIniFile(const std::string& text, IniFile& ini) {
    ini = IniFile();
    SplitText(WithoutByteOrderMark(text), '\n', [&ini](std::string_view line) { ParseIniLine(line, ini); });
}

void ParseIniLine(std::string_view line, IniFile& ini) {
    std::string_view key;
    std::string_view rawValue;
    TrimSpace(line);
    if (!SplitKeyValue(line, key, rawValue)) return;
    const SettingDefinition* setting = FindSetting(key);
    if (setting == nullptr) return;
    std::string value(rawValue);
    UnquoteValue(value);
    switch (setting->form) {
        case SettingForm::Directory:
            // A directory that does not exist clears what an earlier line set; it does not fall
            // back to it.
            ini.*setting->directory = IsExistingDirectory(value) ? value : std::string();
            break;
        case SettingForm::Count:
            ini.*setting->count = ParseCount(value, setting->limit);
            break;
        case SettingForm::Switch:
            ini.*setting->on = value == "1";
            break;
    }
}

const SettingDefinition* FindSetting(std::string_view name) {
    for (const SettingDefinition& setting : kSettings) {
        if (name == setting.name) return &setting;
    }
    return nullptr;
}

const char* SettingName(SettingKey key) {
    for (const SettingDefinition& setting : kSettings) {
        if (setting.key == key) return setting.name;
    }
    return "";
}

void UnquoteValue(std::string& value) {
    if (value.empty() || value[0] != '"') return;
    value.erase(0, 1);
    bool escaped = false;
    size_t i = 0;
    // Whole characters: the second byte of a two-byte character may be 0x5C and must
    // not escape the closing quote.
    for (; i < value.size(); i += CharLengthAt(value, i)) {
        // For "a\"b" the backslash makes the loop pass over the second quote, the third ends the
        // value, and a\"b remains with its backslash.
        if (escaped) {
            escaped = false;
        } else if (value[i] == '"') {
            break;
        } else if (value[i] == '\\') {
            escaped = true;
        }
    }
    value.erase(i);
}

uint32_t ParseCount(const std::string& value, uint32_t limit) {
    if (value.empty()) return 0;
    uint32_t count = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 0;
        // Capped while it is read, so that no number of digits overflows.
        count = count * 10 + static_cast<uint32_t>(c - '0');
        // With a limit of 16, "999" runs 9, then 99 cut to 17, then 179 cut to 17, and returns 16.
        // Reading goes on after the cap, so "999x" still gives 0.
        if (count > limit) count = limit + 1;
    }
    return count > limit ? limit : count;
}

uint32_t DefaultCtagsJobs() {
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    if (system.dwNumberOfProcessors == 0) return 1;
    return system.dwNumberOfProcessors > kMaxCtagsJobs ? kMaxCtagsJobs : system.dwNumberOfProcessors;
}
