// SymbolSearch through the real quivern.dll: a box for a name and the project's tags
// that match it, searched anew as the user types; Enter or a double click takes a row,
// Escape leaves. Driven from a user thread of this process, and through quivern-host.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_export_fixture.h"

using namespace quivern_dialogs;
using namespace testing_support;
using namespace window_driver;

namespace {

// The dialog's controls, written out here rather than taken from ui/.
const int kTextId = 106;
const int kSymbolListId = 107;
const int kStatusId = 108;

// In code page 932: シンボル検索, and the columns 名前, タイプ, ファイル名, 行番号.
const char kTitle[] = "\x83\x56\x83\x93\x83\x7b\x83\x8b\x8c\x9f\x8d\xf5";
const std::vector<std::string> kColumnTitles = {"\x96\xbc\x91\x4f", "\x83\x5e\x83\x43\x83\x76",
                                                "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc", "\x8d\x73\x94\xd4\x8d\x86"};
// 名前を入力してください, 一致する名前はありません, キャンセル
const char kTypeAName[] = "\x96\xbc\x91\x4f\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
const char kNoMatch[] = "\x88\xea\x92\x76\x82\xb7\x82\xe9\x96\xbc\x91\x4f\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
const char kCancelText[] = "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b";

HWND WaitForSymbolDialog() { return WaitForDialog({kTextId, kSymbolListId, kStatusId}, kDialogWaitMs); }

int SymbolRows(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageA(dialog, kSymbolListId, LVM_GETITEMCOUNT, 0, 0));
}

// The rows on the screen, as "name kind file line".
std::vector<std::string> SymbolRowTexts(HWND dialog) {
    std::vector<std::string> rows;
    for (int row = 0; row < SymbolRows(dialog); ++row) {
        std::string text;
        for (int column = 0; column < 4; ++column) {
            text += (column > 0 ? " " : "") + ListCellText(dialog, kSymbolListId, row, column);
        }
        rows.push_back(text);
    }
    return rows;
}

// Types a text into the box as keys do, one character after the other: over the initial
// text, which the box holds selected.
void Type(HWND dialog, const std::string& text) {
    const HWND box = GetDlgItem(dialog, kTextId);
    for (char c : text) SendMessageA(box, WM_CHAR, static_cast<BYTE>(c), 0);
}

// A key that the dialog handles, Enter or Escape, as the message loop gets it.
void PressKey(HWND dialog, WPARAM key) { PostMessageA(GetDlgItem(dialog, kTextId), WM_KEYDOWN, key, 0); }

class SymbolSearchTest : public DialogExportFixture {
protected:
    void SetUp() override {
        DialogExportFixture::SetUp();
        symbols_ = Export("SymbolSearch");
        ASSERT_NE(symbols_, nullptr);
        WriteBytes(Tree("Src\\main.c"), "int main(void) { return kernel_clone(); }\nint clone_it;\n");
        WriteBytes(Tree("Lib\\fork.c"), "int kernel_clone(void) { return 0; }\nstruct clone_args { int flags; };\n");
    }
    std::string Request(const std::string& text) const { return Settings() + "\t" + Tree("Src\\main.c") + "\t" + text; }
    std::string Search(const std::string& request, const std::function<void(HWND)>& user) {
        return Call(symbols_, request, [&user] {
            const HWND dialog = WaitForSymbolDialog();
            ASSERT_NE(dialog, nullptr);
            user(dialog);
            if (!WaitUntilGone(dialog, 5000)) {
                ADD_FAILURE() << "the dialog stayed open";
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        });
    }
    std::string Row(const std::string& name, char kind, const std::string& file, int line) const {
        return name + " " + kind + " " + Tree(file) + " " + std::to_string(line);
    }

    DialogExportFunction symbols_ = nullptr;
};

}  // namespace

TEST_F(SymbolSearchTest, BothNamesAreOneFunction) { EXPECT_EQ(Export("_SymbolSearch"), symbols_); }

// The box holds the initial text and the list its matches; what is typed replaces them.
TEST_F(SymbolSearchTest, TheListFollowsWhatIsTypedAndEnterTakesTheFirstRow) {
    std::vector<std::string> initial, typed;
    std::string text, title, status;
    std::vector<std::string> columns;
    const std::string result = Search(Request("clone"), [&](HWND dialog) {
        title = WindowText(dialog);
        for (int column = 0; column < 4; ++column) columns.push_back(ListColumnTitle(dialog, kSymbolListId, column));
        text = ControlText(dialog, kTextId);
        initial = SymbolRowTexts(dialog);
        // Typing over the selected initial text.
        Type(dialog, "kcl");
        typed = SymbolRowTexts(dialog);
        status = ControlText(dialog, kStatusId);
        PressKey(dialog, VK_RETURN);
    });
    EXPECT_EQ(title, kTitle);
    EXPECT_EQ(columns, kColumnTitles);
    EXPECT_EQ(text, "clone");
    EXPECT_EQ(initial, (std::vector<std::string>{Row("clone_it", 'v', "Src\\main.c", 2),
                                                 Row("clone_args", 's', "Lib\\fork.c", 2),
                                                 Row("kernel_clone", 'f', "Lib\\fork.c", 1)}));
    EXPECT_EQ(typed, std::vector<std::string>{Row("kernel_clone", 'f', "Lib\\fork.c", 1)});
    EXPECT_EQ(status, "1 \x8c\x8f");  // 1 件
    EXPECT_EQ(result, "0\t" + Tree("Lib\\fork.c") + "\t1\t1");
}

TEST_F(SymbolSearchTest, ADoubleClickTakesItsRowAndEscapeNone) {
    EXPECT_EQ(Search(Request("clone"),
                     [](HWND dialog) { ClickAt(ListRowCentre(dialog, kSymbolListId, 1), 2); }),
              "0\t" + Tree("Lib\\fork.c") + "\t2\t1");
    EXPECT_EQ(Search(Request("clone"), [](HWND dialog) { PressButton(dialog, kCancelId); }), "2");
    EXPECT_EQ(Search(Request("clone"), [](HWND dialog) { PressKey(dialog, VK_ESCAPE); }), "2");
    // The caller's spelling of a file comes back.
    EXPECT_EQ(Search(Request("kernel_clone") + "\t" + dir_ / "TREE\\LIB\\FORK.C",
                     [](HWND dialog) { PressButton(dialog, kOkId); }),
              "0\t" + dir_ / "TREE\\LIB\\FORK.C" + "\t1\t1");
}

// No text yet, or a text nothing matches: the line under the list says so, and Enter
// takes nothing.
TEST_F(SymbolSearchTest, NothingToTakeKeepsTheDialogOpen) {
    std::string empty, none, cancel;
    bool stayed = false;
    const std::string result = Search(Settings() + "\t" + Tree("Src\\main.c"), [&](HWND dialog) {
        empty = ControlText(dialog, kStatusId);
        cancel = ControlText(dialog, kCancelId);
        Type(dialog, "zzz");
        none = ControlText(dialog, kStatusId);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kOkId, BN_CLICKED), 0);
        stayed = IsWindowVisible(dialog) != FALSE;
        PressButton(dialog, kCancelId);
    });
    EXPECT_EQ(empty, kTypeAName);
    EXPECT_EQ(none, kNoMatch);
    EXPECT_EQ(cancel, kCancelText);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, "2");
}

// At most a few thousand rows, and a line that says how many more matched.
TEST_F(SymbolSearchTest, ALongListSaysHowManyMoreMatched) {
    std::string many;
    for (int i = 0; i < 3100; ++i) many += "int many_" + std::to_string(10000 + i) + ";\n";
    WriteBytes(Tree("Lib\\many.c"), many);
    int rows = 0;
    std::string status;
    Search(Request("many_"), [&](HWND dialog) {
        rows = SymbolRows(dialog);
        status = ControlText(dialog, kStatusId);
        PressButton(dialog, kCancelId);
    });
    EXPECT_EQ(rows, 3000);
    // 3000 件を表示しています。ほかに 100 件が一致しました
    EXPECT_EQ(status, "3000 \x8c\x8f\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\x82\xd9"
                      "\x82\xa9\x82\xc9 100 \x8c\x8f\x82\xaa\x88\xea\x92\x76\x82\xb5\x82\xdc\x82\xb5\x82\xbd");
}

TEST_F(SymbolSearchTest, TooFewFieldsShowTheInputMessage) {
    SeenMessageBox seen;
    const std::string result =
        Call(symbols_, Settings(), [&seen] { seen = AnswerMessageBox(WaitForDialogTitled("SymbolSearch")); });
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.texts, std::vector<std::string>{"input parameter"});
    EXPECT_EQ(result, "2");
}

// quivern-host types into the box, then writes the rows it shows.
TEST_F(SymbolSearchTest, TheHostTypesAndReportsTheRows) {
    const std::string rows = dir_ / "rows.txt";
    const RunResult run = RunProgram("\"" + BuiltFile("tools\\quivern-host.exe") + "\" --dll \"" +
                                     BuiltFile("quivern.dll") + "\" --answer-dialog \"" + rows + "\" --type kcl symbols \"" +
                                     Settings() + "\" \"" + Tree("Src\\main.c") + "\" cl");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 2u) << run.err;
    EXPECT_EQ(run.out, "2\r\n");  // the console text mode
    EXPECT_EQ(ReadBytes(rows), Row("kernel_clone", 'f', "Lib\\fork.c", 1) + "\n");
    EXPECT_NE(run.err.find("dialog after "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("typed 3 list after "), std::string::npos) << run.err;
}
