// FindWholeWords finds what grep -nw finds, walking the characters of the text's
// encoding (code page 932 or UTF-8), gives the editor's columns and the line as the
// dialog shows it, and a text fed in pieces gives the same hits as the whole text.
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
    WholeWordFinder finder(word, DetectEncoding(text));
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

// The same kinds of line in UTF-8 and in code page 932. Columns count 1 for ASCII (TAB
// too) and half-width katakana, 2 for any other character; a UTF-8 line is shown in
// the code page.
TEST(FindWholeWords, ReadsEachTextInItsEncodingAndCountsTheEditorsColumns) {
    struct Case {
        std::string text;
        std::string word;
        std::vector<Hit> hits;
    };
    const std::string mark = "\xEF\xBB\xBF";
    const std::string twice = "init_buf\x82\xf0init_buf";  // init_bufをinit_buf
    const Case cases[] = {
        // を (E3 82 92) ends in a lead byte of the code page: right before a use ...
        {u8"x = 0; // 値をinit_buf()で\n", "init_buf", {{1, 15, "x = 0; // \x92\x6c\x82\xf0init_buf()\x82\xc5"}}},
        // ... and right after one.
        {u8"init_bufをinit_buf\r\n", "init_buf", {{1, 1, twice}, {1, 11, twice}}},
        {u8"printf(\"エラー: %d\", err_code)", "err_code",
         {{1, 22, "printf(\"\x83\x47\x83\x89\x81\x5b: %d\", err_code)"}}},
        // Half-width katakana and TAB 1, a character above U+FFFF 2 (shown as "?").
        {u8"ｱｲ\tx x😀x\n", "x", {{1, 4, "\xb1\xb2\tx x?x"}, {1, 6, "\xb1\xb2\tx x?x"}, {1, 9, "\xb1\xb2\tx x?x"}}},
        // What the code page lacks is "?", with no near character ("\\" for the yen sign).
        {u8"é ¥ x\n", "x", {{1, 7, "? ? x"}}},
        // A byte order mark is neither text nor column ...
        {mark + "int x;\r\nx\n", "x", {{1, 5, "int x;"}, {2, 1, "x"}}},
        // ... and after it each byte that is no UTF-8 is a character of 2 columns, "?".
        {mark + "\x83" "A x\n", "A", {{1, 3, "?A x"}}},
        // Code page 932: 表 and ソ end in a backslash; half-width katakana are one byte.
        {"\x95\x5cx \x83\x5cy\n", "y", {{1, 7, "\x95\x5cx \x83\x5cy"}}},
        {"\xb1\xb2\t\x95\x5c\tx\n", "x", {{1, 7, "\xb1\xb2\t\x95\x5c\tx"}}},
        // The bytes of を in a text that is no UTF-8 (0x83 is not): 0x92 takes the "i".
        {"\xe3\x82\x92init_buf \x83\n", "init_buf", {}},
        {"\xe3\x82\x92init_buf \x83\n", "nit_buf", {{1, 5, "\xe3\x82\x92init_buf \x83"}}},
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

    // In UTF-8 the cut is at 256 columns: 値 takes 3 bytes and 2 columns, and 2 bytes as
    // shown; a character above U+FFFF 4 bytes, 2 columns, and "?" as shown.
    const std::string utf8 = "foo " + Repeat(u8"値", 200) + "\nfoo " + Repeat(u8"😀", 200) + "\n";
    const std::vector<Hit> shown = {
        {1, 1, "foo " + Repeat("\x92\x6c", 126)},
        {2, 1, "foo " + Repeat("?", 126)},
    };
    EXPECT_EQ(Plain(FindWholeWords(utf8, "foo")), shown);
}

TEST(FindWholeWords, AWordThatIsNoWordIsNeverFound) {
    for (const char* word : {"", "a-b", "a b", "\x83\x41"}) {
        EXPECT_TRUE(FindWholeWords(std::string("a-b a b ") + kA + "\n", word).empty()) << word;
    }
}

TEST(WholeWordFinder, PiecesOfAnySizeGiveTheHitsOfTheWholeText) {
    const std::string text = "foo " + kA + "foo\r\nfo" + kHyou + "foo\r" + kA + "\n\x83\nfoo_foo foo" +
                             Repeat(kHyou, 140) + " foo\r\n" + kA + "foo";
    // UTF-8 after a byte order mark, with characters of 2, 3 and 4 bytes and a byte that
    // is no UTF-8.
    const std::string utf8 = "\xEF\xBB\xBF" + std::string(u8"foo éfoo\r\nfo値foo\r😀\nｱfoo_foo foo") +
                             Repeat(u8"を", 140) + " foo\r\n\x83" "foo";
    for (const std::string& each : {text, utf8}) {
        const std::vector<Hit> whole = Plain(FindWholeWords(each, "foo"));
        ASSERT_EQ(whole.size(), 6u);
        for (size_t size = 1; size <= each.size() + 1; ++size) {
            EXPECT_EQ(Plain(InPieces(each, "foo", size)), whole) << size;
        }
    }
}
