/*
 * Turns lines of source files into the text that a list shows. The places are grouped by file, so
 * that each file is loaded, its encoding detected and its line starts found once for all its
 * lines; each line then goes through ShownCodeLine. Results keep the positions of the requests,
 * and a line that cannot be had stays an empty string.
 */
#include "scan/code_lines.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "paths/path.h"
#include "scan/word_scan.h"
#include "win/file.h"

namespace {

// A file larger than this is no source anyone reads in an editor; its lines are not read.
const uint64_t kLargestCodeFile = uint64_t(256) << 20;

bool IsIndentation(char c) { return c == ' ' || c == '\t'; }

// Each line's start in `text`, the first at 0.
std::vector<size_t> LineStarts(const std::string& text) {
    // "a\nbc" gives 0 and 2; a text that ends in a line feed gets a last, empty line starting at
    // its size.
    std::vector<size_t> starts = {0};
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) starts.push_back(at + 1);
    return starts;
}

}  // namespace

std::string ShownCodeLine(std::string_view line, SourceEncoding encoding) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string text(line);
    std::string expanded;
    unsigned column = 0;
    bool indented = true;
    for (size_t i = 0; i < text.size();) {
        const SourceChar character = CharAt(encoding, text, i, text.size(), true);
        // At column 14 a TAB is 8 - 14 % 8 = 2 wide. The column counts the dropped indentation
        // too, or later TABs would reach other stops than in the editor.
        const unsigned width = text[i] == '\t' ? kTabStopColumns - column % kTabStopColumns : character.width;
        indented = indented && IsIndentation(text[i]);
        if (!indented) expanded += text[i] == '\t' ? std::string(width, ' ') : text.substr(i, character.length);
        column += width;
        i += character.length;
        // A UTF-8 character has at most four bytes, so this already holds more characters than the
        // cell takes.
        if (expanded.size() > kHitTextLength * 4) break;
    }
    if (encoding != SourceEncoding::CodePage) return DisplayText(expanded, kHitTextLength);
    // Cuts between characters: a double-byte one that would pass the limit is left out whole.
    size_t end = 0;
    while (end < expanded.size() && end + CharLengthAt(expanded, end) <= kHitTextLength) {
        end += CharLengthAt(expanded, end);
    }
    expanded.resize(end);
    return expanded;
}

std::vector<std::string> ReadCodeLines(const std::string& path, const std::vector<uint32_t>& lines) {
    std::vector<std::string> shown(lines.size());
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    std::string text;
    if (!::GetFileAttributesExA(LiteralPath(path).c_str(), GetFileExInfoStandard, &data) ||
        ((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow) > kLargestCodeFile ||
        !win::ReadWholeFile(LiteralPath(path), text)) {
        return shown;
    }
    const SourceEncoding encoding = DetectEncoding(text);
    const size_t mark = ByteOrderMarkLength(encoding);
    const std::vector<size_t> starts = LineStarts(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == 0 || lines[i] > starts.size()) continue;
        // Only the first line can start before the end of the byte order mark.
        const size_t start = std::max(starts[lines[i] - 1], mark);
        const size_t end = lines[i] < starts.size() ? starts[lines[i]] - 1 : text.size();
        if (start < end) shown[i] = ShownCodeLine(std::string_view(text).substr(start, end - start), encoding);
    }
    return shown;
}

std::vector<std::string> ReadCodeLines(const std::vector<CodePlace>& places) {
    std::map<std::string_view, std::vector<size_t>> byFile;  // the places of each file
    for (size_t i = 0; i < places.size(); ++i) byFile[places[i].file].push_back(i);
    std::vector<std::string> shown(places.size());
    for (const auto& [file, indices] : byFile) {
        std::vector<uint32_t> lines;
        for (const size_t i : indices) lines.push_back(places[i].line);
        // The texts come in the order of `indices`, so text k belongs to place indices[k],
        // repeated lines included.
        std::vector<std::string> texts = ReadCodeLines(std::string(file), lines);
        for (size_t k = 0; k < indices.size(); ++k) shown[indices[k]] = std::move(texts[k]);
    }
    return shown;
}
