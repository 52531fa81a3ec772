#include "macro/request.h"

#include <cstdlib>

#include "paths/path.h"

std::vector<std::string> SplitFields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == separator) {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size()) fields.push_back(text.substr(start));
    return fields;
}

long ReadNumberField(const std::string& field) {
    return std::atol(field.c_str());
}

std::string SettingsPathFromField(const std::string& directory) {
    if (directory.empty()) return std::string();
    return directory + "\\quivern.ini";
}

std::string FormatResult(int code, const CursorPos& position) {
    std::string text = std::to_string(code);
    if (code == 0) {
        text += '\t' + position.file + '\t' + std::to_string(position.line) + '\t' +
                std::to_string(position.column);
    }
    return text;
}

void ApplyCallerName(std::string& fileName, std::vector<std::string>::const_iterator first,
                     std::vector<std::string>::const_iterator last) {
    std::string canonical;
    if (!NormalizePath(canonical, fileName)) return;
    for (auto field = first; field != last; ++field) {
        std::string candidate;
        if (!NormalizePath(candidate, *field)) continue;
        if (candidate == canonical) {
            fileName = *field;
            return;
        }
    }
}
