// The function of each use that FindReferences finds (the file's own tags, made by the
// real ctags, and the braces of its code), and the callers FindCallers makes of them.
#include "query/caller_search.h"
#include "query/reference_search.h"

#include <string>
#include <utility>
#include <vector>

#include "support/project_fixture.h"

using namespace testing_support;

namespace {

class ReferenceFunctionsTest : public ProjectFixture {
protected:
    // The line and function of every use of `label`, file by file.
    std::vector<std::pair<uint32_t, std::string>> FunctionsOfUses(const std::string& label) {
        const TagConfig config(Settings(), Tree("Src\\main.c"));
        References found;
        EXPECT_EQ(FindReferences([](UpdatePhase, int, const std::string&) { return false; }, config, label, found),
                  SearchEnd::Done);
        std::vector<std::pair<uint32_t, std::string>> functions;
        for (const ReferenceUse& use : found.uses) functions.emplace_back(use.line, std::string(use.function));
        return functions;
    }

    // Each caller of `label`: its function, its file (relative to the tree) and the line
    // of its first use.
    std::vector<std::string> CallersOf(const std::string& label) {
        const TagConfig config(Settings(), Tree("Src\\main.c"));
        Callers found;
        EXPECT_EQ(FindCallers([](UpdatePhase, int, const std::string&) { return false; }, config, label, found),
                  SearchEnd::Done);
        std::vector<std::string> callers;
        for (const Caller& caller : found.callers) {
            callers.push_back(std::string(caller.function) + " " + caller.file->substr(Tree("").size()) + ":" +
                              std::to_string(caller.line));
        }
        return callers;
    }

    ScopedCtags ctags_{WindowsCtagsProgram().empty() ? CtagsKind::Bridge : CtagsKind::Windows};
};

TEST_F(ReferenceFunctionsTest, EachUseNamesTheFunctionItIsIn) {
    WriteSource("Src\\main.c",
                "int count;\n"                              // 1
                "int old(a, b)\n"                           // 2: K&R
                "int a;\n"                                  // 3
                "char *b;\n"                                // 4
                "{\n"                                       // 5
                "\treturn count + a;\n"                     // 6
                "}\n"                                       // 7
                "#define BUMP { count++; }\n"               // 8
                "static int twice(void)\n"                  // 9
                "{\n"                                       // 10
                "\tchar *s = \"} count {\";\n"              // 11
                "\t/* } */ if (count) {\n"                  // 12
                "\t\tcount--;\n"                            // 13
                "\t}\n"                                     // 14
                "\treturn count;\n"                         // 15
                "}\n"                                       // 16
                "int later = sizeof(count);\n");            // 17
    // The same name in another file is another function; UTF-8 with a character whose
    // code page reading would take a quote.
    WriteSource("Lib\\other.c", u8"static int twice(void)\n{\n\tputs(\"値\"); return count;\n}\n");
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {3, "twice"},  // Lib comes before Src
        {1, ""}, {6, "old"}, {8, ""}, {11, "twice"}, {12, "twice"}, {13, "twice"}, {15, "twice"}, {17, ""},
    };
    EXPECT_EQ(FunctionsOfUses("count"), expected);
}

// A function that calls itself is its own caller; a function with several uses comes
// once, with its first; a definition, and a use outside any function, make no caller.
TEST_F(ReferenceFunctionsTest, CallersAreTheDistinctFunctionsWithTheirFirstUse) {
    WriteSource("Lib\\list.c",
                "int walk(int n)\n"
                "{\n"
                "\tif (n > 0)\n"
                "\t\treturn walk(n - 1) + visit(n);\n"
                "\treturn visit(0);\n"
                "}\n");
    WriteSource("Src\\main.c",
                "int visit(int n) { return n; }\n"
                "static int twice(void)\n"
                "{\n"
                "\tvisit(1);\n"
                "\tvisit(2);\n"
                "\treturn visit(3);\n"
                "}\n"
                "int (*hook)(int) = visit;\n"
                "int main(void) { return twice() + visit(4); }\n");
    EXPECT_EQ(CallersOf("visit"), (std::vector<std::string>{"walk Lib\\list.c:4", "twice Src\\main.c:4",
                                                            "main Src\\main.c:9"}));
    EXPECT_EQ(CallersOf("walk"), (std::vector<std::string>{"walk Lib\\list.c:4"}));
    EXPECT_TRUE(CallersOf("hook").empty());
}

}  // namespace
