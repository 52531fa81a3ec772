// FindWholeWords finds what grep -nw finds, walking code page 932 characters, and a
// text fed in pieces gives the same hits as the whole text.
#include "scan/word_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

using testing_support::kHyou;

namespace {

const std::string kA = "\x83\x41";  // ア: its trail byte is "A"

struct Hit {
    uint64_t line;
    uint64_t column;
    std::string text;
    bool operator==(const Hit& other) const {
        return line == other.line && column == other.column && text == other.text;
    }
};

std::ostream& operator<<(std::ostream& out, const Hit& hit) {
    return out << hit.line << ":" << hit.column << ":" << hit.text;
}

std::vector<Hit> Plain(const std::vector<WordHit>& hits) {
    std::vector<Hit> plain;
    for (const WordHit& hit : hits) plain.push_back({hit.line, hit.column, hit.text});
    return plain;
}

bool IsWordByte(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// grep -nw for ASCII text, byte by byte: lines end at LF and lose the CR before it.
std::vector<Hit> GrepOracle(const std::string& text, const std::string& word) {
    std::vector<Hit> hits;
    uint64_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
        ++number;
        for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
            const bool before = at == 0 || !IsWordByte(line[at - 1]);
            const bool after = at + word.size() == line.size() || !IsWordByte(line[at + word.size()]);
            if (before && after) hits.push_back({number, at + 1, line.substr(0, kHitTextLength)});
        }
        start = end + 1;
    }
    return hits;
}

std::string Repeat(const std::string& text, size_t count) {
    std::string result;
    for (size_t i = 0; i < count; ++i) result += text;
    return result;
}

// The finder fed `text` in pieces of `size` bytes, each after the byte the piece
// before it left.
std::vector<WordHit> InPieces(const std::string& text, const std::string& word, size_t size) {
    WholeWordFinder finder(word);
    std::vector<WordHit> hits;
    std::string piece;
    for (size_t next = 0;;) {
        const bool last = next == text.size();
        piece += text.substr(next, size);
        next += std::min(size, text.size() - next);
        const size_t taken = finder.Scan(piece, piece.size(), last, hits);
        if (last) return hits;
        piece.erase(0, taken);
    }
}

}  // namespace

TEST(FindWholeWords, FindsWhatGrepFindsInAsciiText) {
    struct Case {
        const char* text;
        const char* word;
    };
    const Case cases[] = {
        {"foo\n", "foo"},
        {"foo bar foo\nx foo\nfoo", "foo"},                     // line starts and ends, no final LF
        {"foo2 2foo foo_ _foo foo9 foo\n", "foo"},              // digits and underscores join the word
        {"/* foo */ s = \"foo\"; // foo\n", "foo"},             // comments and strings count
        {"a(foo)+foo-foo,foo.foo\n", "foo"},
        {"foo\r\nbar foo\r\n\r\nfoo\r\n", "foo"},               // CR LF
        {"a\rfoo\rb\n", "foo"},                                 // a lone CR ends no line
        {"foo\r", "foo"},                                       // ... not even the last one
        {"\n\n\nfoo\n\n", "foo"},
        {"foofoo foo\n", "foo"},
        {"FOO Foo foo\n", "Foo"},                               // case counts
        {"x_1 x_1x x_1\n", "x_1"},
        {"", "foo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Plain(FindWholeWords(c.text, c.word)), GrepOracle(c.text, c.word)) << c.text;
    }
}

TEST(FindWholeWords, AgreesWithGrepOnAMixOfWordsAndLineEnds) {
    const char alphabet[] = "fo_1 x\n\r;";
    std::mt19937 random(18);
    std::string text;
    for (int i = 0; i < 200000; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
    const std::vector<Hit> expected = GrepOracle(text, "fo");
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(Plain(FindWholeWords(text, "fo")), expected);
}

TEST(FindWholeWords, WalksDoubleByteCharacters) {
    struct Case {
        std::string text;
        std::string word;
        std::vector<Hit> hits;
    };
    const Case cases[] = {
        {kA + "X\n", "X", {{1, 3, kA + "X"}}},                      // ア is one character, not "A"
        {kA + "X\n", "AX", {}},                                      // no match starts at a trail byte
        {kA + "BC " + kA + "\n", "ABC", {}},
        {kA + "BC " + kA + "\n", "BC", {{1, 3, kA + "BC " + kA}}},
        {"X" + kA + "\n", "X", {{1, 1, "X" + kA}}},
        {kHyou + "foo" + kHyou + "\n", "foo", {{1, 3, kHyou + "foo" + kHyou}}},
        {"\x83" "foo\n", "foo", {}},                                 // "f" is the trail byte of 0x83
        {"\x83" "foo\n", "oo", {{1, 3, "\x83" "foo"}}},
        {"\x83\nfoo\n", "foo", {{2, 1, "foo"}}},                     // LF is never a trail byte
        {"foo\x83", "foo", {{1, 1, "foo\x83"}}},                     // a lead byte at the very end
        {"\xb1" "foo\n", "foo", {{1, 2, "\xb1" "foo"}}},             // a one-byte katakana
        {kA + kA + "A" + kA + "\r\n", "A", {{1, 5, kA + kA + "A" + kA}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Plain(FindWholeWords(c.text, c.word)), c.hits) << c.text;
}

TEST(FindWholeWords, CutsLongLinesAtACharacterBoundary) {
    // 5 bytes and 127 two-byte characters: the 256th byte would be the lead byte of one.
    const std::string doubles = "foo a" + Repeat(kHyou, 127);
    const std::string longAscii = Repeat("x", 300) + " foo";
    const std::string exact = "foo " + Repeat("y", kHitTextLength - 4);
    const std::string text = doubles + "\r\n" + longAscii + "\n" + exact + "\r\n";
    const std::vector<Hit> expected = {
        {1, 1, "foo a" + Repeat(kHyou, 125)},
        {2, 302, Repeat("x", kHitTextLength)},   // the text is the start of the line
        {3, 1, exact},
    };
    EXPECT_EQ(Plain(FindWholeWords(text, "foo")), expected);
}

TEST(FindWholeWords, AWordThatIsNoWordIsNeverFound) {
    for (const char* word : {"", "a-b", "a b", "\x83\x41"}) {
        EXPECT_TRUE(FindWholeWords(std::string("a-b a b ") + kA + "\n", word).empty()) << word;
    }
}

TEST(WholeWordFinder, PiecesOfAnySizeGiveTheHitsOfTheWholeText) {
    const std::string text = "foo " + kA + "foo\r\nfo" + kHyou + "foo\r" + kA + "\n\x83\nfoo_foo foo" +
                             Repeat(kHyou, 140) + " foo\r\n" + kA + "foo";
    const std::vector<Hit> whole = Plain(FindWholeWords(text, "foo"));
    ASSERT_EQ(whole.size(), 6u);
    for (size_t size = 1; size <= text.size() + 1; ++size) {
        EXPECT_EQ(Plain(InPieces(text, "foo", size)), whole) << size;
    }
}
