// How a typed text matches a tag name: the group of the match, and where the pieces of
// a match at word starts stand, shown as "[k]ernel_[cl]one".
#include "index/name_match.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(NameMatcher, GroupsByHowTheTextMatches) {
    struct Case {
        const char* name;
        const char* text;
        MatchGroup group;
    };
    const Case cases[] = {
        {"clone", "clone", MatchGroup::Exact},
        {"CLONE", "clone", MatchGroup::Exact},
        {"clone", "CLone", MatchGroup::Exact},
        {"clone_flags", "clone", MatchGroup::Prefix},
        {"kernel_clone", "clone", MatchGroup::Substring},
        {"kernel_clone", "ERNEL", MatchGroup::Substring},
        {"kernel_clone", "kcl", MatchGroup::WordStarts},
        {"KernelClone", "kcl", MatchGroup::WordStarts},
        {"kernel_clone", "kec", MatchGroup::WordStarts},  // "ke" of one word, "c" of the next
        {"do_kernel_clone", "kcl", MatchGroup::WordStarts},
        {"HTTPServer", "hs", MatchGroup::WordStarts},
        {"HTTPServer", "ts", MatchGroup::None},        // T starts no word
        {"kernelclone", "kcl", MatchGroup::None},      // one word: "cl" starts none
        {"kernel_clone", "klc", MatchGroup::None},     // the words in the text's order only
        {"kernel_clone", "kcx", MatchGroup::None},
        {"kernel_clone", "kernel_clone_", MatchGroup::None},
        {"clone", "", MatchGroup::None},
        // A text of one byte, as the first key gives it.
        {"K", "k", MatchGroup::Exact},
        {"Kmalloc", "k", MatchGroup::Prefix},
        {"mask", "K", MatchGroup::Substring},
        {"sched_x", "_", MatchGroup::Substring},
        {"a1", "2", MatchGroup::None},   // the digits share a bit of the names' masks
        {"a-b", "+", MatchGroup::None},  // and so do the other bytes
        {"a+b", "+", MatchGroup::Substring},
        // The second byte of a two-byte character is no letter to fold, nor a place to
        // start: ア is 0x83 0x41, the second byte that of "A".
        {"\x83\x41", "a", MatchGroup::None},
        {"\x83\x41", "\x83\x41", MatchGroup::Exact},
        {"x\x83\x41", "a", MatchGroup::None},
        {"\x95\x5cx", "x", MatchGroup::Substring},  // 表 and x
        {"a\x83\x61", "a", MatchGroup::Prefix},
    };
    for (const Case& c : cases) {
        NameMatcher matcher(c.text);
        EXPECT_EQ(static_cast<int>(matcher.Match(c.name)), static_cast<int>(c.group)) << c.name << " / " << c.text;
    }
}

namespace {

// The name with each piece of the text in brackets; "" when there are none.
std::string Pieces(const std::string& name, const std::string& text) {
    NameMatcher matcher(text);
    const std::vector<std::pair<size_t, size_t>> pieces = matcher.WordStartPieces(name);
    std::string shown = pieces.empty() ? "" : name;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        shown.insert(piece->first + piece->second, "]");
        shown.insert(piece->first, "[");
    }
    return shown;
}

}  // namespace

TEST(NameMatcher, CutsTheTextAtTheWordStartsOfTheName) {
    struct Case {
        const char* name;
        const char* text;
        const char* pieces;
    };
    const Case cases[] = {
        {"kernel_clone", "kcl", "[k]ernel_[cl]one"},
        {"KernelClone", "kcl", "[K]ernel[Cl]one"},
        {"do_kernel_clone", "kcl", "do_[k]ernel_[cl]one"},
        // The first piece as long as the rest allows: "kec" is "ke" and "c".
        {"kernel_clone", "kec", "[ke]rnel_[c]lone"},
        {"kmalloc_node", "kmn", "[km]alloc_[n]ode"},
        // A run of capitals: its last one starts the next word.
        {"HTTPServer", "hs", "[H]TTP[S]erver"},
        {"parseHTTPRequest", "phr", "[p]arse[H]TTP[R]equest"},
        {"HTTPServer", "ts", ""},
        // Digits belong to the word before them; after an underscore they start one.
        {"x86_64_memcpy", "x6m", "[x]86_[6]4_[m]emcpy"},
        {"ab12cd", "ac", ""},
        // The words in order, and a piece never runs past the end of its word.
        {"kernel_clone", "klc", ""},
        {"kernelclone", "kcl", ""},
        {"get_next", "getn", "[get]_[n]ext"},
        // The second byte of a two-byte character starts no word: ア is 0x83 0x41.
        {"\x83\x41" "bc", "b", "\x83\x41[b]c"},
        {"x\x83\x41", "xa", ""},
        {"name", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Pieces(c.name, c.text), c.pieces) << c.name << " / " << c.text;
}
