// The dialogs of one call on real windows: this thread serves them as the editor's
// thread does, a worker offers some of them or none, and a user thread watches which
// come and when. The editor's thread serves them in a fixed order, so a dialog that
// is neither offered nor let go would hold every later one back for the offer wait.
#include "ui/call_dialogs.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "support/quivern_dialogs.h"
#include "support/window_driver.h"
#include "ui/resource_ids.h"

using namespace quivern_dialogs;
using namespace window_driver;

namespace {

HWND FindSymbolDialog() { return FindDialog({IDC_SYMBOL_TEXT, IDC_SYMBOL_LIST, IDC_SYMBOL_STATUS}); }

const std::vector<SelectData> kRows = {
    {"c:\\src\\a.c", 1, 'f', ""},
    {"c:\\src\\b.c", 2, 'f', ""},
};

SelectData SameRow(const SelectData& row) { return row; }

// What the user saw of one call: each dialog that came, how long after the call's
// start (ms), and how long the editor's thread was held.
struct Seen {
    DWORD progressAt = 0;
    DWORD selectAt = 0;
    DWORD symbolAt = 0;
    DWORD held = 0;
};

class CallDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterCommonControls(); }

    // Runs `work` and then Finish on a worker; every dialog that comes is cancelled.
    Seen Call(const std::function<void(CallDialogs&)>& work) {
        CallDialogs dialogs(::GetModuleHandleA(nullptr), owner.get());
        Seen seen;
        std::atomic<bool> over{false};
        const DWORD start = ::GetTickCount();
        std::thread user([&] {
            while (!over.load()) {
                const struct {
                    HWND window;
                    DWORD* at;
                } found[] = {{FindProgressDialog(), &seen.progressAt},
                             {FindDialog({kListId, kOkId, kCancelId, kCopyId}), &seen.selectAt},
                             {FindSymbolDialog(), &seen.symbolAt}};
                for (const auto& dialog : found) {
                    if (dialog.window == nullptr) continue;
                    if (*dialog.at == 0) *dialog.at = ::GetTickCount() - start;
                    ::PostMessageA(dialog.window, WM_COMMAND, IDCANCEL, 0);
                }
                ::Sleep(5);
            }
        });
        std::thread worker([&] {
            work(dialogs);
            dialogs.Finish();
        });
        dialogs.RunOnUiThread();
        seen.held = ::GetTickCount() - start;
        worker.join();
        over.store(true);
        user.join();
        return seen;
    }

    OwnerWindow owner;
};

}  // namespace

TEST_F(CallDialogsTest, AWorkerThatOffersNothingHoldsTheEditorNoLonger) {
    const Seen seen = Call([](CallDialogs&) {});
    EXPECT_LT(seen.held, 400u);
    EXPECT_EQ(seen.progressAt, 0u);
    EXPECT_EQ(seen.selectAt, 0u);
    EXPECT_EQ(seen.symbolAt, 0u);
}

// The symbol search never shows the select dialog, which the editor's thread serves
// before the symbol dialog: offering the symbol dialog lets it go.
TEST_F(CallDialogsTest, OfferingALaterDialogLetsTheEarlierOnesGo) {
    SymbolSet symbols;
    ResultCode code = ResultCode::Done;
    const Seen seen = Call([&](CallDialogs& dialogs) {
        SymbolRow chosen{};
        code = dialogs.symbol.OfferSymbols(symbols, "clone", chosen);
    });
    EXPECT_EQ(code, ResultCode::Failed);  // cancelled
    EXPECT_EQ(seen.progressAt, 0u);
    EXPECT_EQ(seen.selectAt, 0u);
    EXPECT_NE(seen.symbolAt, 0u);
    EXPECT_LT(seen.symbolAt, 2000u);
}

// After the select dialog, the symbol dialog that no flow of a list offers is let go
// by the worker's Finish, and the editor's thread is free at once.
TEST_F(CallDialogsTest, FinishLetsTheLaterDialogsGo) {
    ResultCode code = ResultCode::Done;
    const Seen seen = Call([&](CallDialogs& dialogs) {
        ::Sleep(800);  // work that takes long enough for the progress dialog
        size_t chosen = 0;
        code = dialogs.select.OfferChoice(SelectRowsOf<SelectData>(kRows, SameRow), "alpha", chosen);
    });
    EXPECT_EQ(code, ResultCode::Failed);
    EXPECT_NE(seen.progressAt, 0u);
    EXPECT_NE(seen.selectAt, 0u);
    EXPECT_EQ(seen.symbolAt, 0u);
    EXPECT_LT(seen.held, seen.selectAt + 2000u);
}
