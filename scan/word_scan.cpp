#include "scan/word_scan.h"

#include <algorithm>

#include "paths/path.h"

namespace {

bool IsWordByte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_';
}

bool IsWord(const std::string& word) {
    return !word.empty() &&
           std::all_of(word.begin(), word.end(), [](char c) { return IsWordByte(static_cast<unsigned char>(c)); });
}

}  // namespace

std::vector<WordHit> FindWholeWords(const std::string& text, const std::string& word) {
    std::vector<WordHit> hits;
    WholeWordFinder(word).Scan(text, text.size(), true, hits);
    return hits;
}

WholeWordFinder::WholeWordFinder(const std::string& word) : word_(word), matchable_(IsWord(word)) {}

size_t WholeWordFinder::Scan(const std::string& piece, size_t end, bool last, std::vector<WordHit>& hits) {
    size_t i = 0;
    while (i < end) {
        const unsigned char byte = static_cast<unsigned char>(piece[i]);
        if (byte == '\n') {
            EndLine(hits);
            ++i;
            continue;
        }
        size_t length = 1;
        // No ANSI code page has a lead byte below 0x80: plain ASCII needs no lookup.
        if (byte >= 0x80) {
            if (i + 1 == end && !last) break;
            length = std::min(CharLengthAt(piece, i), end - i);
            if (length == 2 && piece[i + 1] == '\n') length = 1;
        }
        if (length == 1 && IsWordByte(byte)) {
            ExtendRun(byte);
        } else {
            EndRun(hits);
        }
        AddToHead(piece, i, length, hits);
        afterCR_ = piece[i + length - 1] == '\r';
        column_ += length;
        i += length;
    }
    if (last) {
        EndRun(hits);
        EmitPending(hits);
    }
    return i;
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
        hits.push_back({line_, runStart_ + 1, head_});
    } else {
        pending_.push_back(runStart_);
    }
}

// Once a character does not fit, the head is final and the line's hits need not wait
// for its end.
void WholeWordFinder::AddToHead(const std::string& piece, size_t index, size_t length,
                                std::vector<WordHit>& hits) {
    if (headFull_) return;
    if (head_.size() + length > kHitTextLength) {
        headFull_ = true;
        EmitPending(hits);
        return;
    }
    head_.append(piece, index, length);
}

void WholeWordFinder::EmitPending(std::vector<WordHit>& hits) {
    for (uint64_t start : pending_) hits.push_back({line_, start + 1, head_});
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
    afterCR_ = false;
}
