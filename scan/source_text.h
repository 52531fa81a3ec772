// How the bytes of a source file are read as characters. Each file is read in the
// encoding it is in: one that begins with the UTF-8 byte order mark, or whose bytes are
// all valid UTF-8 and hold a character outside ASCII, is UTF-8; any other is text in the
// ANSI code page (932 for our users), as the rest of the system reads text. ASCII reads
// the same in both. Read in the wrong one, a file loses words:
//
//   "値をinit_buf()"   UTF-8 E5 80 A4 E3 82 92 "init_buf()": in code page 932 the 0x92
//                     of を is a lead byte and takes the "i" of init_buf with it
//
// The whole-word finder and the word filters walk a file with the same CharAt: if they
// ever differed, a filter would hide a file that holds the word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class SourceEncoding : uint8_t {
    CodePage,      // the ANSI code page; also every file of ASCII alone
    Utf8,
    Utf8WithMark,  // UTF-8 after a byte order mark, which is neither text nor column
};

// The byte order mark's bytes at the start of a file in `encoding`.
size_t ByteOrderMarkLength(SourceEncoding encoding);

// A character that a piece of text may leave for the next piece has fewer bytes than this.
const size_t kLongestChar = 4;

// Decides the encoding of a file from its bytes, which may come in pieces of any size.
class EncodingDetector {
public:
    void Feed(const char* bytes, size_t count);
    // True once the bytes fed decide it whatever follows them: a byte order mark, or
    // bytes that are no UTF-8.
    bool Decided() const { return marked_ || invalid_; }
    // The encoding of a file that ends with the bytes fed so far.
    SourceEncoding Result() const;

private:
    void NoteMark(const unsigned char* bytes, const unsigned char* end);
    const unsigned char* FinishPending(const unsigned char* bytes, const unsigned char* end);

    std::string start_;    // the first bytes, as far as the mark goes
    std::string pending_;  // a character cut short by the end of the bytes fed
    bool marked_ = false;
    bool invalid_ = false;
    bool nonAscii_ = false;
};

// The encoding of a whole text.
SourceEncoding DetectEncoding(std::string_view text);

// Words are runs of ASCII letters, digits and underscores; no other byte is part of one.
inline bool IsWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// One character of a source text.
struct SourceChar {
    size_t length;   // its bytes; 0 when it may go on after the bytes there are
    unsigned width;  // its columns in the editor: 1 for ASCII and half-width katakana, else 2
    bool word;       // a word byte
};

SourceChar MultiByteCharAt(SourceEncoding encoding, const std::string& text, size_t i, size_t end, bool last);

// The character that starts at text[i], i < end. `last`: nothing follows text[0, end);
// otherwise a character that may go on after `end` has length 0, to be walked again
// once the bytes after it are there. LF is always a character of its own (in the code
// page a lead byte right before it stands alone), and so is each byte of a UTF-8 file
// that is no UTF-8: it counts 2 columns, as the U+FFFD it stands for.
inline SourceChar CharAt(SourceEncoding encoding, const std::string& text, size_t i, size_t end, bool last) {
    const unsigned char first = static_cast<unsigned char>(text[i]);
    if (first < 0x80) return {1, 1, IsWordByte(first)};
    return MultiByteCharAt(encoding, text, i, end, last);
}

// A UTF-8 text as the ANSI dialogs show it: converted to the code page, with "?" for
// each character the code page does not have and for each byte that is no UTF-8, and
// cut to at most `limit` bytes of whole characters.
std::string DisplayText(const std::string& utf8, size_t limit);
