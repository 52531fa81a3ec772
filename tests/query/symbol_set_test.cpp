// The symbol search's order: the rows a project's tags give for a text, best first.
#include "query/symbol_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/project_fixture.h"
#include "index/index_file.h"
#include "index/index_format.h"

using namespace testing_support;

namespace {

class SymbolOrderTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        WriteSource("Src\\main.c", "int clone;\nint clone_it;\nint kcl_here;\n");
        WriteSource("Lib\\a.c",
                    "int clone;\nint Clone;\nint clone_flags;\nint kernel_clone;\nint KernelClone;\n"
                    "int kcl;\nint kernelclone;\n");
    }

    void Load(SymbolSet& symbols) {
        const TagConfig config(Settings(), Tree("Src\\main.c"));
        const ProgressStep step = [](UpdatePhase, int, const std::string&) { return false; };
        EXPECT_EQ(LoadSymbols(step, config, Tree("Src\\main.c"), symbols, limits_), SearchEnd::Done);
    }

    // The rows, as "name file line kind", the file relative to the tree.
    std::vector<std::string> Texts(const SymbolMatches& matches) const {
        std::vector<std::string> rows;
        const std::string tree = Tree("");
        for (const SymbolRow& row : matches.rows) {
            const std::string file = row.file->compare(0, tree.size(), tree) == 0 ? row.file->substr(tree.size()) : *row.file;
            rows.push_back(row.name + " " + file + " " + std::to_string(row.line) + " " + row.kind);
        }
        return rows;
    }

    // The rows for a text, from the tags as they are now.
    std::vector<std::string> Rows(const std::string& text, size_t limit, uint64_t* matched = nullptr) {
        SymbolSet symbols;
        Load(symbols);
        const SymbolMatches matches = symbols.Match(text, limit);
        if (matched != nullptr) *matched = matches.matched;
        return Texts(matches);
    }
};

}  // namespace

// Equal names first, then those that begin with the text, then those that hold it;
// within each, shorter names first and the current file's directory first.
TEST_F(SymbolOrderTest, BetterMatchesShorterNamesAndTheCurrentDirectoryFirst) {
    const std::vector<std::string> clone = {
        "clone Src\\main.c 1 v",  "Clone Lib\\a.c 2 v",        "clone Lib\\a.c 1 v",         "clone_it Src\\main.c 2 v",
        "clone_flags Lib\\a.c 3 v", "KernelClone Lib\\a.c 5 v", "kernelclone Lib\\a.c 7 v", "kernel_clone Lib\\a.c 4 v",
    };
    uint64_t matched = 0;
    EXPECT_EQ(Rows("clone", 100, &matched), clone);
    EXPECT_EQ(matched, clone.size());
    EXPECT_EQ(Rows("CLONE", 100), clone);
    const std::vector<std::string> kcl = {
        "kcl Lib\\a.c 6 v",
        "kcl_here Src\\main.c 3 v",
        "KernelClone Lib\\a.c 5 v",
        "kernel_clone Lib\\a.c 4 v",
    };
    EXPECT_EQ(Rows("kcl", 100), kcl);
    // At most the limit is shown; every match is counted.
    EXPECT_EQ(Rows("clone", 3, &matched), std::vector<std::string>(clone.begin(), clone.begin() + 3));
    EXPECT_EQ(matched, clone.size());
    EXPECT_TRUE(Rows("", 100).empty());
    EXPECT_TRUE(Rows("no_such_name", 100, &matched).empty());
    EXPECT_EQ(matched, 0u);
}

// A file that changed since the index was made shows its new tags, not its old ones.
TEST_F(SymbolOrderTest, AChangedFileShowsItsTagsOnce) {
    Rows("clone", 100);
    WriteSource("Lib\\a.c", "int clone;\nint clone_after;\n");
    EXPECT_EQ(Rows("clone", 100), (std::vector<std::string>{"clone Src\\main.c 1 v", "clone Lib\\a.c 1 v",
                                                           "clone_it Src\\main.c 2 v", "clone_after Lib\\a.c 2 v"}));
}

// A text typed on is searched among the names that the text before it matched: the rows
// are those of a search of every name, whatever is typed, taken back or typed anew.
TEST_F(SymbolOrderTest, TypingOnGivesTheRowsOfASearchOfEveryName) {
    SymbolSet symbols;
    Load(symbols);
    MatchTrail trail;
    for (const char* text : {"k", "ke", "KeR", "kern", "kernel_c", "ker", "kc", "kcl", "kclx", "kcl", "c", "cl",
                             "clone", "clone_f", "clone", "lone", "CLONE"}) {
        const SymbolMatches typed = symbols.Match(text, 100, &trail);
        const SymbolMatches whole = symbols.Match(text, 100);
        EXPECT_EQ(Texts(typed), Texts(whole)) << text;
        EXPECT_EQ(typed.matched, whole.matched) << text;
    }
}

// Another call made the index anew while the tags were shown: the tags of a name, read
// from the index when its rows are shown, are no longer there. No row is made up from
// what stands there now, and the search says that rows are missing.
TEST_F(SymbolOrderTest, AnIndexMadeAnewMeanwhileGivesNoWrongRows) {
    SymbolSet symbols;
    Load(symbols);
    ASSERT_FALSE(symbols.Match("clone", 100).incomplete);
    const std::string path = dir_ / "data\\proj.idx";
    std::string bytes = ReadBytes(path);
    for (size_t i = kIndexHeaderSize; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    IndexFile other;
    ASSERT_TRUE(other.OpenExisting(path));
    ASSERT_TRUE(other.WriteAt(kIndexHeaderSize, std::string_view(bytes).substr(kIndexHeaderSize)));
    const SymbolMatches matches = symbols.Match("clone", 100);
    EXPECT_TRUE(matches.incomplete);
    EXPECT_TRUE(matches.rows.empty());
    EXPECT_EQ(matches.matched, 8u);  // the names themselves were read before
}
