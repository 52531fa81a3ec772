// The incremental update: what is indexed again, what is dropped, and what an
// unchanged project costs (no ctags run at all).
#include "tagdb/tag_update.h"

#include <windows.h>

#include "project_fixture.h"
#include "tagdb/tag_lookup.h"

using namespace testing_support;

namespace {

// CharLowerBuffA works in place by the ANSI code page, so a two-byte character is treated as one
// and its trail byte is not mistaken for a letter.
std::string Lower(std::string text) {
    CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Creates a file whose full path may be longer than the ANSI calls accept.
void WriteLongNamedFile(const std::string& path) {
    std::wstring wide(L"\\\\?\\");
    // Each byte becomes one wide character, which is right for ASCII paths. The cast through
    // unsigned char prevents sign extension.
    for (char c : path) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

}  // namespace

class TagUpdateTest : public ProjectFixture {
protected:
    // Three files with one tag each are the baseline: the first search costs three ctags runs, and
    // the counts in the tests build on that.
    void SetUp() override {
        ProjectFixture::SetUp();
        WriteSource("Src\\main.c", "int main(void) { return 0; }\n");
        WriteSource("Lib\\one.c", "int one(void) { return 1; }\n");
        WriteSource("Lib\\two.h", "#define TWO 2\n");
    }
};

TEST_F(TagUpdateTest, UnchangedProjectRunsNoCtags) {
    ASSERT_EQ(Find("one").size(), 1u);
    EXPECT_EQ(CtagsRuns(), 3u);
    // Drops the steps of the first search, so that the check below sees those of the second alone.
    steps_.clear();
    ASSERT_EQ(Find("TWO").size(), 1u);
    EXPECT_EQ(CtagsRuns(), 3u);
    // Nothing to index: the analysis phase only reports its end.
    const std::vector<std::tuple<int, int, std::string>> done = {{3, 100, ""}};
    EXPECT_EQ(Steps(3), done);
}

TEST_F(TagUpdateTest, ChangedWriteTimeAloneIndexesAgain) {
    Find("one");
    WriteSource("Lib\\one.c", "int uno(void) { return 1; }\n");  // same size, new name
    // The size is unchanged, so the write time is what tells the update about the edit. Setting it
    // explicitly keeps the test independent of how fast it runs.
    SetWriteTime(Tree("Lib\\one.c"), 116444736000000000ull);
    EXPECT_TRUE(Find("one").empty());
    ASSERT_EQ(Find("uno").size(), 1u);
    // Three runs for the first search and one for the changed file.
    EXPECT_EQ(CtagsRuns(), 4u);
}

TEST_F(TagUpdateTest, DeletedFileLosesItsBlockNewFileGetsOne) {
    ASSERT_EQ(Find("one").size(), 1u);
    DeleteFileA(Tree("Lib\\one.c").c_str());
    WriteSource("Lib\\three.c", "int three;\n");
    EXPECT_TRUE(Find("one").empty());
    ASSERT_EQ(Find("three").size(), 1u);
    // The deleted file costs no run: 3 for the first search plus 1 for three.c.
    EXPECT_EQ(CtagsRuns(), 4u);
}

TEST_F(TagUpdateTest, FileMatchedByTwoPatternsIsEnteredOnce) {
    // one.c matches both *.c and o*.c, yet the table must count main.c, one.c and two.h once each,
    // and ctags must run once for each.
    Configure({"Src", "Lib"}, "*.c;o*.c;*.h");
    const TagConfig config(Settings(), Tree("Src\\main.c"));
    FindDataMaps table;
    // The callback is asked whether to cancel; answering false lets the collection run to its end.
    ASSERT_TRUE(CollectSourceFiles([](int, int, const std::string&) { return false; }, config.configData, table));
    EXPECT_EQ(table.count, 3u);
    ASSERT_EQ(Find("one").size(), 1u);
    EXPECT_EQ(CtagsRuns(), 3u);
}

TEST_F(TagUpdateTest, PathsOf260CharactersAreLeftOut) {
    const std::string directory = Lower(Tree("Lib\\"));
    // The 2 stands for ".c". With a directory of 40 characters, 217 letters are added: 40 + 217 +
    // 2 = 259, which with the closing NUL just fills 260 bytes.
    std::string fits = directory + std::string(259 - directory.size() - 2, 'f') + ".c";
    std::string tooLong = directory + std::string(260 - directory.size() - 2, 'g') + ".c";
    WriteLongNamedFile(fits);
    WriteLongNamedFile(tooLong);
    const TagConfig config(Settings(), Tree("Src\\main.c"));
    FindDataMaps table;
    ASSERT_TRUE(CollectSourceFiles([](int, int, const std::string&) { return false; }, config.configData, table));
    bool sawFits = false;
    // The keys are lower-case full paths, which is why fits was built on the lowered directory and
    // can be compared exactly.
    for (auto& row : table.maps) {
        for (auto& map : row) {
            for (auto& entry : map) {
                EXPECT_LT(entry.first.size(), 260u);
                sawFits = sawFits || entry.first == fits;
            }
        }
    }
    EXPECT_TRUE(sawFits);
    // The three files of SetUp and the one that fits.
    EXPECT_EQ(table.count, 4u);
}

TEST_F(TagUpdateTest, NamesWithNegativeHashAreIndexedAndFound) {
    // あ (0x82 0xA0) many times: the byte sum of the path is negative.
    std::string name;
    // As signed chars the two bytes are -126 and -96, so 40 pairs add -8880, enough to outweigh
    // the ASCII part of an ordinary path.
    for (int i = 0; i < 40; ++i) name += "\x82\xa0";
    name += ".c";
    // The remainder of a negative sum can still be 0: lengthen until it is not.
    while (HashPath(Lower(Tree("Lib\\")) + name) >= 0) name = "k" + name;
    WriteSource("Lib\\" + name, "int kana_label;\n");
    const std::vector<SearchResult> hits = Find("kana_label");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].file, Tree("Lib\\" + name));
    EXPECT_EQ(CtagsRuns(), 4u);
    Find("kana_label");
    EXPECT_EQ(CtagsRuns(), 4u);  // its block is kept like any other
}

TEST_F(TagUpdateTest, CancelDuringAnalysisKeepsWhatWasStored) {
    int analysed = 0;
    // The && order matters: analysed counts just the phase 3 steps below 100 percent. The third
    // such step cancels, by which time two files have been run through ctags.
    cancel_ = [&analysed](int phase, int percent) { return phase == 3 && percent < 100 && ++analysed == 3; };
    std::vector<SearchResult> results;
    EXPECT_FALSE(Find("one", results));
    EXPECT_EQ(CtagsRuns(), 2u);
    cancel_ = nullptr;
    ASSERT_EQ(Find("one").size(), 1u);
    ASSERT_EQ(Find("main").size(), 1u);
    // Two runs before the cancel and one after it, which shows that the two finished blocks had
    // been saved.
    EXPECT_EQ(CtagsRuns(), 3u);  // only the file not stored before
}

TEST_F(TagUpdateTest, CheckReportsItsShareOfTheStoredBlocks) {
    Find("one");
    // With all sources gone, the three stored blocks are still walked: after 1, 2 and 3 of them
    // the share is 33, 66 and 100, rounded down.
    for (const char* name : {"Src\\main.c", "Lib\\one.c", "Lib\\two.h"}) DeleteFileA(Tree(name).c_str());
    steps_.clear();
    Find("one");
    std::vector<int> percents;
    for (const auto& step : Steps(2)) percents.push_back(std::get<1>(step));
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100}));
}

TEST_F(TagUpdateTest, DatabaseHeldOpenFailsWithoutRunningCtags) {
    // Creates the database first, since OPEN_EXISTING below needs the file to be there.
    Find("one");
    const size_t runs = CtagsRuns();
    WriteSource("Lib\\four.c", "int four;\n");
    // Share mode 0 keeps every other open of the database out until the handle is closed.
    HANDLE holder = CreateFileA(TagFile().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::vector<SearchResult> results;
    const DWORD start = GetTickCount();
    EXPECT_FALSE(Find("four", results));
    // The unsigned difference stays right even if the tick count wraps to 0 during the wait.
    EXPECT_GE(GetTickCount() - start, 9000u);  // it waited for the other user first
    CloseHandle(holder);
    EXPECT_EQ(CtagsRuns(), runs);
    // Once the holder is gone the same search succeeds, so the failed attempt left nothing that
    // blocks a later one.
    ASSERT_EQ(Find("four").size(), 1u);
}
