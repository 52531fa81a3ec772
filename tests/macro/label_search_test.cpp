// LabelSearch through the real quivern.dll, as the editor calls it: this thread owns
// the editor window and serves the dialogs, a user thread answers them with real input.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialog_export_fixture.h"
#include "quivern_dll.h"
#include "support/quivern_dialogs.h"
#include "support/test_support.h"
#include "support/window_driver.h"
#include "win/handle.h"

using namespace quivern_dialogs;
using namespace testing_support;
using namespace window_driver;

namespace {

// Each test starts on a new tree without a database, so its first search has to index before it
// can answer. The result string opens with a code: 0 with file and line for a hit, 1 for no hit, 2
// when nothing was chosen or the run failed, 3 for a call that cannot be used. Searches go through
// Call in this process, except where the searching process itself must be killed; StartHost
// provides that one.
class LabelSearchTest : public DialogExportFixture {
protected:
    void SetUp() override {
        DialogExportFixture::SetUp();
        labelSearch_ = Export("LabelSearch");
        ASSERT_NE(labelSearch_, nullptr);
        // The label triple has one hit in each of the three files and single_one has exactly one,
        // so a test can pick between the select dialog and an immediate return.
        WriteBytes(Tree("Src\\main.c"), "int main(void) { return 0; }\nvoid triple(void) {}\n");
        WriteBytes(Tree("Lib\\a.c"), "int single_one;\nint triple;\n");
        WriteBytes(Tree("Lib\\b.h"), "#define triple 3\n");
    }
    std::string Request(const std::string& label) const {
        // Three fields parted by tabs. The slash binds tighter than the plus, so dir_ / "macros"
        // is already joined when the first tab is appended.
        return dir_ / "macros" + "\t" + Tree("Src\\main.c") + "\t" + label;
    }
    // `user` runs on a second thread that Call joins before it returns, so locals it fills can be
    // read afterwards without a lock. Leave it out only when no dialog is expected, since nobody
    // would answer one.
    std::string Search(const std::string& request, const std::function<void()>& user = nullptr) {
        return Call(labelSearch_, request, user);
    }
    // The host program searching `label` in a process of its own, without a console and
    // without standard handles (its output is not wanted here); invalid when it cannot
    // be started.
    win::KernelHandle StartHost(const std::string& label) const {
        // The paths are quoted because they may hold spaces; the label is not, so it must be a
        // single word. CreateProcessA takes a writable buffer, hence the named string.
        std::string line = "\"" + BuiltFile("tools\\quivern-host.exe") + "\" --dll \"" + BuiltFile("quivern.dll") +
                           "\" label \"" + dir_ / "macros" + "\" \"" + Tree("Src\\main.c") + "\" " + label;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                            &process)) {
            return win::KernelHandle();
        }
        // Only the process handle is needed later, to kill the host and wait for it; the thread
        // handle would otherwise leak.
        CloseHandle(process.hThread);
        return win::KernelHandle(process.hProcess);
    }

    DialogExportFunction labelSearch_ = nullptr;
};

}  // namespace

TEST_F(LabelSearchTest, BothNamesAreOneFunction) {
    EXPECT_EQ(Export("_LabelSearch"), labelSearch_);
}

TEST_F(LabelSearchTest, OneHitReturnsAtOnceWithoutADialog) {
    std::atomic<bool> sawDialog{false};
    const std::string result = Search(Request("single_one"), [&] {
        // callDone_ is what ends this thread: Call sets it before the join, which would otherwise
        // wait forever.
        while (!callDone_) {
            if (FindDialog({kListId}) || FindDialog({kProgressBarId})) sawDialog = true;
            Sleep(10);
        }
    });
    EXPECT_EQ(result, "0\t" + Tree("Lib\\a.c") + "\t1\t1");
    EXPECT_FALSE(sawDialog);
    EXPECT_EQ(Search(Request("nowhere")), "1");
}

TEST_F(LabelSearchTest, SeveralHitsAreOfferedAndTheDoubleClickedOneReturns) {
    std::string title;
    std::vector<std::string> files;
    std::vector<std::string> lines;
    const std::string result = Search(Request("triple"), [&] {
        HWND dialog = WaitForSelectDialog(kDialogWaitMs);
        // A failed ASSERT leaves only this lambda, not the test, so the checks after the call
        // still run.
        ASSERT_NE(dialog, nullptr);
        title = WindowText(dialog);
        for (int row = 0; row < RowCount(dialog); ++row) {
            files.push_back(CellText(dialog, row, 0));
            lines.push_back(CellText(dialog, row, 1));
        }
        // Row 1 is the second of three, so an export that returned the first hit regardless of the
        // choice would be noticed.
        ClickAt(ListRowCentre(dialog, kListId, 1), 2);
        // If the double click did not close the dialog, the posted cancel should, so that the
        // export returns and the test fails instead of hanging.
        if (!WaitUntilGone(dialog, 5000)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(title, kSelectTitlePrefix + "triple");
    ASSERT_EQ(files.size(), 3u);
    // Hits in block order: the tree's files in the order the update stored them.
    ASSERT_EQ(result.rfind("0\t", 0), 0u) << result;
    // The expected result is built from the rows the user read, because this test does not fix
    // their order; the sorted copy below then checks which files they were.
    EXPECT_EQ(result, "0\t" + files[1] + "\t" + lines[1] + "\t1");
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{Tree("Lib\\a.c"), Tree("Lib\\b.h"), Tree("Src\\main.c")}));
}

// The key goes to the window with the keyboard focus, as the user's would.
void PressEnter() {
    INPUT keys[2] = {};
    for (INPUT& key : keys) {
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = VK_RETURN;
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

// With RANKED_LIST = 1 the definitions come nearest first (the current file, its
// directory with definitions before prototypes, its subdirectory, then the rest), each
// with its line of code, and the first row is selected: Enter takes it. Without the
// setting the list keeps the search's order and its four columns, and nothing is
// selected.
TEST_F(LabelSearchTest, RankedListNearestFirstWithItsCodeAndTheFirstRowSelected) {
    MakeDirs(Tree("Src\\Sub"));
    WriteBytes(dir_ / "cfg\\proj.cfg", "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Tree" +
                                             "\r\nFILE_PATTERNS = *.c;*.h;\r\nCTAGS_OPTION = --kinds-C=+p\r\n\r\n"
                                             "[Directory]\r\nSrc\r\nSrc\\Sub\r\nLib\r\n");
    WriteBytes(Tree("Src\\proto.h"), "void triple(void);\n");
    WriteBytes(Tree("Src\\other.c"), "\tint\ttriple;\n");
    WriteBytes(Tree("Src\\Sub\\deep.c"), "static int triple = 1;\n");
    struct Seen {
        std::vector<DialogRow> rows;
        int columns = 0;
        int selected = -2;
    };
    const auto look = [this](Seen& seen, bool enter) {
        return [this, &seen, enter] {
            HWND dialog = WaitForSelectDialog(kDialogWaitMs);
            ASSERT_NE(dialog, nullptr);
            seen.columns = ColumnCount(dialog);
            seen.selected = static_cast<int>(SendDlgItemMessageA(dialog, kListId, LVM_GETNEXTITEM,
                                                                 static_cast<WPARAM>(-1), LVNI_SELECTED));
            if (!enter) {
                ReadRowsAndAnswer(dialog, seen.rows, -1);
                return;
            }
            for (int row = 0; row < RowCount(dialog); ++row) {
                seen.rows.push_back({CellText(dialog, row, 0), CellText(dialog, row, 1), CellText(dialog, row, 2),
                                     CellText(dialog, row, 3), CellText(dialog, row, 4)});
            }
            SetForegroundWindow(dialog);
            PressEnter();
            if (!WaitUntilGone(dialog, 5000)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        };
    };
    Seen plain;
    EXPECT_EQ(Search(Request("triple"), look(plain, false)), "2");
    EXPECT_EQ(plain.columns, 4);
    EXPECT_EQ(plain.selected, -1);
    ASSERT_EQ(plain.rows.size(), 6u);

    WriteSettings("RANKED_LIST = 1\r\n");
    Seen ranked;
    EXPECT_EQ(Search(Request("triple"), look(ranked, true)), "0\t" + Tree("Src\\main.c") + "\t2\t1");
    EXPECT_EQ(ranked.columns, 5);
    EXPECT_EQ(ranked.selected, 0);
    ASSERT_EQ(ranked.rows.size(), 6u);
    const std::vector<DialogRow> nearest = {
        {Tree("Src\\main.c"), "2", "f", "typeref:typename:void", "void triple(void) {}"},
        {Tree("Src\\other.c"), "1", "v", "typeref:typename:int", "int     triple;"},
        {Tree("Src\\proto.h"), "1", "p", "typeref:typename:void", "void triple(void);"},
        {Tree("Src\\Sub\\deep.c"), "1", "v", "typeref:typename:int file:", "static int triple = 1;"},
    };
    EXPECT_EQ(std::vector<DialogRow>(ranked.rows.begin(), ranked.rows.begin() + 4), nearest);
    std::vector<std::string> rest = {ranked.rows[4].first, ranked.rows[5].first};
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{Tree("Lib\\a.c"), Tree("Lib\\b.h")}));
}

TEST_F(LabelSearchTest, NoChoiceGivesTwo) {
    // `act` runs on the user thread and must close the dialog, or the export would not return.
    struct Case { const char* name; std::function<void(HWND)> act; };
    const Case cases[] = {
        {"OK without a selection", [](HWND dialog) { ClickControl(dialog, kOkId); }},
        {"Cancel", [](HWND dialog) { ClickControl(dialog, kCancelId); }},
    };
    for (const Case& c : cases) {
        const std::string result = Search(Request("triple"), [&c] {
            HWND dialog = WaitForSelectDialog(kDialogWaitMs);
            ASSERT_NE(dialog, nullptr);
            c.act(dialog);
        });
        EXPECT_EQ(result, "2") << c.name;
    }
}

TEST_F(LabelSearchTest, CancelInTheProgressDialogGivesTwoAndNoChoice) {
    IndexSlowly();
    // With the three files of SetUp this makes 63 files at one ctags run each, which keeps the
    // progress dialog up long enough to be cancelled.
    for (int i = 0; i < 60; ++i) {
        WriteBytes(Tree("Lib\\many" + std::to_string(i) + ".c"), "int triple_" + std::to_string(i) + ";\n");
    }
    std::atomic<bool> sawSelect{false};
    const std::string result = Search(Request("triple"), [&] {
        HWND progress = WaitForProgressDialog(kDialogWaitMs);
        ASSERT_NE(progress, nullptr);
        ClickControl(progress, kCancelId);
        // Keeps watching for about a second, 50 times 20 ms, since a select dialog could still
        // come up after the click.
        for (int i = 0; i < 50; ++i) {
            if (FindDialog({kListId})) sawSelect = true;
            Sleep(20);
        }
    });
    EXPECT_EQ(result, "2");
    EXPECT_FALSE(sawSelect);
}

TEST_F(LabelSearchTest, UnusableCallsGiveThree) {
    // The export is called directly here, because Call would supply a live owner window.
    EXPECT_STREQ(labelSearch_(nullptr, Request("single_one").c_str()), "3");
    // A destroyed window leaves a handle that is not null yet names no window, so a bare null test
    // would let it through.
    HWND gone = CreateWindowExA(0, "STATIC", "gone", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    EXPECT_STREQ(labelSearch_(gone, Request("single_one").c_str()), "3");
    OwnerWindow owner;
    EXPECT_STREQ(labelSearch_(owner.get(), nullptr), "3");
    EXPECT_FALSE(Exists(dir_ / "data\\proj.tag"));  // no work was done
}

TEST_F(LabelSearchTest, TooFewFieldsShowTheInputMessage) {
    SeenMessageBox seen;
    // The label field is left out. The answer is 2 and not 3: the window and the pointer are
    // usable, so the export gets as far as telling the user.
    const std::string result = Search(dir_ / "macros" + "\t" + Tree("Src\\main.c"),
                                      [&seen] { seen = AnswerMessageBox(WaitForDialogTitled("LabelSearch")); });
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.texts, std::vector<std::string>{"input parameter"});
    EXPECT_EQ(result, "2");
}

// Once, however many children would have run.
TEST_F(LabelSearchTest, MissingCtagsIsReportedOnce) {
    WriteSettings("CTAGS_JOBS = 8\r\nCTAGS_BATCH = 1\r\n");
    for (int i = 0; i < 12; ++i) WriteBytes(Tree("Lib\\n" + std::to_string(i) + ".c"), "int n_" + std::to_string(i) + ";\n");
    std::vector<SeenMessageBox> boxes;
    std::string result;
    {
        ScopedEnvironment path("PATH", dir_ / "macros");
        // The box has the platform's default caption: find it by its text.
        result = Search(Request("single_one"), [&boxes] {
            for (HWND box; (box = WaitForDialogShowing("ctags.exe error", boxes.empty() ? 10000 : 1000)) != nullptr;) {
                boxes.push_back(AnswerMessageBox(box));
                WaitUntilGone(box);
            }
        });
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].texts, std::vector<std::string>{"ctags.exe error"});
    EXPECT_TRUE(boxes[0].errorIcon);
    EXPECT_EQ(result, "2");
}

// With CTAGS_UNIVERSAL_ONLY = 1, another program named ctags.exe is refused, and the
// message names it and its folder.
TEST_F(LabelSearchTest, ARefusedCtagsIsNamedWithItsFolder) {
    WriteSettings("CTAGS_UNIVERSAL_ONLY = 1\r\n");
    const std::string folder = BuiltFile("tests\\not-ctags");
    ScopedEnvironment path("PATH", folder);
    SeenMessageBox seen;
    const std::string result = Search(Request("single_one"), [&seen] {
        seen = AnswerMessageBox(WaitForDialogShowing("ctags.exe error", kDialogWaitMs));
    });
    ASSERT_TRUE(seen.found);
    std::string text;
    for (const std::string& piece : seen.texts) text += piece;
    EXPECT_NE(text.find(folder + "\\ctags.exe"), std::string::npos) << text;
    EXPECT_NE(text.find("Universal Ctags"), std::string::npos) << text;
    EXPECT_NE(text.find("Exuberant Ctags 5.8"), std::string::npos) << text;
    EXPECT_NE(text.find(" " + folder + " "), std::string::npos) << text;
    EXPECT_EQ(result, "2");
    EXPECT_FALSE(Exists(dir_ / "data\\proj.ctg"));
}

// The box is owned by the progress window, which comes at once when the search fails
// sooner than it would, and is in front: without an owner it sat under the progress
// window, and the user saw a progress bar that no longer moved.
TEST_F(LabelSearchTest, TheCtagsMessageIsOwnedByTheProgressWindowAndInFront) {
    ASSERT_EQ(Search(Request("single_one")), "0\t" + Tree("Lib\\a.c") + "\t1\t1");
    for (const bool progressFirst : {false, true}) {
        SCOPED_TRACE(progressFirst ? "the progress window was there first" : "the search failed at once");
        WriteBytes(Tree("Lib\\new" + std::to_string(progressFirst) + ".c"), "int fresh;\n");
        ScopedEnvironment path("PATH", dir_ / "macros");
        SeenMessageBox seen;
        HWND progress = nullptr, front = nullptr;
        const std::string result = Search(Request("single_one"), [&] {
            // Another program holds the database for a while: the search waits, with its
            // progress window, then finds no ctags.
            if (progressFirst) {
                const win::FileHandle held(CreateFileA((dir_ / "data\\proj.tag").c_str(), GENERIC_READ, 0, nullptr,
                                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                ASSERT_TRUE(held.IsValid());
                ASSERT_NE(WaitForProgressDialog(kDialogWaitMs), nullptr);
            }
            HWND box = WaitForDialogShowing("ctags.exe error", kDialogWaitMs);
            progress = FindDialog({kProgressBarId});
            front = GetForegroundWindow();
            seen = AnswerMessageBox(box);
        });
        ASSERT_TRUE(seen.found);
        EXPECT_NE(progress, nullptr);
        EXPECT_EQ(seen.owner, progress);
        EXPECT_EQ(front, seen.window);
        EXPECT_EQ(result, "2");
    }
}

// Kills the host program while it indexes, at a few moments, then searches again: the
// database that the killed run left must give the complete, correct hits.
TEST_F(LabelSearchTest, KilledMidUpdateLeavesAUsableDatabase) {
    IndexSlowly();
    for (int i = 0; i < 40; ++i) {
        WriteBytes(Tree("Lib\\k" + std::to_string(i) + ".c"), "int killed_" + std::to_string(i) + ";\n");
    }
    for (DWORD killAfter : {300u, 900u, 1700u}) {
        win::KernelHandle host = StartHost("killed_0");
        ASSERT_TRUE(host.IsValid());
        Sleep(killAfter);
        // TerminateProcess gives the host no chance to clean up and can return before the process
        // has ended, hence the wait before the tree is changed again.
        TerminateProcess(host.Get(), 9);
        WaitForSingleObject(host.Get(), 10000);
        // A new file each round, so that every round has work to interrupt.
        WriteBytes(Tree("Lib\\round" + std::to_string(killAfter) + ".c"), "int round_" + std::to_string(killAfter) + ";\n");
    }
    // Takes 0, 13, 26 and 39, a sample from the first file to the last. The first of these
    // searches has to finish whatever the killed runs left undone.
    for (int i = 0; i < 40; i += 13) {
        const std::string label = "killed_" + std::to_string(i);
        EXPECT_EQ(Search(Request(label)), "0\t" + Tree("Lib\\k" + std::to_string(i) + ".c") + "\t1\t1") << label;
    }
    EXPECT_EQ(Search(Request("round_900")), "0\t" + Tree("Lib\\round900.c") + "\t1\t1");
    EXPECT_EQ(Search(Request("single_one")), "0\t" + Tree("Lib\\a.c") + "\t1\t1");
}

// Kills the host while a ctags run hangs and others wait to be stored: the children go
// with it, and its temporary files are gone by the end of the next search at the latest.
TEST_F(LabelSearchTest, KilledMidIndexLeavesNoChildAndNoTemporaryFile) {
    // Sixteen files at up to three per run need at least six runs, so others can be busy while one
    // hangs.
    WriteSettings("CTAGS_JOBS = 4\r\nCTAGS_BATCH = 3\r\n");
    for (int i = 0; i < 12; ++i) {
        WriteBytes(Tree("Lib\\k" + std::to_string(i) + ".c"), "int killed_" + std::to_string(i) + ";\n");
    }
    WriteBytes(Tree("Src\\hung.c"), "int hung_one;\n");
    const std::string bin = dir_ / "bin\\";
    auto temporaryFiles = [this] { return FileNames(dir_ / "data\\", "quivern.*.tmp"); };
    {
        ScopedEnvironment log("QUIVERN_CTAGS_LOG", dir_ / "ctags.log");
        const CtagsKind kind = WindowsCtagsProgram().empty() ? CtagsKind::Bridge : CtagsKind::Windows;
        // The hanging ctags is addressed by its full path in the test's own bin directory, which
        // tells it apart from a ctags installed elsewhere.
        ScopedCtags hanging(kind, "hung.c", "hang", bin);
        win::KernelHandle host = StartHost("killed_0");
        ASSERT_TRUE(host.IsValid());
        auto hangs = [&] { return ReadBytes(dir_ / "ctags.log").find("hung.c") != std::string::npos; };
        // The kill tests something only once ctags has reached hung.c and a temporary file exists.
        // The unsigned subtraction stays right when GetTickCount wraps.
        for (const DWORD start = GetTickCount(); GetTickCount() - start < kDialogWaitMs;) {
            if (hangs() && temporaryFiles() != "") break;
            Sleep(20);
        }
        EXPECT_NE(temporaryFiles(), "") << "the hung run had no output file";
        TerminateProcess(host.Get(), 9);
        WaitForSingleObject(host.Get(), 10000);
        // The children may need a moment to end after the host, so they get up to 5 s, looked at
        // every 50 ms.
        for (DWORD waited = 0; waited < 5000 && ProcessesOf(bin + "ctags.exe") > 0; waited += 50) Sleep(50);
        EXPECT_EQ(ProcessesOf(bin + "ctags.exe"), 0u) << "a ctags child outlived the host";
    }
    // The run on hung.c never finished, so this search must index the file anew. Temporary files
    // are checked only after it, because the kill itself may leave some.
    EXPECT_EQ(Search(Request("hung_one")), "0\t" + Tree("Src\\hung.c") + "\t1\t1");
    EXPECT_EQ(temporaryFiles(), "");
    EXPECT_EQ(Search(Request("killed_11")), "0\t" + Tree("Lib\\k11.c") + "\t1\t1");
}
