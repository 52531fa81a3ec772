// FileOutline through the real quivern.dll: every tag of one file, by line, in the
// select dialog; the file's block is brought up to date on its own first.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dialog_export_fixture.h"
#include "paths/path.h"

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
        {"point", "1", "s", "file:", "struct point { int x; };"},
        {"x", "1", "m", "struct:point typeref:typename:int file:", "struct point { int x; };"},
        {"LIMIT", "2", "d", "file:", "#define LIMIT 10"},
        {"helper", "3", "f", "typeref:typename:int file:", "static int helper(void) { return LIMIT; }"},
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

TEST_F(FileOutlineTest, MissingCtagsIsReportedOnce) {
    int boxes = 0;
    std::string result;
    {
        ScopedEnvironment path("PATH", dir_ / "macros");
        result = Call(outline_, Request(Tree("Lib\\a.c")), [&] {
            for (HWND box; (box = WaitForDialogShowing("ctags.exe error", boxes == 0 ? kDialogWaitMs : 1000)) != nullptr;) {
                if (AnswerMessageBox(box).found) ++boxes;
                WaitUntilGone(box);
            }
        });
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(result, "2");
}

// Cancel while ctags hangs on the file: the run ends at once, the call gives 2, and
// nothing of the run stays behind.
TEST_F(FileOutlineTest, CancelEndsAHungRunAtOnce) {
    IndexSlowly();
    const std::string bin = dir_ / "bin\\";
    DWORD cancelledAt = 0, endedAt = 0;
    bool selectShown = false;
    std::string result;
    {
        ScopedCtags hanging(CtagsKind::Bridge, "a.c", "hang", bin);
        result = Call(outline_, Request(Tree("Lib\\a.c")), [&] {
            HWND progress = WaitForProgressDialog(kDialogWaitMs);
            ASSERT_NE(progress, nullptr);
            while (ReadBytes(dir_ / "ctags.log").find("a.c") == std::string::npos) ::Sleep(20);
            // The button acts when it is released, at the end of the click.
            ClickControl(progress, kCancelId);
            cancelledAt = ::GetTickCount();
            while (!callDone_.load()) {
                if (HWND select = FindDialog({kListId})) {
                    selectShown = true;
                    ClickControl(select, kCancelId);
                }
                ::Sleep(2);
            }
            endedAt = ::GetTickCount();
        });
    }
    std::printf("the outline ended %lu ms after Cancel\n", static_cast<unsigned long>(endedAt - cancelledAt));
    EXPECT_EQ(result, "2");
    // A tenth of a second as a rule; the margin is for a loaded machine.
    EXPECT_LT(endedAt - cancelledAt, 3000u);
    EXPECT_FALSE(selectShown);
    EXPECT_EQ(ProcessesOf(bin + "ctags.exe"), 0u) << "a child outlived the cancel";
    EXPECT_EQ(FileNames(dir_ / "data\\", "quivern.*.tmp"), "");
    // Nothing was stored for it: the next outline runs ctags and lists the tags.
    std::vector<DialogRow> rows;
    std::string title;
    EXPECT_EQ(Outline(Tree("Lib\\a.c"), rows, title, -1), "2");
    EXPECT_EQ(rows.size(), 4u);
}

// To the file functions "aux.c" is the AUX device. With the Windows ctags where there
// is one: the search, the outline and the reference search all know its tags.
TEST_F(FileOutlineTest, AFileNamedLikeADeviceIsIndexed) {
    ScopedCtags windows(CtagsKind::Windows);
    std::unique_ptr<ScopedCtags> bridge;
    if (!windows.available()) bridge = std::make_unique<ScopedCtags>(CtagsKind::Bridge);
    const std::string aux = Tree("Lib\\aux.c");
    WriteBytes(LiteralPath(aux), "int in_aux(void) { return 1; }\nint use_aux(void) { return in_aux(); }\n");
    const std::string search = Settings() + "\t" + Tree("Src\\main.c") + "\tin_aux";
    EXPECT_EQ(Call(Export("LabelSearch"), search), "0\t" + aux + "\t1\t1");

    std::vector<DialogRow> rows;
    std::string title;
    EXPECT_EQ(Outline(aux, rows, title, 1), "0\t" + aux + "\t2\t1");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first + " " + rows[0].line + " " + rows[0].kind, "in_aux 1 f");
    EXPECT_EQ(rows[1].first + " " + rows[1].line + " " + rows[1].kind, "use_aux 2 f");

    std::vector<DialogRow> uses;
    EXPECT_EQ(Call(Export("ReferenceSearch"), search, [&] {
                  HWND dialog = WaitForSelectDialog(kDialogWaitMs);
                  if (dialog != nullptr) ReadRowsAndAnswer(dialog, uses, -1);
              }),
              "2");
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[0].line + " " + uses[0].kind, "1 f") << "the definition's kind";
    EXPECT_EQ(uses[1].line + " " + uses[1].kind, "2 -");
}
