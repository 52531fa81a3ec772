// The select dialog on real windows: this thread plays the editor's thread, a worker
// thread offers the rows, and a user thread reads the dialog and clicks it.
#include "ui/select_dialog.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/quivern_dialogs.h"
#include "support/test_support.h"
#include "support/window_driver.h"

using namespace quivern_dialogs;
using namespace window_driver;

namespace {

// More than one row, since a single one is chosen without a dialog. The numbers differ in length,
// and the last row has an empty remark.
const std::vector<SelectData> kRows = {
    {"c:\\src\\alpha.c", 12, 'f', "int alpha(void)"},
    {"c:\\src\\\x95\x5c\\beta.c", 345, 'v', "static int alpha;"},  // 表 ends in a backslash byte
    {"c:\\src\\boot.asm", 6789, 'l', ""},
};

// The rows are SelectData already, so the conversion that SelectRowsOf asks for hands them back as
// they are.
SelectData SameRow(const SelectData& row) { return row; }

// What one offer came to. In these tests result is 0 for a chosen row, 1 when there were no rows
// and 2 when the user chose none; chosen is checked only with result 0. The defaults are values no
// test expects, so a call that sets nothing is noticed.
struct Outcome {
    int result = -1;
    size_t chosen = static_cast<size_t>(-1);
    bool dialogSeen = false;
};

const char* Width() { return sizeof(void*) == 8 ? "x64" : "x86"; }

// A steady clock, because a change of the system time during a test would distort the measure.
double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What Copy writes for the rows: one line each of name, line, kind and remark.
std::string CopiedText(const std::vector<SelectData>& rows) {
    std::string text;
    for (const SelectData& row : rows) {
        // An empty remark keeps the blank before it: the third of kRows becomes "c:\src\boot.asm
        // 6789 l " and a line end.
        text.append(row.name).append(" ").append(std::to_string(row.line)).append(" ");
        text.append(1, row.kind).append(" ").append(row.remark).append("\n");
    }
    return text;
}

// The message is sent, not posted, so the list has handled it on return. LPARAM may carry pointers
// to locals because the dialog lives in this process.
LRESULT ToList(HWND dialog, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendDlgItemMessageA(dialog, kListId, message, wParam, lParam);
}

std::string CellText(HWND dialog, int item, int subItem) { return ListCellText(dialog, kListId, item, subItem); }

int ColumnAlignment(HWND dialog, int column) {
    LVCOLUMNA description = {};
    // The mask asks for the format alone; the justify bits are then cut out of it, as the format
    // can hold other flags too.
    description.mask = LVCF_FMT;
    ToList(dialog, LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&description));
    return description.fmt & LVCFMT_JUSTIFYMASK;
}

POINT RowCentre(HWND dialog, int item) { return ListRowCentre(dialog, kListId, item); }

void ExpectCells(HWND dialog, int item, const SelectData& row) {
    EXPECT_EQ(CellText(dialog, item, 0), row.name) << "row " << item;
    EXPECT_EQ(CellText(dialog, item, 1), std::to_string(row.line)) << "row " << item;
    EXPECT_EQ(CellText(dialog, item, 2), std::string(1, row.kind)) << "row " << item;
    EXPECT_EQ(CellText(dialog, item, 3), row.remark) << "row " << item;
}

// Presses Copy and waits up to `timeoutMs` for text on the clipboard, which must be
// empty before: how long that took, or -1.
double PressCopy(HWND dialog, DWORD timeoutMs) {
    // Taken before the press, so that the time spent inside the button's handler counts as well.
    const auto start = std::chrono::steady_clock::now();
    PressButton(dialog, kCopyId);
    // This query does not open the clipboard, so polling it cannot get in the way of the dialog,
    // which has to open it.
    while (!::IsClipboardFormatAvailable(CF_TEXT)) {
        if (MillisecondsSince(start) > timeoutMs) return -1;
        ::Sleep(2);
    }
    return MillisecondsSince(start);
}

// Pages down `pages` times, each page painted before the next: the time of one.
double PageThrough(HWND list, int pages) {
    // The scroll is sent and UpdateWindow paints at once, so painting is part of the time instead
    // of being put off and merged. The number of pages must be above zero, as the total is divided
    // by it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pages; ++i) {
        ::SendMessageA(list, WM_VSCROLL, SB_PAGEDOWN, 0);
        ::UpdateWindow(list);
    }
    return MillisecondsSince(start) / pages;
}

void SetClipboardText(const std::string& text) {
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    // The clipboard takes movable memory, and CF_TEXT ends at a zero byte, hence the one byte
    // more.
    const HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    ASSERT_NE(block, nullptr);
    std::memcpy(::GlobalLock(block), text.c_str(), text.size() + 1);
    ::GlobalUnlock(block);
    // On success the block belongs to the system and must not be freed here; only a refused block
    // is still ours.
    if (::SetClipboardData(CF_TEXT, block) == nullptr) ::GlobalFree(block);
    ::CloseClipboard();
}

// A million rows as a search of a large tree lists them, each with its own line.
const std::vector<SelectData>& MillionRows() {
    // Built on first use and kept until the program ends, so the tests that need it share one
    // list.
    static const std::vector<SelectData> rows = [] {
        const char* const files[] = {"c:\\src\\linux\\kernel\\fork.c", "c:\\src\\\x95\x5c\\sched.c",
                                     "c:\\src\\linux\\mm\\memory.c"};
        const char* const remarks[] = {"", "static int fork(void)", "\x95\x5c fork = 1;"};
        const char kinds[] = "fvpl";
        std::vector<SelectData> made;
        made.reserve(1000000);
        // Name, kind and remark repeat every 12 rows, but the line number is index + 1 and occurs
        // once. A row fetched from the wrong place therefore shows: index 765432 must read fork.c,
        // 765433, "f" and an empty remark.
        for (int32_t i = 0; i < 1000000; ++i) made.push_back({files[i % 3], i + 1, kinds[i % 4], remarks[i % 3]});
        return made;
    }();
    return rows;
}

class SelectDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterCommonControls(); }

    // One choice as a label search makes it: the worker offers the rows, this thread
    // serves the dialog, and `user` acts on the dialog once it is up. A user who
    // leaves the dialog open is helped out with Cancel, so no test hangs.
    Outcome Offer(const SelectRows& rows, const char* label, const std::function<void(HWND)>& user) {
        // Each offer gets a dialog object of its own, so no selection or result carries over from
        // an earlier one.
        UCSelectDialog select(::GetModuleHandleA(nullptr), owner.get());
        Outcome outcome;
        // The worker writes result and chosen, the player writes dialogSeen. No field has two
        // writers, and the outcome is read after both joins, so no lock is needed.
        std::thread worker([&] { outcome.result = static_cast<int>(select.OfferChoice(rows, label, outcome.chosen)); });
        std::thread player([&] {
            // With one row or none no dialog should come, so a short look is enough; otherwise a
            // slow machine gets ten seconds.
            const HWND dialog = WaitForSelectDialog(rows.Count() > 1 ? 10000 : 300);
            if (dialog == nullptr) return;
            outcome.dialogSeen = true;
            // A failed ASSERT in `user` leaves only that function. Control comes back here, and
            // the wait below still closes the dialog.
            user(dialog);
            if (!WaitUntilGone(dialog, 5000)) {
                ADD_FAILURE() << "the dialog stayed open";
                ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            }
        });
        // Holds this thread until the offer is over. The joins must follow before the return,
        // because both threads use locals of this call.
        select.RunOnUiThread();
        worker.join();
        player.join();
        return outcome;
    }

    Outcome Offer(const std::vector<SelectData>& rows, const char* label, const std::function<void(HWND)>& user) {
        // The temporary row source lives until the end of this full expression, which covers the
        // whole offer.
        return Offer(SelectRowsOf<SelectData>(rows, SameRow), label, user);
    }

    OwnerWindow owner;
};

// A control's rectangle in the dialog's client coordinates.
RECT ControlRect(HWND dialog, int id) {
    RECT rect = {};
    GetWindowRect(GetDlgItem(dialog, id), &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The frame can be dragged larger: the list takes the room, the buttons keep their
// distance from the bottom, OK and Cancel stay centred and Copy at the right; it never
// gets smaller than the template. A path too long for its cell is only drawn shorter:
// its text stays whole.
TEST_F(SelectDialogTest, TheDialogGrowsAndTheListWithIt) {
    const std::string longPath = "c:\\" + std::string(200, 'd') + "\\the_file_name.c";
    const std::vector<SelectData> rows = {{longPath, 1, 'f', "x"}, {"b.c", 2, 'v', "y"}};
    const Outcome outcome = Offer(rows, "grow", [&](HWND dialog) {
        EXPECT_NE(GetWindowLongA(dialog, GWL_STYLE) & WS_THICKFRAME, 0);
        const RECT list = ControlRect(dialog, kListId);
        const RECT ok = ControlRect(dialog, kOkId);
        const RECT copy = ControlRect(dialog, kCopyId);
        RECT frame = {};
        GetWindowRect(dialog, &frame);
        const int width = frame.right - frame.left;
        const int height = frame.bottom - frame.top;
        SetWindowPos(dialog, nullptr, 0, 0, width + 200, height + 100, SWP_NOMOVE | SWP_NOZORDER);
        const RECT grownList = ControlRect(dialog, kListId);
        EXPECT_EQ(grownList.right - grownList.left, list.right - list.left + 200);
        EXPECT_EQ(grownList.bottom - grownList.top, list.bottom - list.top + 100);
        EXPECT_EQ(ControlRect(dialog, kOkId).left, ok.left + 100);
        EXPECT_EQ(ControlRect(dialog, kOkId).top, ok.top + 100);
        EXPECT_EQ(ControlRect(dialog, kCopyId).left, copy.left + 200);
        SetWindowPos(dialog, nullptr, 0, 0, width / 2, height / 2, SWP_NOMOVE | SWP_NOZORDER);
        GetWindowRect(dialog, &frame);
        EXPECT_EQ(frame.right - frame.left, width);
        EXPECT_EQ(frame.bottom - frame.top, height);
        EXPECT_EQ(ListCellText(dialog, kListId, 0, 0), longPath);
        ClickControl(dialog, kCancelId);
    });
    EXPECT_TRUE(outcome.dialogSeen);
}

TEST_F(SelectDialogTest, DialogComesFromItsTemplate) {
    const Outcome outcome = Offer(kRows, "alpha", [&](HWND dialog) {
        // Checked against the test's own owner window, the one the dialog was constructed with.
        ExpectDialogFrame(dialog, owner.get(), 320, 165);
        // The list view turns the template's WS_BORDER into a client edge.
        const DWORD listStyle =
            LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_TABSTOP;
        const TemplateControl controls[] = {
            {kListId, WC_LISTVIEWA, "", 10, 10, 300, 130, listStyle, WS_EX_CLIENTEDGE},
            {kOkId, "Button", "OK", 105, 145, 50, 14, WS_TABSTOP | WS_GROUP, 0},
            {kCancelId, "Button", "Cancel", 165, 145, 50, 14, WS_TABSTOP | WS_GROUP, 0},
            {kCopyId, "Button", "Copy", 260, 145, 50, 14, WS_TABSTOP | WS_GROUP, 0},
        };
        for (const TemplateControl& control : controls) ExpectControl(dialog, control);
        // Ends the dialog as a user would; without it Offer would wait five seconds and report a
        // failure.
        ClickControl(dialog, kCancelId);
    });
    EXPECT_TRUE(outcome.dialogSeen);
}

TEST_F(SelectDialogTest, ShowsTheRowsInOrderUnderTheFourColumns) {
    const Outcome outcome = Offer(kRows, "alpha", [](HWND dialog) {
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
            EXPECT_EQ(ListColumnTitle(dialog, kListId, i), columns[i].title) << "column " << i;
            // The percentages apply to the list's outer width and fractions are dropped: a list
            // 455 pixels wide gets columns of 273, 45, 45 and 91.
            EXPECT_EQ(ToList(dialog, LVM_GETCOLUMNWIDTH, i), (list.right - list.left) * columns[i].percent / 100)
                << "column " << i;
            EXPECT_EQ(ColumnAlignment(dialog, i), columns[i].alignment) << "column " << i;
        }
        const char* const cells[3][4] = {
            {"c:\\src\\alpha.c", "12", "f", "int alpha(void)"},
            {"c:\\src\\\x95\x5c\\beta.c", "345", "v", "static int alpha;"},
            {"c:\\src\\boot.asm", "6789", "l", ""},
        };
        // Asserted before the cells are read, since the loops below count on these three rows.
        ASSERT_EQ(ToList(dialog, LVM_GETITEMCOUNT), 3);
        for (int item = 0; item < 3; ++item) {
            for (int sub = 0; sub < 4; ++sub) {
                EXPECT_EQ(CellText(dialog, item, sub), cells[item][sub]) << item << "," << sub;
            }
        }
        // No row is selected at the start, which is why OK pressed straight away chooses nothing.
        EXPECT_EQ(ToList(dialog, LVM_GETSELECTEDCOUNT), 0);
        ClickControl(dialog, kCancelId);
    });
    EXPECT_TRUE(outcome.dialogSeen);
    EXPECT_EQ(outcome.result, 2);
}

// Letters typed into the list select the next row whose first cell starts with them,
// in any case, as in a list that holds its rows.
TEST_F(SelectDialogTest, TypingSelectsTheRowThatStartsSo) {
    // Two rows share the start "gam" in different case, so a single "g" and the longer "gamu" must
    // end on different rows.
    const std::vector<SelectData> rows = {
        {"alpha", 1, 'f', ""}, {"beta", 2, 'f', ""}, {"Gamma", 3, 'f', ""}, {"gamut", 4, 'f', ""}};
    Offer(rows, "alpha", [](HWND dialog) {
        struct Case {
            const char* typed;
            int selected;
        };
        // The cases build on each other. "g" finds Gamma, "gamu" moves on to gamut, "B" has to
        // wrap round to row 1 above it, and "x" leaves that selection as it was.
        const Case cases[] = {{"g", 2}, {"gamu", 3}, {"B", 1}, {"x", 1}};  // nothing starts with x
        const HWND list = ::GetDlgItem(dialog, kListId);
        for (const Case& c : cases) {
            ::Sleep(1000);  // long enough for the list view to take the next letters as a new start
            // The characters go straight to the list, so neither keyboard focus nor layout plays a
            // part.
            for (const char* key = c.typed; *key != '\0'; ++key) ::SendMessageA(list, WM_CHAR, *key, 1);
            // Starting from -1 searches from the first row; the answer is -1 when nothing is
            // selected.
            EXPECT_EQ(ToList(dialog, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), c.selected) << c.typed;
        }
        ClickControl(dialog, kCancelId);
    });
}

TEST_F(SelectDialogTest, ALongLabelIsCutToTheFormatLimit) {
    const std::string label(2000, 'x');
    // Two rows are the fewest that bring up a dialog.
    Offer(std::vector<SelectData>(kRows.begin(), kRows.begin() + 2), label.c_str(), [](HWND dialog) {
        // The limit of 1023 bytes covers prefix and label together, so the prefix stays whole and
        // the label loses its end.
        EXPECT_EQ(WindowText(dialog), (kSelectTitlePrefix + std::string(2000, 'x')).substr(0, 1023));
        ClickControl(dialog, kCancelId);
    });
}

TEST_F(SelectDialogTest, DoubleClickOnTheSecondRowChoosesIt) {
    const Outcome outcome = Offer(kRows, "alpha", [](HWND dialog) { ClickAt(RowCentre(dialog, 1), 2); });
    EXPECT_EQ(outcome.result, 0);
    // Positions count from 0, so the second row is 1.
    EXPECT_EQ(outcome.chosen, 1u);
}

TEST_F(SelectDialogTest, DoubleClickOnEmptySpaceKeepsTheDialogOpen) {
    const Outcome outcome = Offer(kRows, "alpha", [](HWND dialog) {
        RECT list = {};
        ::GetWindowRect(::GetDlgItem(dialog, kListId), &list);
        // Ten pixels above the list's lower edge, below the three short rows. The test relies on
        // the list being taller than its rows.
        ClickAt({(list.left + list.right) / 2, list.bottom - 10}, 2);
        ::Sleep(500);
        // Looked at after a pause, so that a dialog closing on the double click would have had
        // time to go.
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
    // Each button is tried with and without a selected row. Where chosenRow is -1 the chosen index
    // is not checked, as there is no choice to report.
    const Case cases[] = {
        {-1, kOkId, 2, -1},  // OK without a selection is no choice
        {-1, kCancelId, 2, -1},
        {2, kOkId, 0, 2},
        {2, kCancelId, 2, -1},  // Cancel ignores the selection
    };
    for (const Case& c : cases) {
        const Outcome outcome = Offer(kRows, "alpha", [&c](HWND dialog) {
            if (c.clickRow >= 0) {
                ClickAt(RowCentre(dialog, c.clickRow));
                ::Sleep(300);
                // The selection is confirmed before the button is pressed, so a missed row click
                // is not mistaken for a wrong answer from OK or Cancel.
                EXPECT_EQ(ToList(dialog, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), c.clickRow);
            }
            ClickControl(dialog, c.button);
        });
        EXPECT_EQ(outcome.result, c.result) << "row " << c.clickRow << " button " << c.button;
        if (c.chosenRow >= 0) {
            EXPECT_EQ(outcome.chosen, static_cast<size_t>(c.chosenRow));
        }
    }
}

TEST_F(SelectDialogTest, CopyPutsTheRowsOnTheClipboardAndLeavesTheDialogOpen) {
    const std::string longRemark(2000, 'y');
    struct Case {
        std::vector<SelectData> rows;
        std::string text;
    };
    // The case with the long remark also lists kRows[0], because one row alone would be chosen
    // without showing a dialog to copy from.
    const Case cases[] = {
        {kRows,
         "c:\\src\\alpha.c 12 f int alpha(void)\n"
         "c:\\src\\\x95\x5c\\beta.c 345 v static int alpha;\n"
         "c:\\src\\boot.asm 6789 l \n"},
        // More than the 1023 bytes one row used to be cut to, with its line end.
        {{{"c:\\src\\long.c", 1, 'd', longRemark}, kRows[0]},
         "c:\\src\\long.c 1 d " + longRemark + "\nc:\\src\\alpha.c 12 f int alpha(void)\n"},
    };
    for (const Case& c : cases) {
        // PressCopy takes any text on the clipboard as its sign of success, so what the previous
        // case left there has to go first.
        ClearClipboard();
        double copyMs = 0;
        const Outcome outcome = Offer(c.rows, "alpha", [&copyMs](HWND dialog) {
            copyMs = PressCopy(dialog, 5000);
            ::Sleep(200);
            EXPECT_TRUE(::IsWindowVisible(dialog));
            ClickControl(dialog, kCancelId);
        });
        EXPECT_GE(copyMs, 0) << "nothing came to the clipboard";
        // Read after the dialog has closed, so the text must outlast the dialog that put it there.
        EXPECT_EQ(ClipboardText(), c.text);
        EXPECT_EQ(outcome.result, 2);
    }
}

// A list view asks for no more of a cell than fits its buffer; a cell longer than that
// is cut after a whole character, never inside a two-byte one.
TEST_F(SelectDialogTest, ACellIsCutAfterAWholeCharacter) {
    // One single-byte character and two of two bytes: five bytes, or six with the terminating
    // zero.
    const std::string remark = "x" + testing_support::kHyou + testing_support::kHyou;
    const std::vector<SelectData> rows = {{"c:\\a.c", 1, 'f', remark}, kRows[0]};
    Offer(rows, "alpha", [&remark](HWND dialog) {
        struct Case {
            int buffer;
            std::string text;
        };
        // One byte of each buffer goes to the zero. A buffer of 5 leaves room for four bytes,
        // which would split the second two-byte character, so three remain; a buffer of 3 leaves
        // two, which would split the first, so only "x" remains.
        const Case cases[] = {{6, remark}, {5, remark.substr(0, 3)}, {4, remark.substr(0, 3)}, {3, "x"}, {2, "x"}};
        for (const Case& c : cases) {
            // Filled with "?" so that the zero ending the text has to come from the list and not
            // from the buffer's first state.
            std::vector<char> text(static_cast<size_t>(c.buffer) + 1, '?');
            LVITEMA cell = {};
            cell.iSubItem = 3;
            cell.pszText = text.data();
            cell.cchTextMax = c.buffer;
            ToList(dialog, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&cell));
            EXPECT_EQ(std::string(cell.pszText), c.text) << "buffer " << c.buffer;
        }
        ClickControl(dialog, kCancelId);
    });
}

// A list of any length is there at once and scrolls as smoothly as a short one: the
// rows are asked for as they are shown. The times are printed, not checked.
TEST_F(SelectDialogTest, AMillionRowsAreThereAtOnceAndEveryOneCanBeChosen) {
    const std::vector<SelectData>& rows = MillionRows();
    const int last = static_cast<int>(rows.size()) - 1;
    const int farDown = 765432;
    double onScreenMs = -1, pageMs = -1;
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome = Offer(rows, "fork", [&](HWND dialog) {
        const HWND list = ::GetDlgItem(dialog, kListId);
        ::UpdateWindow(list);
        // The time runs from before the offer, so it includes starting the threads and creating
        // the dialog as well as the first painting.
        onScreenMs = MillisecondsSince(start);
        EXPECT_EQ(ToList(dialog, LVM_GETITEMCOUNT), static_cast<LRESULT>(rows.size()));
        EXPECT_EQ(CellText(dialog, 0, 1), "1");
        pageMs = PageThrough(list, 100);
        // FALSE means that a partly visible row is not enough: the list scrolls until the whole
        // row shows, so that it can be clicked.
        ToList(dialog, LVM_ENSUREVISIBLE, static_cast<WPARAM>(last), FALSE);
        ::UpdateWindow(list);
        const int top = static_cast<int>(ToList(dialog, LVM_GETTOPINDEX));
        EXPECT_LE(top, last);
        // Together with the check above, this places the last row between the top row and the end
        // of the page.
        EXPECT_GT(top + ToList(dialog, LVM_GETCOUNTPERPAGE), last);
        ExpectCells(dialog, last, rows[static_cast<size_t>(last)]);
        ClickAt(RowCentre(dialog, last), 2);
    });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.chosen, static_cast<size_t>(last));
    std::printf("[ measure ] %s: %zu rows on the screen %.0f ms after they were offered; %.1f ms a page down\n",
                Width(), rows.size(), onScreenMs, pageMs);

    // The second offer goes to a row deep inside the list and chooses it with OK, where the first
    // used a double click on the last row.
    outcome = Offer(rows, "fork", [&](HWND dialog) {
        ToList(dialog, LVM_ENSUREVISIBLE, static_cast<WPARAM>(farDown), FALSE);
        ::UpdateWindow(::GetDlgItem(dialog, kListId));
        ExpectCells(dialog, farDown, rows[static_cast<size_t>(farDown)]);
        ClickAt(RowCentre(dialog, farDown));
        ::Sleep(300);
        ClickControl(dialog, kOkId);
    });
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.chosen, static_cast<size_t>(farDown));
}

TEST_F(SelectDialogTest, CopyOfAMillionRows) {
    const std::vector<SelectData>& rows = MillionRows();
    ClearClipboard();
    double copyMs = -1;
    Offer(rows, "fork", [&copyMs](HWND dialog) {
        // A minute is allowed because the text of a million rows runs to tens of megabytes.
        copyMs = PressCopy(dialog, 60000);
        ClickControl(dialog, kCancelId);
    });
    EXPECT_GE(copyMs, 0) << "nothing came to the clipboard";
    const std::string copied = ClipboardText();
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not both texts, as
    // EXPECT_EQ would.
    EXPECT_TRUE(copied == CopiedText(rows)) << copied.size() << " bytes copied";
    std::printf("[ measure ] %s: Copy of %zu rows (%zu bytes) took %.0f ms\n", Width(), rows.size(), copied.size(),
                copyMs);
}

// The same row again and again: a list whose text is more than this process can hold.
class RepeatedRow final : public SelectRows {
public:
    RepeatedRow(const SelectData& row, size_t count) : SelectRows(kDefinitionLayout), row_(row), count_(count) {}
    size_t Count() const override { return count_; }
    SelectData Row(size_t) const override { return row_; }

private:
    const SelectData row_;
    const size_t count_;
};

// メモリが足りないため、一覧をクリップボードにコピーできません。
const char kNoMemoryText[] =
    "\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41\x88\xea\x97\x97"
    "\x82\xf0\x83\x4e\x83\x8a\x83\x62\x83\x76\x83\x7b\x81\x5b\x83\x68\x82\xc9\x83\x52\x83\x73\x81\x5b\x82\xc5"
    "\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";

TEST_F(SelectDialogTest, CopySaysSoWhenTheTextCannotBeMade) {
    // 16 MiB per row. 224 rows make 3584 MiB, which is 3.5 GiB; with 64-bit pointers 2^24 rows of
    // 2^24 bytes make 2^48 bytes, which is 256 TiB.
    const std::string remark(16 << 20, 'x');
    // 3.5 GiB where a process has 2 GiB, 256 TiB where it has 128 TiB.
    const size_t count = sizeof(void*) == 4 ? 224 : size_t(1) << 24;
    const RepeatedRow rows({"c:\\src\\big.c", 1, 'f', remark}, count);
    const std::string before = "what was on the clipboard";
    // Known text goes on the clipboard first, so that the check at the end can tell whether the
    // failed copy emptied or replaced it.
    SetClipboardText(before);
    Offer(rows, "big", [](HWND dialog) {
        PressButton(dialog, kCopyId);
        // The long wait leaves time for Copy to gather text until memory runs out, which is when
        // the message appears.
        const HWND box = WaitForDialogShowing(kNoMemoryText, 30000);
        ASSERT_NE(box, nullptr) << "no message";
        EXPECT_EQ(WindowText(box), "Copy");
        const SeenMessageBox seen = AnswerMessageBox(box);
        // The message box must belong to the select dialog, so that it stays in front of it.
        EXPECT_EQ(seen.owner, dialog);
        EXPECT_TRUE(seen.errorIcon);
        EXPECT_TRUE(WaitUntilGone(box, 5000));
        // The failure ends the copy but not the dialog: the user can still choose a row or cancel.
        EXPECT_TRUE(::IsWindowVisible(dialog));
        ClickControl(dialog, kCancelId);
    });
    EXPECT_EQ(ClipboardText(), before);
}

TEST_F(SelectDialogTest, OneRowOrNoneNeedsNoDialog) {
    struct Case {
        size_t count;
        int result;
    };
    // One row is taken at once as the choice, with result 0 and index 0. No rows give result 1,
    // which differs from the 2 of a cancelled dialog.
    const Case cases[] = {{1, 0}, {0, 1}};
    for (const Case& c : cases) {
        const DWORD start = ::GetTickCount();
        const Outcome outcome = Offer(std::vector<SelectData>(kRows.begin(), kRows.begin() + c.count), "alpha", [](HWND) {});
        // The time includes the 300 ms that Offer spends looking for a dialog, so the limit leaves
        // room for that but not for waiting on a user.
        EXPECT_LT(::GetTickCount() - start, 1000u);
        EXPECT_FALSE(outcome.dialogSeen) << c.count;
        EXPECT_EQ(outcome.result, c.result) << c.count;
        if (c.count == 1) {
            EXPECT_EQ(outcome.chosen, 0u);
        }
    }
}

}  // namespace
