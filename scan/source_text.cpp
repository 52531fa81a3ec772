#include "scan/source_text.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "paths/path.h"

namespace {

const unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
const size_t kMarkLength = sizeof kByteOrderMark;

// The length of the UTF-8 character that begins at bytes[0]: 1 to 4; 0 when the
// `available` bytes are the start of one, cut short; -1 when they begin none. Valid as
// RFC 3629 says: no overlong form, no surrogate, nothing above U+10FFFF.
int Utf8Length(const unsigned char* bytes, size_t available) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (lead < 0xC2 || lead > 0xF4) return -1;
    if (lead < 0xE0) {
        length = 2;
    } else if (lead < 0xF0) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    for (int k = 1; k < length; ++k) {
        if (static_cast<size_t>(k) >= available) return 0;
        if (bytes[k] < low || bytes[k] > high) return -1;
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

// U+FF61 to U+FF9F, the half-width katakana and their signs: EF BD A1 to EF BE 9F.
bool IsHalfWidthForm(const unsigned char* bytes) {
    return bytes[0] == 0xEF && ((bytes[1] == 0xBD && bytes[2] >= 0xA1) || (bytes[1] == 0xBE && bytes[2] <= 0x9F));
}

const unsigned char* SkipAscii(const unsigned char* bytes, const unsigned char* end) {
    for (; end - bytes >= 8; bytes += 8) {
        uint64_t eight = 0;
        std::memcpy(&eight, bytes, sizeof eight);
        if ((eight & 0x8080808080808080ull) != 0) break;
    }
    while (bytes < end && *bytes < 0x80) ++bytes;
    return bytes;
}

// One character of a UTF-8 text in the ANSI code page, or "?" when it has none. No best
// fit: a near character (the backslash for the yen sign) would show what is not there.
std::string AnsiCharacter(const std::string& text, size_t i, size_t length) {
    wchar_t wide[2];
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + i, static_cast<int>(length),
                                            wide, 2);
    char ansi[8];
    BOOL usedDefault = FALSE;
    const int bytes = units <= 0 ? 0
                                 : ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, units, ansi, sizeof ansi,
                                                         nullptr, &usedDefault);
    if (bytes <= 0 || usedDefault) return "?";
    return std::string(ansi, static_cast<size_t>(bytes));
}

}  // namespace

size_t ByteOrderMarkLength(SourceEncoding encoding) {
    return encoding == SourceEncoding::Utf8WithMark ? kMarkLength : 0;
}

void EncodingDetector::Feed(const char* data, size_t count) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* const end = bytes + count;
    NoteMark(bytes, end);
    if (!pending_.empty()) bytes = FinishPending(bytes, end);
    while (!invalid_ && (bytes = SkipAscii(bytes, end)) < end) {
        nonAscii_ = true;
        const int length = Utf8Length(bytes, static_cast<size_t>(end - bytes));
        if (length < 0) {
            invalid_ = true;
        } else if (length == 0) {
            pending_.assign(bytes, end);
            return;
        } else {
            bytes += length;
        }
    }
}

void EncodingDetector::NoteMark(const unsigned char* bytes, const unsigned char* end) {
    const size_t wanted = std::min<size_t>(kMarkLength - start_.size(), static_cast<size_t>(end - bytes));
    start_.append(bytes, bytes + wanted);
    marked_ = start_.size() == kMarkLength && std::memcmp(start_.data(), kByteOrderMark, kMarkLength) == 0;
}

// Adds the bytes that complete the character the last bytes fed began; returns where
// the rest begins (`end` while the character is still cut short).
const unsigned char* EncodingDetector::FinishPending(const unsigned char* bytes, const unsigned char* end) {
    while (bytes < end) {
        pending_ += static_cast<char>(*bytes++);
        const int length = Utf8Length(reinterpret_cast<const unsigned char*>(pending_.data()), pending_.size());
        if (length == 0) continue;
        invalid_ = length < 0;
        pending_.clear();
        break;
    }
    return bytes;
}

SourceEncoding EncodingDetector::Result() const {
    if (marked_) return SourceEncoding::Utf8WithMark;
    if (invalid_ || !pending_.empty() || !nonAscii_) return SourceEncoding::CodePage;
    return SourceEncoding::Utf8;
}

SourceEncoding DetectEncoding(std::string_view text) {
    EncodingDetector detector;
    detector.Feed(text.data(), text.size());
    return detector.Result();
}

SourceChar MultiByteCharAt(SourceEncoding encoding, const std::string& text, size_t i, size_t end, bool last) {
    if (encoding == SourceEncoding::CodePage) {
        if (i + 1 == end && !last) return {0, 0, false};
        size_t length = std::min(CharLengthAt(text, i), end - i);
        if (length == 2 && text[i + 1] == '\n') length = 1;
        return {length, static_cast<unsigned>(length), false};
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data()) + i;
    const int length = Utf8Length(bytes, end - i);
    if (length == 0 && !last) return {0, 0, false};
    if (length <= 0) return {1, 2, false};
    return {static_cast<size_t>(length), length == 3 && IsHalfWidthForm(bytes) ? 1u : 2u, false};
}

std::string DisplayText(const std::string& utf8, size_t limit) {
    std::string shown;
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = CharAt(SourceEncoding::Utf8, utf8, i, utf8.size(), true).length;
        const bool ascii = static_cast<unsigned char>(utf8[i]) < 0x80;
        const std::string one = ascii ? std::string(1, utf8[i]) : AnsiCharacter(utf8, i, length);
        if (shown.size() + one.size() > limit) break;
        shown += one;
        i += length;
    }
    return shown;
}
