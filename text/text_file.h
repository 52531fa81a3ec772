// The mechanics that every text file of the system shares: reading and writing in the
// C run-time's text mode, cutting text into lines and fields, trimming, sectioned
// key/value lines and headed record files. Each format adds only a small line handler.
//
// Texts are ANSI byte strings; nothing here converts a character set. None of the
// separators and blanks below is a byte of 0x80 or above, so the cutting never splits
// a two-byte character.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// --- Files ---------------------------------------------------------------------------

// What a text-mode read of these file bytes delivers: every CR dropped wherever it
// stands, nothing from the first 0x1A on.
std::string ReadAllText(const std::string& bytes);

// The bytes a text-mode write of the text puts on disk: every LF becomes CR LF.
std::string ToDiskText(const std::string& text);

// The whole file in text mode; a missing or unreadable file reads as empty.
std::string ReadTextFile(const std::string& path);

// The UTF-8 byte order mark, which some editors put before the first line of a file
// saved as UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The text without a byte order mark at its start. The settings readers skip it, so
// that a file of ASCII lines means the same whether it was saved with one or not.
std::string_view WithoutByteOrderMark(std::string_view text);

// Replaces the file with the text in text mode; a file that already holds exactly
// these bytes is left alone. The old file stays whole when the write fails, and false
// is returned.
bool WriteTextFile(const std::string& path, const std::string& text);

// --- Lines and fields ----------------------------------------------------------------

// Calls handler(field) for each field of the text in order. Each separator ends a
// field, which may be empty; the bytes after the last separator form a field only if
// there are any. "A;B;" gives A, B; ";" gives one empty field.
template <typename FieldHandler>
void SplitText(std::string_view text, char separator, FieldHandler handler) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == separator) {
            handler(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size()) handler(text.substr(start));
}

// Whitespace is exactly space, TAB, LF, VT, FF and CR.
bool IsSpaceByte(char c);

// Removes whitespace at both ends.
void TrimSpace(std::string& text);
void TrimSpace(std::string_view& text);

// --- Sectioned and key/value lines ---------------------------------------------------

// A trimmed line that begins with "[" and ends with "]" (a lone "[" is not one).
bool IsSectionLine(std::string_view trimmedLine);

// Cuts a line at its first "=" into the trimmed key and the trimmed value; false for a
// line without "=". Further "=" bytes belong to the value.
bool SplitKeyValue(std::string_view line, std::string_view& key, std::string_view& value);

// Calls handler(item) for each trimmed, non-empty item of a ";"-separated list.
template <typename ItemHandler>
void SplitList(std::string_view value, ItemHandler handler) {
    SplitText(value, ';', [&handler](std::string_view item) {
        TrimSpace(item);
        if (!item.empty()) handler(item);
    });
}

// --- Headed record files -------------------------------------------------------------
//
//   #Unique Path Data            <- header: compared exactly, untrimmed
//   c:\src\<TAB>c:\src\          <- record 1
//   ..\lib\<TAB>c:\lib\          <- record 2

// Numbers each line of a headed file: 0 for every line up to and including the first
// line equal to the header, then 1, 2, 3 ... for the lines after it.
class HeadedLineCounter {
public:
    explicit HeadedLineCounter(std::string_view header) : header_(header) {}
    size_t Next(std::string_view line);

private:
    std::string_view header_;
    size_t count_ = 0;
};

// The TAB-separated fields of a record line, untrimmed.
std::vector<std::string_view> SplitRecord(std::string_view line);

// Field `index` of a record, or an empty text when the record has fewer fields.
std::string_view FieldAt(const std::vector<std::string_view>& fields, size_t index);

// Calls handler(fields) with the fields of every record line after the header.
template <typename RecordHandler>
void ForEachRecord(std::string_view text, std::string_view header, RecordHandler handler) {
    HeadedLineCounter lines(header);
    SplitText(text, '\n', [&](std::string_view line) {
        if (lines.Next(line) != 0) handler(SplitRecord(line));
    });
}

// Appends the fields separated by single TABs, then LF. A field must contain neither.
void AppendRecord(std::string& text, std::initializer_list<std::string_view> fields);
