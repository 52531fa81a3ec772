/*
 * Turns files into line-oriented text and back, and cuts lines into trimmed values or
 * TAB-separated fields. Reading goes from raw bytes through ReadAllText; writing goes through
 * ToDiskText, and the file is replaced only if its bytes differ. The cutting functions hand out
 * views into the caller's text, so that text must outlive them. HeadedLineCounter alone keeps
 * state between calls and must see the lines in file order.
 */
#include "text/text_file.h"

#include "win/file.h"

namespace {

const char kEndOfFile = '\x1a';

}  // namespace

std::string ReadAllText(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        if (c == kEndOfFile) break;
        if (c != '\r') text += c;
    }
    return text;
}

std::string ToDiskText(const std::string& text) {
    std::string bytes;
    // Room for one added CR per 16 bytes; shorter lines only make the string grow again.
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // A CR already in the text is kept, so "a\r\n" becomes "a\r\r\n": pass text with bare LFs.
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

std::string ReadTextFile(const std::string& path) {
    std::string bytes;
    if (!win::ReadWholeFile(path, bytes)) return std::string();
    return ReadAllText(bytes);
}

std::string_view WithoutByteOrderMark(std::string_view text) {
    return text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark ? text.substr(kUtf8ByteOrderMark.size())
                                                                           : text;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    const std::string bytes = ToDiskText(text);
    // Most writes put back what the call read. A large project's path table is read
    // quickly, but replacing it costs more than the rest of the configuration.
    std::string current;
    // Compares disk bytes, not text: a file with the same lines but bare LFs is still rewritten.
    if (win::ReadWholeFile(path, current) && current == bytes) return true;
    return win::ReplaceFileContent(path, bytes);
}

bool IsSpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void TrimSpace(std::string_view& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpaceByte(text[begin])) ++begin;
    while (end > begin && IsSpaceByte(text[end - 1])) --end;
    // For blank text begin has reached the size, where substr still gives an empty view.
    text = text.substr(begin, end - begin);
}

void TrimSpace(std::string& text) {
    std::string_view view(text);
    TrimSpace(view);
    // The view points into text itself, so the result is built as a separate string before the
    // assignment.
    text = std::string(view);
}

bool IsSectionLine(std::string_view trimmedLine) {
    return trimmedLine.size() >= 2 && trimmedLine.front() == '[' && trimmedLine.back() == ']';
}

bool SplitKeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    key = line.substr(0, equals);
    value = line.substr(equals + 1);
    TrimSpace(key);
    TrimSpace(value);
    return true;
}

size_t HeadedLineCounter::Next(std::string_view line) {
    if (count_ == 0) {
        if (line == header_) count_ = 1;
        return 0;
    }
    // Returns the number before raising it: the line after the header gets 1. A repeated header
    // line counts as a record.
    return count_++;
}

std::vector<std::string_view> SplitRecord(std::string_view line) {
    std::vector<std::string_view> fields;
    SplitText(line, '\t', [&fields](std::string_view field) { fields.push_back(field); });
    return fields;
}

std::string_view FieldAt(const std::vector<std::string_view>& fields, size_t index) {
    return index < fields.size() ? fields[index] : std::string_view();
}

void AppendRecord(std::string& text, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) text += '\t';
        text += field;
        first = false;
    }
    text += '\n';
}
