// Every whole-word occurrence of a word in a text, as grep -nw finds its lines. A word
// is a run of ASCII letters, digits and underscores; an occurrence is such a run that
// equals the word, so the characters on either side of it are no word characters:
//
//   "n = count_2 + count;\r\n"   count at column 15 only (count_2 is another word)
//   "ア" "X\n"                    X at column 3: 0x83 0x41 is one character, not "A"
//
// Lines end at LF; a CR right before it belongs to the line end. A lone CR is an
// ordinary byte. The text is walked by the characters of its encoding (source_text.h),
// and a column is the editor's: 1 + the columns of the characters before the word on
// its line, 1 for each ASCII or half-width katakana character, 2 for any other. In the
// code page that is 1 + the bytes before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scan/source_text.h"

// A hit's line text keeps at most this many bytes, whole characters only: a list view
// shows no more than 259 characters of a cell, and the select dialog's Copy writes a
// row of path, line, kind and text into 1024 bytes.
const size_t kHitTextLength = 256;

struct WordHit {
    uint64_t line;     // 1 for the first line
    uint64_t column;   // 1 + the editor's columns before the occurrence on its line
    // The line without its line end as the dialogs show it (DisplayText for UTF-8), cut
    // to kHitTextLength.
    std::string text;
};

// The occurrences in order, the text read in the encoding it is in. A word that is
// empty or holds any other byte than a word character has none.
std::vector<WordHit> FindWholeWords(const std::string& text, const std::string& word);

// The same for a text that comes in pieces, one after the other: an occurrence that
// spans two pieces is found. It keeps no text of its own beyond the start of the
// current line (kHitTextLength columns), however long the line.
class WholeWordFinder {
public:
    // `encoding`: that of the whole text, decided before its first piece.
    WholeWordFinder(const std::string& word, SourceEncoding encoding);

    // Scans piece[0, end) and appends the hits it completes. Returns how many bytes it
    // took: all of them when `last`; otherwise it may leave the first bytes of a
    // character that may go on in the next piece (fewer than kLongestChar), and those
    // bytes must then come again at the start of the next piece.
    size_t Scan(const std::string& piece, size_t end, bool last, std::vector<WordHit>& hits);

private:
    size_t SkipLinesWithoutWord(const std::string& piece, size_t i, size_t end);
    bool WalkLine(const std::string& piece, size_t& i, size_t end, bool last, std::vector<WordHit>& hits);
    void ExtendRun(unsigned char byte);
    void EndRun(std::vector<WordHit>& hits);
    void AddToHead(const std::string& piece, size_t index, const SourceChar& character, std::vector<WordHit>& hits);
    const std::string& HitText();
    void EmitPending(std::vector<WordHit>& hits);
    void EndLine(std::vector<WordHit>& hits);

    const std::string word_;
    const SourceEncoding encoding_;
    bool matchable_;
    size_t markLeft_;           // bytes of the byte order mark not yet passed
    uint64_t line_ = 1;
    uint64_t column_ = 0;       // columns of the current line so far
    bool inRun_ = false;        // the last character was a word character
    uint64_t runStart_ = 0;     // column of the current run's first byte
    size_t runMatched_ = 0;     // the run so far equals word_[0, runMatched_); npos when not
    std::string head_;          // the current line's first whole characters, kHitTextLength columns at most
    bool headFull_ = false;     // a character did not fit: head_ is final
    std::string shown_;         // head_ as shown, once final, for a UTF-8 text
    bool shownMade_ = false;
    bool afterCR_ = false;      // the last byte was CR
    std::vector<uint64_t> pending_;  // columns of this line's hits that wait for the text
};
