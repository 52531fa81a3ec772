// The code column's text of a line: read in the file's encoding, shown in the code
// page, indentation gone, TABs expanded to stops of 8 columns, cut to a cell.
#include "scan/code_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/word_scan.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

const std::string kKan = "\x8a\xbf";  // 漢 in code page 932: two columns

TEST(CodeLinesTest, EachLineAsTheCodeColumnShowsIt) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<uint32_t> lines;
        std::vector<std::string> shown;
    };
    const std::string longLine = "\tint x = " + std::string(400, 'a') + ";\n";
    const std::vector<Case> cases = {
        {"TABs to stops of 8, counted from the line's start",
         "int f(void)\r\n{\r\n\tif (n)\tgo();\r\n\t\tx\t= 1;\r\n}\r\n", {3, 4, 1},
         {"if (n)  go();", "x       = 1;", "int f(void)"}},
        {"code page characters count two columns",
         "\t" + kKan + "\tx; /* " + kKan + " */\n", {1}, {kKan + "      x; /* " + kKan + " */"}},
        {"UTF-8, with a byte order mark, shown in the code page",
         "\xEF\xBB\xBF" + std::string(u8"\tputs(\"値\");\t// 漢\n"), {1}, {"puts(\"\x92\x6c\");     // " + kKan}},
        {"lines the file does not have, an empty line, a last line without LF",
         "a\n\nlast", {0, 2, 3, 4}, {"", "", "last", ""}},
        {"a long line is cut to a cell", longLine, {1},
         {("int x = " + std::string(400, 'a')).substr(0, kHitTextLength)}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir / "code.c";
        WriteBytes(path, c.text);
        EXPECT_EQ(ReadCodeLines(path, c.lines), c.shown) << c.what;
    }
    EXPECT_EQ(ReadCodeLines(dir / "missing.c", {1, 2}), (std::vector<std::string>{"", ""}));
}

// A cut never splits a two-byte character, in either encoding.
TEST(CodeLinesTest, ACutKeepsWholeCharacters) {
    std::string codePage;
    for (int i = 0; i < 200; ++i) codePage += kKan;
    const std::string cut = ShownCodeLine("x" + codePage, SourceEncoding::CodePage);
    EXPECT_EQ(cut, "x" + codePage.substr(0, kHitTextLength - 2));
    std::string utf8;
    for (int i = 0; i < 200; ++i) utf8 += u8"値";
    EXPECT_EQ(ShownCodeLine("x" + utf8, SourceEncoding::Utf8).size(), kHitTextLength - 1);
}

}  // namespace
