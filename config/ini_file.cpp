#include "config/ini_file.h"

#include <windows.h>

#include "config/text_file.h"
#include "paths/path.h"

void ReadIniFile(const std::string& text, IniFile& ini) {
    ini = IniFile();
    SplitText(text, '\n', [&ini](std::string_view line) { ParseIniLine(line, ini); });
}

void ParseIniLine(std::string_view line, IniFile& ini) {
    std::string_view key;
    std::string_view rawValue;
    TrimSpace(line);
    if (!SplitKeyValue(line, key, rawValue)) return;
    std::string* member = key == "CONFIG_DIR" ? &ini.configDir : key == "TEMP_DIR" ? &ini.tempDir : nullptr;
    if (member == nullptr) return;
    std::string value(rawValue);
    UnquoteValue(value);
    *member = IsExistingDirectory(value) ? value : std::string();
}

void UnquoteValue(std::string& value) {
    if (value.empty() || value[0] != '"') return;
    value.erase(0, 1);
    bool escaped = false;
    size_t i = 0;
    // Whole characters: the second byte of a two-byte character may be 0x5C and must
    // not escape the closing quote.
    for (; i < value.size(); i += CharLengthAt(value, i)) {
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

bool IsExistingDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
