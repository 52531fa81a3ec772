#include "scan/word_scan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

bool IsWord(const std::string& word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return IsWordByte(static_cast<unsigned char>(c)); });
}

}  // namespace

std::vector<WordHit> FindWholeWords(const std::string& text, const std::string& word) {
    std::vector<WordHit> hits;
    WholeWordFinder(word, DetectEncoding(text)).Scan(text, text.size(), true, hits);
    return hits;
}

WholeWordFinder::WholeWordFinder(const std::string& word, SourceEncoding encoding)
    : word_(word), encoding_(encoding), matchable_(IsWord(word)), markLeft_(ByteOrderMarkLength(encoding)) {}

// Most lines do not hold the word's bytes at all: they are counted, not walked. A line
// the previous piece began, the last line of a piece and every line that holds the
// bytes are walked character by character.
size_t WholeWordFinder::Scan(const std::string& piece, size_t end, bool last, std::vector<WordHit>& hits) {
    // The byte order mark opens the text, perhaps over several pieces.
    size_t i = std::min(markLeft_, end);
    markLeft_ -= i;
    while (i < end) {
        if (column_ == 0 && (i = SkipLinesWithoutWord(piece, i, end)) == end) break;
        if (!WalkLine(piece, i, end, last, hits)) break;
    }
    if (last) {
        EndRun(hits);
        EmitPending(hits);
    }
    return i;
}

// From the start of a line to the start of the first line at or after it that holds
// the word's bytes or has no LF before `end`. LF is never part of another character in
// either encoding, so a count of LF bytes is a count of lines.
size_t WholeWordFinder::SkipLinesWithoutWord(const std::string& piece, size_t i, size_t end) {
    const std::string_view rest(piece.data() + i, end - i);
    const size_t found = matchable_ ? rest.find(word_) : std::string_view::npos;
    const size_t stop = found == std::string_view::npos ? end : i + found;
    for (;;) {
        const void* lf = std::memchr(piece.data() + i, '\n', stop - i);
        if (lf == nullptr) return i;
        ++line_;
        i = static_cast<size_t>(static_cast<const char*>(lf) - piece.data()) + 1;
    }
}

// Walks characters from `i` through the end of the line; false when the piece ends,
// or leaves its last byte, before that.
bool WholeWordFinder::WalkLine(const std::string& piece, size_t& i, size_t end, bool last,
                               std::vector<WordHit>& hits) {
    while (i < end) {
        const unsigned char byte = static_cast<unsigned char>(piece[i]);
        if (byte == '\n') {
            EndLine(hits);
            ++i;
            return true;
        }
        const SourceChar character = CharAt(encoding_, piece, i, end, last);
        if (character.length == 0) return false;
        if (character.word) {
            ExtendRun(byte);
        } else {
            EndRun(hits);
        }
        AddToHead(piece, i, character, hits);
        afterCR_ = byte == '\r';
        column_ += character.width;
        i += character.length;
    }
    return false;
}

void WholeWordFinder::ExtendRun(unsigned char byte) {
    if (!inRun_) {
        inRun_ = true;
        runStart_ = column_;
        runMatched_ = 0;
    }
    if (runMatched_ < word_.size() && static_cast<unsigned char>(word_[runMatched_]) == byte) {
        ++runMatched_;
    } else {
        runMatched_ = std::string::npos;
    }
}

void WholeWordFinder::EndRun(std::vector<WordHit>& hits) {
    if (!inRun_) return;
    inRun_ = false;
    if (!matchable_ || runMatched_ != word_.size()) return;
    if (headFull_) {
        hits.push_back({line_, runStart_ + 1, HitText()});
    } else {
        pending_.push_back(runStart_);
    }
}

// The head begins at the start of the line: the columns it holds are column_. Once a
// character does not fit, the head is final and the line's hits need not wait for its
// end.
void WholeWordFinder::AddToHead(const std::string& piece, size_t index, const SourceChar& character,
                                std::vector<WordHit>& hits) {
    if (headFull_) return;
    if (column_ + character.width > kHitTextLength) {
        headFull_ = true;
        EmitPending(hits);
        return;
    }
    head_.append(piece, index, character.length);
}

// The final head as the dialogs show it: a character of UTF-8 takes no more bytes there
// than it has columns, so the shown text stays within kHitTextLength bytes as well.
const std::string& WholeWordFinder::HitText() {
    if (encoding_ == SourceEncoding::CodePage) return head_;
    if (!shownMade_) {
        shown_ = DisplayText(head_, kHitTextLength);
        shownMade_ = true;
    }
    return shown_;
}

void WholeWordFinder::EmitPending(std::vector<WordHit>& hits) {
    if (pending_.empty()) return;
    const std::string& text = HitText();
    for (uint64_t start : pending_) hits.push_back({line_, start + 1, text});
    pending_.clear();
}

// A head that holds the whole line ends with the CR of a CR LF, which is no text.
void WholeWordFinder::EndLine(std::vector<WordHit>& hits) {
    EndRun(hits);
    if (afterCR_ && !headFull_) head_.pop_back();
    EmitPending(hits);
    ++line_;
    column_ = 0;
    head_.clear();
    headFull_ = false;
    shownMade_ = false;
    afterCR_ = false;
}
