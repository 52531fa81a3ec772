// Which function each line of a C text is in: the function starts that ctags would
// report, the braces of code, and what is no code (comments, literals, directives).
#include "scan/function_bodies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The function of every line of `text`, "" where there is none.
std::vector<std::string> FunctionOfEachLine(const std::string& text, const std::vector<FunctionStart>& starts) {
    const std::vector<FunctionSpan> spans = FunctionSpans(FindBraces(text), starts);
    std::vector<std::string> names;
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() == '\n') --lines;
    for (uint32_t line = 1; line <= lines; ++line) names.emplace_back(FunctionAt(spans, line));
    return names;
}

// ソ ends in the byte of a backslash, ボ in that of an opening brace.
const std::string kSo = "\x83\x5c";
const std::string kBo = "\x83\x7b";

TEST(FunctionBodiesTest, EachLineInTheFunctionWhoseBodyHoldsIt) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<FunctionStart> starts;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a use between functions, nested blocks",
         "int f(void)\n{\n\tif (a) {\n\t\tg();\n\t}\n}\nint x = g();\nint h(void) { return g(); }\n",
         {{1, "f"}, {8, "h"}},
         {"f", "f", "f", "f", "f", "f", "", "h"}},
        {"K&R parameters before the body",
         "int old(a, b)\nint a;\nchar *b;\n{\n\treturn a;\n}\n",
         {{1, "old"}},
         {"old", "old", "old", "old", "old", "old"}},
        {"braces in comments, strings and characters",
         "void f(void)\n{\n\tputs(\"}\"); /* } */\n\tc = '}'; // }\n\t/* {\n\t} */\n\ts = \"\\\"}\";\n}\nint y;\n",
         {{1, "f"}},
         {"f", "f", "f", "f", "f", "f", "f", "f", ""}},
        {"macros that open braces are directives",
         "#define BEGIN {\n#define LOCKED(x) do { \\\n\tlock(); x; } while (0)\nvoid f(void)\n{\n\tBEGIN\n}\nint z;\n",
         {{4, "f"}},
         {"", "", "", "f", "f", "f", "f", ""}},
        {"a brace in each branch of an #if is set right by the next function",
         "void f(void)\n{\n#ifdef A\n\tif (a) {\n#else\n\tif (b) {\n#endif\n\t}\n}\nvoid g(void)\n{\n}\nint w;\n",
         {{1, "f"}, {10, "g"}},
         {"f", "f", "f", "f", "f", "f", "f", "f", "f", "g", "g", "g", ""}},
        {"a block that no function opens: a struct, an initialiser",
         "struct s {\n\tint a;\n};\nint t[] = {\n\t1,\n};\nvoid f(void) {\n}\n",
         {{7, "f"}},
         {"", "", "", "", "", "", "f", "f"}},
        {"code page characters whose second byte is a backslash or a brace",
         "void f(void)\n{\n\ts = \"" + kSo + "\"; if (x) {\n\t\tt = \"" + kBo + "\";\n\t}\n}\nint v;\n",
         {{1, "f"}},
         {"f", "f", "f", "f", "f", "f", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(FunctionOfEachLine(c.text, c.starts), c.expected) << c.what;
}

// The walk of a text in pieces notes the braces of the whole text; a byte order mark
// does not hide a directive on the first line.
TEST(FunctionBodiesTest, PiecesAndTheByteOrderMark) {
    const std::string text = "#define OPEN {\nint f(void)\n{\n\tputs(\"/* {\");\n}\n/* } */\n";
    const std::vector<BraceMark> whole = FindBraces(text);
    ASSERT_EQ(whole.size(), 2u);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        BraceWalker walker(SourceEncoding::CodePage);
        walker.Feed(text.substr(0, cut), cut);
        const std::string rest = text.substr(cut);
        walker.Feed(rest, rest.size());
        const std::vector<BraceMark> pieces = walker.TakeBraces();
        ASSERT_EQ(pieces.size(), whole.size()) << cut;
        for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(pieces[i].line, whole[i].line) << cut;
    }
    const std::vector<BraceMark> marked = FindBraces("\xEF\xBB\xBF#define OPEN {\n/* \xE5\x80\xA4 */ int a[] = {1};\n");
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0].line, 2u);
}

}  // namespace
