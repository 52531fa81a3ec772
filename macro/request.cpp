/*
 * Turns a request text into fields and values for the workers, and an operation's outcome back
 * into a result text.
 */
#include "macro/request.h"

#include <cstdlib>

#include "paths/path.h"
#include "text/text_file.h"

std::vector<std::string> SplitFields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    SplitText(text, separator, [&fields](std::string_view field) { fields.emplace_back(field); });
    return fields;
}

// Text without digits cannot be told from a real 0: an operation field of "x" reads as 0, which is
// Record.
long ReadNumberField(const std::string& field) {
    return std::atol(field.c_str());
}

std::string SettingsPathFromField(const std::string& directory) {
    if (directory.empty()) return std::string();
    return directory + "\\quivern.ini";
}

std::string FormatResult(ResultCode code, const CursorPos& position) {
    std::string text = std::to_string(static_cast<int>(code));
    if (code == ResultCode::Done) {
        text += '\t' + position.file + '\t' + std::to_string(position.line) + '\t' +
                std::to_string(position.column);
    }
    return text;
}

// Names are compared in canonical form, but the first matching field is handed back as the caller
// spelled it. Without a match, or when fileName itself does not resolve, fileName stays as it is.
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
