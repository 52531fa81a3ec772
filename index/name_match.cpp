#include "index/name_match.h"

#include <windows.h>

#include <array>

namespace {

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool IsSmall(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordByte(char c) { return IsCapital(c) || IsSmall(c) || IsDigit(c); }
char Small(char c) { return IsCapital(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The bits of a NameBytes mask: one a letter (folded), one for all digits, one for the
// underscore, one for every other byte, and one that says a lead byte occurs.
const uint32_t kDigitBit = uint32_t(1) << 26;
const uint32_t kUnderscoreBit = uint32_t(1) << 27;
const uint32_t kOtherBit = uint32_t(1) << 28;
const uint32_t kLeadBit = uint32_t(1) << 31;

// What the matcher asks of each byte value, worked out once: it walks millions of names.
struct ByteTables {
    bool lead[256];      // IsDBCSLeadByte
    uint32_t mask[256];  // the byte's bits in a NameBytes mask
};

uint32_t BitOf(char c) {
    const char small = Small(c);
    if (IsSmall(small)) return uint32_t(1) << (small - 'a');
    if (IsDigit(c)) return kDigitBit;
    return c == '_' ? kUnderscoreBit : kOtherBit;
}

const ByteTables& Tables() {
    static const ByteTables tables = [] {
        ByteTables t{};
        for (int value = 0; value < 256; ++value) {
            t.lead[value] = ::IsDBCSLeadByte(static_cast<BYTE>(value)) != FALSE;
            t.mask[value] = BitOf(static_cast<char>(value)) | (t.lead[value] ? kLeadBit : 0);
        }
        return t;
    }();
    return tables;
}

// Folds ASCII letters, walking characters when the text holds a lead byte; `starts`,
// when given, gets 1 where a character begins.
void FoldInto(std::string_view text, bool anyLead, std::string& folded, std::vector<char>* starts) {
    folded.resize(text.size());
    if (!anyLead) {
        for (size_t i = 0; i < text.size(); ++i) folded[i] = Small(text[i]);
        return;
    }
    const ByteTables& tables = Tables();
    folded.assign(text.data(), text.size());
    if (starts != nullptr) starts->assign(text.size(), 0);
    for (size_t i = 0; i < text.size(); ++i) {
        if (starts != nullptr) (*starts)[i] = 1;
        if (tables.lead[static_cast<uint8_t>(text[i])] && i + 1 < text.size()) {
            ++i;
        } else {
            folded[i] = Small(text[i]);
        }
    }
}

}  // namespace

uint32_t NameBytes(std::string_view text) {
    const ByteTables& tables = Tables();
    uint32_t mask = 0;
    for (char c : text) mask |= tables.mask[static_cast<uint8_t>(c)];
    return mask;
}

void StartNameBytes(std::string_view name, size_t known, uint32_t* startBytes) {
    const ByteTables& tables = Tables();
    for (size_t i = known; i < name.size(); ++i) startBytes[i + 1] = startBytes[i] | tables.mask[static_cast<uint8_t>(name[i])];
}

std::string FoldCase(std::string_view text) {
    std::string folded;
    FoldInto(text, (NameBytes(text) & kLeadBit) != 0, folded, nullptr);
    return folded;
}

NameMatcher::NameMatcher(std::string_view text) {
    text_ = FoldCase(text);
    textBytes_ = NameBytes(text_);
}

MatchGroup NameMatcher::Match(std::string_view name, MatchGroup worst) {
    return Match(name, NameBytes(name), worst);
}

MatchGroup NameMatcher::Match(std::string_view name, uint32_t nameBytes, MatchGroup worst) {
    if (text_.empty() || name.size() < text_.size() || !MayMatch(nameBytes)) return MatchGroup::None;
    anyLead_ = (nameBytes & kLeadBit) != 0;
    if (text_.size() == 1 && !anyLead_) return MatchOneByte(name, worst);
    FoldInto(name, anyLead_, folded_, &starts_);
    if (folded_.compare(0, text_.size(), text_) == 0) {
        return folded_.size() == text_.size() ? MatchGroup::Exact : MatchGroup::Prefix;
    }
    if (worst < MatchGroup::Substring) return MatchGroup::None;
    if (FindAtCharacter()) return MatchGroup::Substring;
    if (worst < MatchGroup::WordStarts) return MatchGroup::None;
    if (MatchesWordStarts(name)) return MatchGroup::WordStarts;
    return MatchGroup::None;
}

// The first key of a search: a text of one byte, a name of one-byte characters. The
// byte's place decides: first, or anywhere after; a text of one character that starts
// a word of the name also stands in it, so the word starts never decide.
MatchGroup NameMatcher::MatchOneByte(std::string_view name, MatchGroup worst) const {
    const char sought = text_[0];
    if (Small(name[0]) == sought) return name.size() == 1 ? MatchGroup::Exact : MatchGroup::Prefix;
    if (worst < MatchGroup::Substring) return MatchGroup::None;
    for (size_t i = 1; i < name.size(); ++i) {
        if (Small(name[i]) == sought) return MatchGroup::Substring;
    }
    return MatchGroup::None;
}

bool NameMatcher::FindAtCharacter() const {
    for (size_t at = folded_.find(text_, 1); at != std::string::npos; at = folded_.find(text_, at + 1)) {
        if (StartsCharacter(at)) return true;
    }
    return false;
}

// Most names fail at once: no word of theirs starts with the text's first character.
bool NameMatcher::MatchesWordStarts(std::string_view name) {
    bool anyStart = false;
    for (size_t at = folded_.find(text_[0]); at != std::string::npos && !anyStart; at = folded_.find(text_[0], at + 1)) {
        anyStart = StartsWord(name, at);
    }
    if (!anyStart) return false;
    FindWords(name);
    return LastStartingWord(0) >= 0;
}

bool NameMatcher::StartsWord(std::string_view name, size_t at) const {
    if (!StartsCharacter(at) || !IsWordByte(name[at])) return false;
    if (at == 0 || !StartsCharacter(at - 1) || !IsWordByte(name[at - 1])) return true;
    const char previous = name[at - 1];
    if (IsCapital(name[at]) && IsSmall(previous)) return true;
    return IsCapital(name[at]) && IsCapital(previous) && at + 1 < name.size() && IsSmall(name[at + 1]);
}

void NameMatcher::FindWords(std::string_view name) {
    words_.clear();
    wordEnds_.clear();
    for (size_t i = 0; i < name.size(); ++i) {
        if (!StartsWord(name, i)) continue;
        if (!wordEnds_.empty() && wordEnds_.back() > i) wordEnds_.back() = static_cast<uint32_t>(i);
        words_.push_back(static_cast<uint32_t>(i));
        size_t end = i + 1;
        while (end < name.size() && StartsCharacter(end) && IsWordByte(name[end])) ++end;
        wordEnds_.push_back(static_cast<uint32_t>(end));
    }
}

// The last word at which the text from `textAt` on can begin as pieces that start words
// in order, or -1. A text that can begin at a word can begin at any word before it, so
// one number per text position says it all; each is worked out once, from the end.
int NameMatcher::LastStartingWord(size_t textAt) {
    const int words = static_cast<int>(words_.size());
    lastWord_.assign(text_.size() + 1, -1);
    lastWord_[text_.size()] = words;
    for (size_t t = text_.size(); t-- > textAt;) {
        for (int word = words - 1; word >= 0 && lastWord_[t] < 0; --word) {
            const size_t start = words_[word];
            for (size_t length = 0; t + length < text_.size() && start + length < wordEnds_[word] &&
                                    folded_[start + length] == text_[t + length];) {
                ++length;
                if (lastWord_[t + length] >= word + 1) {
                    lastWord_[t] = word;
                    break;
                }
            }
        }
    }
    return lastWord_[textAt];
}

std::vector<std::pair<size_t, size_t>> NameMatcher::WordStartPieces(std::string_view name) {
    std::vector<std::pair<size_t, size_t>> pieces;
    if (text_.empty()) return pieces;
    anyLead_ = (NameBytes(name) & kLeadBit) != 0;
    FoldInto(name, anyLead_, folded_, &starts_);
    FindWords(name);
    if (LastStartingWord(0) < 0) return pieces;
    size_t textAt = 0;
    for (int word = 0; textAt < text_.size(); ++word) {
        const size_t start = words_[word];
        size_t longest = 0;
        for (size_t length = 0; textAt + length < text_.size() && start + length < wordEnds_[word] &&
                                folded_[start + length] == text_[textAt + length];) {
            ++length;
            if (lastWord_[textAt + length] >= word + 1) longest = length;
        }
        if (longest == 0) continue;
        pieces.emplace_back(start, longest);
        textAt += longest;
    }
    return pieces;
}
