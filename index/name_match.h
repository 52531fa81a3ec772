// How a typed text matches a tag name in the symbol search, letter case ignored:
//
//   text "clone":  "clone" equal, "clone_flags" prefix, "kernel_clone" substring
//   text "kcl":    "kernel_clone", "KernelClone" at word starts: the text cut into
//                  pieces, each the start of a word of the name, the words in order
//
// A word starts with a letter or digit after anything else, with a capital after a
// small letter ("Kernel|Clone"), and with the last capital of a run before a small
// letter ("HTTP|Server"). Letter case is folded for ASCII letters only, and the name
// and the text are walked by characters of the code page: the second byte of a
// two-byte character is never taken for a letter, nor a match started there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text with its ASCII letters in small letters, walked by characters.
std::string FoldCase(std::string_view text);

// Which kinds of byte a name holds (letters folded): a name can match a text only when
// it holds every kind the text holds, so a search that knows the names' masks passes
// most names over at one test.
uint32_t NameBytes(std::string_view name);
// NameBytes of every start of a name: `startBytes[i]` for its first i bytes. Those up
// to `known` bytes are given; the others, up to the whole name, are worked out.
void StartNameBytes(std::string_view name, size_t known, uint32_t* startBytes);

// Better groups first.
enum class MatchGroup : uint8_t { Exact = 0, Prefix = 1, Substring = 2, WordStarts = 3, None = 4 };

class NameMatcher {
public:
    explicit NameMatcher(std::string_view text);
    bool Empty() const { return text_.empty(); }
    // Not safe to call from two threads at once: each thread has a matcher of its own.
    // A group worse than `worst` is not looked for: the name then gives None.
    MatchGroup Match(std::string_view name, MatchGroup worst = MatchGroup::WordStarts);
    // The same for a name whose NameBytes are known.
    MatchGroup Match(std::string_view name, uint32_t nameBytes, MatchGroup worst);
    bool MayMatch(uint32_t nameBytes) const { return (nameBytes & textBytes_) == textBytes_; }
    // How the text is cut into pieces that start words of the name, in order: each
    // piece's start in the name and its length, at the earliest words, each piece as
    // long as the rest of the text still allows. Empty when the text cannot be cut so.
    std::vector<std::pair<size_t, size_t>> WordStartPieces(std::string_view name);

private:
    bool StartsCharacter(size_t at) const { return !anyLead_ || starts_[at]; }
    MatchGroup MatchOneByte(std::string_view name, MatchGroup worst) const;
    bool FindAtCharacter() const;
    bool MatchesWordStarts(std::string_view name);
    bool StartsWord(std::string_view name, size_t at) const;
    void FindWords(std::string_view name);
    int LastStartingWord(size_t textAt);

    std::string text_;          // folded
    uint32_t textBytes_ = 0;    // NameBytes of the text
    std::string folded_;        // the name being matched, folded
    bool anyLead_ = false;      // it holds a two-byte character
    std::vector<char> starts_;  // then, per byte of it: 1 where a character starts
    std::vector<uint32_t> words_;     // where its words start
    std::vector<uint32_t> wordEnds_;  // and end
    std::vector<int> lastWord_;       // per text position: see LastStartingWord
};
