// The select dialog on real windows: this thread plays the editor's thread, a worker
// thread offers the rows, and a user thread reads the dialog and clicks it.
#include "ui/select_dialog.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "support/quivern_dialogs.h"
#include "support/window_driver.h"

using namespace quivern_dialogs;
using namespace window_driver;

namespace {

const SelectData kRows[] = {
    {"c:\\src\\alpha.c", 12, 'f', "int alpha(void)"},
    {"c:\\src\\\x95\x5c\\beta.c", 345, 'v', "static int alpha;"},  // 表 ends in a backslash byte
    {"c:\\src\\boot.asm", 6789, 'l', ""},
};

struct Outcome {
    int result = -1;
    SelectData chosen = {nullptr, 0, 0, nullptr};
    bool dialogSeen = false;
};

LRESULT ToList(HWND dialog, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendDlgItemMessageA(dialog, kListId, message, wParam, lParam);
}

std::string CellText(HWND dialog, int item, int subItem) { return ListCellText(dialog, kListId, item, subItem); }

std::string HeaderText(HWND dialog, int column) {
    char text[256] = "";
    HDITEMA item = {};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    const auto header = reinterpret_cast<HWND>(ToList(dialog, LVM_GETHEADER));
    ::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    return text;
}

int ColumnAlignment(HWND dialog, int column) {
    LVCOLUMNA description = {};
    description.mask = LVCF_FMT;
    ToList(dialog, LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&description));
    return description.fmt & LVCFMT_JUSTIFYMASK;
}

POINT RowCentre(HWND dialog, int item) { return ListRowCentre(dialog, kListId, item); }

class SelectDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterCommonControls(); }

    // One choice as a label search makes it: the worker offers the rows, this thread
    // serves the dialog, and `user` acts on the dialog once it is up. A user who
    // leaves the dialog open is helped out with Cancel, so no test hangs.
    Outcome Offer(const SelectData* rows, unsigned count, const char* label,
                  const std::function<void(HWND)>& user) {
        UCSelectDialog select(::GetModuleHandleA(nullptr), owner.get());
        Outcome outcome;
        std::thread worker([&] { outcome.result = static_cast<int>(select.OfferChoice(rows, count, label, outcome.chosen)); });
        std::thread player([&] {
            const HWND dialog = WaitForSelectDialog(count > 1 ? 10000 : 300);
            if (dialog == nullptr) return;
            outcome.dialogSeen = true;
            user(dialog);
            if (!WaitUntilGone(dialog, 5000)) {
                ADD_FAILURE() << "the dialog stayed open";
                ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        });
        select.RunOnUiThread();
        worker.join();
        player.join();
        return outcome;
    }

    OwnerWindow owner;
};

TEST_F(SelectDialogTest, DialogComesFromItsTemplate) {
    const Outcome outcome = Offer(kRows, 3, "alpha", [&](HWND dialog) {
        ExpectDialogFrame(dialog, owner.get(), 320, 165);
        // The list view turns the template's WS_BORDER into a client edge.
        const DWORD listStyle = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP;
        const TemplateControl controls[] = {
            {kListId, WC_LISTVIEWA, "", 10, 10, 300, 130, listStyle, WS_EX_CLIENTEDGE},
            {kOkId, "Button", "OK", 105, 145, 50, 14, WS_TABSTOP | WS_GROUP, 0},
            {kCancelId, "Button", "Cancel", 165, 145, 50, 14, WS_TABSTOP | WS_GROUP, 0},
            {kCopyId, "Button", "Copy", 260, 145, 50, 14, WS_TABSTOP | WS_GROUP, 0},
        };
        for (const TemplateControl& control : controls) ExpectControl(dialog, control);
        ClickControl(dialog, kCancelId);
    });
    EXPECT_TRUE(outcome.dialogSeen);
}

TEST_F(SelectDialogTest, ShowsTheRowsInOrderUnderTheFourColumns) {
    const Outcome outcome = Offer(kRows, 3, "alpha", [](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), kSelectTitlePrefix + "alpha");
        struct Column {
            const char* title;
            int percent;
            int alignment;
        };
        const Column columns[] = {
            {"\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc", 60, LVCFMT_LEFT},  // ファイル名
            {"\x8d\x73\x94\xd4\x8d\x86", 10, LVCFMT_RIGHT},                  // 行番号
            {"\x83\x5e\x83\x43\x83\x76", 10, LVCFMT_CENTER},                 // タイプ
            {"\x94\xf5\x8d\x6c", 20, LVCFMT_LEFT},                           // 備考
        };
        RECT list = {};
        ::GetWindowRect(::GetDlgItem(dialog, kListId), &list);
        const auto header = reinterpret_cast<HWND>(ToList(dialog, LVM_GETHEADER));
        ASSERT_EQ(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(HeaderText(dialog, i), columns[i].title) << "column " << i;
            EXPECT_EQ(ToList(dialog, LVM_GETCOLUMNWIDTH, i), (list.right - list.left) * columns[i].percent / 100)
                << "column " << i;
            EXPECT_EQ(ColumnAlignment(dialog, i), columns[i].alignment) << "column " << i;
        }
        const char* const cells[3][4] = {
            {"c:\\src\\alpha.c", "12", "f", "int alpha(void)"},
            {"c:\\src\\\x95\x5c\\beta.c", "345", "v", "static int alpha;"},
            {"c:\\src\\boot.asm", "6789", "l", ""},
        };
        ASSERT_EQ(ToList(dialog, LVM_GETITEMCOUNT), 3);
        for (int item = 0; item < 3; ++item) {
            for (int sub = 0; sub < 4; ++sub) {
                EXPECT_EQ(CellText(dialog, item, sub), cells[item][sub]) << item << "," << sub;
            }
        }
        EXPECT_EQ(ToList(dialog, LVM_GETSELECTEDCOUNT), 0);
        ClickControl(dialog, kCancelId);
    });
    EXPECT_TRUE(outcome.dialogSeen);
    EXPECT_EQ(outcome.result, 2);
}

TEST_F(SelectDialogTest, ALongLabelIsCutToTheFormatLimit) {
    const std::string label(2000, 'x');
    Offer(kRows, 2, label.c_str(), [](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), (kSelectTitlePrefix + std::string(2000, 'x')).substr(0, 1023));
        ClickControl(dialog, kCancelId);
    });
}

TEST_F(SelectDialogTest, DoubleClickOnTheSecondRowChoosesIt) {
    const Outcome outcome = Offer(kRows, 3, "alpha", [](HWND dialog) { ClickAt(RowCentre(dialog, 1), 2); });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.chosen.file, kRows[1].file);
    EXPECT_EQ(outcome.chosen.line, 345);
    EXPECT_EQ(outcome.chosen.kind, 'v');
    EXPECT_EQ(outcome.chosen.extension, kRows[1].extension);
}

TEST_F(SelectDialogTest, DoubleClickOnEmptySpaceKeepsTheDialogOpen) {
    const Outcome outcome = Offer(kRows, 3, "alpha", [](HWND dialog) {
        RECT list = {};
        ::GetWindowRect(::GetDlgItem(dialog, kListId), &list);
        ClickAt({(list.left + list.right) / 2, list.bottom - 10}, 2);
        ::Sleep(500);
        EXPECT_TRUE(::IsWindowVisible(dialog));
        ClickControl(dialog, kCancelId);
    });
    EXPECT_EQ(outcome.result, 2);
}

TEST_F(SelectDialogTest, OkAndCancelDecideByTheSelection) {
    struct Case {
        int clickRow;  // -1: none
        int button;
        int result;
        int chosenRow;
    };
    const Case cases[] = {
        {-1, kOkId, 2, -1},  // OK without a selection is no choice
        {-1, kCancelId, 2, -1},
        {2, kOkId, 0, 2},
        {2, kCancelId, 2, -1},  // Cancel ignores the selection
    };
    for (const Case& c : cases) {
        const Outcome outcome = Offer(kRows, 3, "alpha", [&c](HWND dialog) {
            if (c.clickRow >= 0) {
                ClickAt(RowCentre(dialog, c.clickRow));
                ::Sleep(300);
                EXPECT_EQ(ToList(dialog, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), c.clickRow);
            }
            ClickControl(dialog, c.button);
        });
        EXPECT_EQ(outcome.result, c.result) << "row " << c.clickRow << " button " << c.button;
        if (c.chosenRow >= 0) {
            EXPECT_EQ(outcome.chosen.file, kRows[c.chosenRow].file);
        }
    }
}

TEST_F(SelectDialogTest, CopyPutsTheRowsOnTheClipboardAndLeavesTheDialogOpen) {
    ClearClipboard();
    std::string copied;
    const Outcome outcome = Offer(kRows, 3, "alpha", [&copied](HWND dialog) {
        ClickControl(dialog, kCopyId);
        const DWORD start = ::GetTickCount();
        while (copied.empty() && ::GetTickCount() - start < 5000) {
            ::Sleep(20);
            copied = ClipboardText();
        }
        ::Sleep(200);
        EXPECT_TRUE(::IsWindowVisible(dialog));
        ClickControl(dialog, kCancelId);
    });
    EXPECT_EQ(copied,
              "c:\\src\\alpha.c 12 f int alpha(void)\n"
              "c:\\src\\\x95\x5c\\beta.c 345 v static int alpha;\n"
              "c:\\src\\boot.asm 6789 l \n");
    EXPECT_EQ(outcome.result, 2);
}

TEST_F(SelectDialogTest, OneRowOrNoneNeedsNoDialog) {
    struct Case {
        unsigned count;
        int result;
    };
    const Case cases[] = {{1, 0}, {0, 1}};
    for (const Case& c : cases) {
        const DWORD start = ::GetTickCount();
        const Outcome outcome = Offer(c.count > 0 ? kRows : nullptr, c.count, "alpha", [](HWND) {});
        EXPECT_LT(::GetTickCount() - start, 1000u);
        EXPECT_FALSE(outcome.dialogSeen) << c.count;
        EXPECT_EQ(outcome.result, c.result) << c.count;
        if (c.count == 1) {
            EXPECT_EQ(outcome.chosen.file, kRows[0].file);
        }
    }
}

}  // namespace
