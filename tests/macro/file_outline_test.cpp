// FileOutline through the real quivern.dll: every tag of one file, by line, in the
// select dialog; the file's block is brought up to date on its own first.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_export_fixture.h"

using namespace quivern_dialogs;
using namespace testing_support;
using namespace window_driver;

namespace {

class FileOutlineTest : public DialogExportFixture {
protected:
    void SetUp() override {
        DialogExportFixture::SetUp();
        outline_ = Export("FileOutline");
        ASSERT_NE(outline_, nullptr);
        WriteBytes(Tree("Src\\main.c"), "int main(void) { return helper(); }\n");
        WriteBytes(Tree("Lib\\a.c"),
                   "struct point { int x; };\n"       // a struct and its member on line 1
                   "#define LIMIT 10\n"
                   "static int helper(void) { return LIMIT; }\n");
        WriteBytes(Tree("Lib\\empty.c"), "/* nothing to see */\n");
    }
    std::string Request(const std::string& file) const { return Settings() + "\t" + file; }

    // The outline of `file`; the user reads the rows and double-clicks row `choose`, or
    // cancels when it is negative.
    std::string Outline(const std::string& file, std::vector<DialogRow>& rows, std::string& title, int choose) {
        return Call(outline_, Request(file), [&] {
            HWND dialog = WaitForSelectDialog(kDialogWaitMs);
            if (dialog == nullptr) return;
            title = WindowText(dialog);
            ReadRowsAndAnswer(dialog, rows, choose);
        });
    }

    size_t CtagsRuns() const {
        const std::string log = ReadBytes(dir_ / "ctags.log");
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    }

    ScopedEnvironment ctagsLog_{"QUIVERN_CTAGS_LOG", dir_ / "ctags.log"};
    DialogExportFunction outline_ = nullptr;
};

}  // namespace

TEST_F(FileOutlineTest, BothNamesAreOneFunction) { EXPECT_EQ(Export("_FileOutline"), outline_); }

TEST_F(FileOutlineTest, EveryTagOfTheFileByLineAndTheChosenOneReturns) {
    std::vector<DialogRow> rows;
    std::string title;
    const std::string result = Outline(Tree("Lib\\a.c"), rows, title, 2);
    EXPECT_EQ(title, kSelectTitlePrefix + Tree("Lib\\a.c"));
    const std::vector<DialogRow> expected = {
        {"point", "1", "s", "file:"},
        {"x", "1", "m", "struct:point typeref:typename:int file:"},
        {"LIMIT", "2", "d", "file:"},
        {"helper", "3", "f", "typeref:typename:int file:"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(result, "0\t" + Tree("Lib\\a.c") + "\t2\t1");
}

// The search indexed the tree; after a change the outline runs ctags once, on that
// file, and stores what the update would store: the next search runs no ctags.
TEST_F(FileOutlineTest, AFileChangedSinceTheLastSearchIsIndexedOnce) {
    const DialogExportFunction labelSearch = Export("LabelSearch");
    ASSERT_EQ(Call(labelSearch, Request(Tree("Src\\main.c")) + "\tmain"), "0\t" + Tree("Src\\main.c") + "\t1\t1");
    const size_t runs = CtagsRuns();
    WriteBytes(Tree("Lib\\a.c"), "int first;\n\nint third(void) { return 3; }\n");
    std::vector<DialogRow> rows;
    std::string title;
    EXPECT_EQ(Outline(Tree("Lib\\a.c"), rows, title, -1), "2");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "first");
    EXPECT_EQ(rows[1].first, "third");
    EXPECT_EQ(CtagsRuns(), runs + 1);
    EXPECT_NE(ReadBytes(dir_ / "ctags.log").find(Lower(Tree("Lib\\a.c"))), std::string::npos);
    // Unchanged since: no ctags, neither for the outline nor for the next search.
    rows.clear();
    EXPECT_EQ(Outline(Tree("Lib\\a.c"), rows, title, -1), "2");
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(Call(labelSearch, Request(Tree("Src\\main.c")) + "\tthird"), "0\t" + Tree("Lib\\a.c") + "\t3\t1");
    EXPECT_EQ(CtagsRuns(), runs + 1);
}

TEST_F(FileOutlineTest, AFileOutsideAnyProjectAndAFileWithoutTags) {
    MakeDirs(dir_ / "Loose");
    WriteBytes(dir_ / "Loose\\one.c", "int lonely(void) { return 1; }\n");
    EXPECT_EQ(Call(outline_, Request(dir_ / "Loose\\one.c")), "0\t" + dir_ / "Loose\\one.c" + "\t1\t1");
    EXPECT_EQ(Call(outline_, Request(Tree("Lib\\empty.c"))), "1");
    EXPECT_EQ(Call(outline_, Request(Tree("Lib\\missing.c"))), "2");
    // The caller's spelling of the file comes back.
    EXPECT_EQ(Call(outline_, Request(dir_ / "Loose\\one.c") + "\t" + dir_ / "LOOSE\\ONE.C"),
              "0\t" + dir_ / "LOOSE\\ONE.C" + "\t1\t1");
}
