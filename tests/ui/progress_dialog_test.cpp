// The progress dialog on real windows: this thread plays the editor's thread, a
// worker thread reports into the dialog, and the user is played with real input.
#include "ui/progress_dialog.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/quivern_dialogs.h"
#include "support/window_driver.h"

using namespace quivern_dialogs;
using namespace window_driver;

namespace {

int BarPosition(HWND dialog) {
    return static_cast<int>(::SendDlgItemMessageA(dialog, kProgressBarId, PBM_GETPOS, 0, 0));
}

DWORD Elapsed(DWORD start) {
    return ::GetTickCount() - start;
}

// Ends the progress display however the worker's body leaves, so that the editor's
// thread never stays in a dialog that nobody ends.
class FinishOnExit {
public:
    explicit FinishOnExit(UCProgressDialog& progress) : progress_(progress) {}
    ~FinishOnExit() { progress_.Finish(); }
    FinishOnExit(const FinishOnExit&) = delete;
    FinishOnExit& operator=(const FinishOnExit&) = delete;

private:
    UCProgressDialog& progress_;
};

class ProgressDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterCommonControls(); }

    // Runs `work` on a worker thread while this thread serves the dialog as the
    // editor's thread does; returns how long the editor's thread was held.
    template <typename Work>
    DWORD RunCall(Work work) {
        std::thread worker([&] {
            FinishOnExit finish(progress);
            work();
        });
        const DWORD start = ::GetTickCount();
        progress.RunOnUiThread();
        const DWORD held = Elapsed(start);
        worker.join();
        return held;
    }

    OwnerWindow owner;
    UCProgressDialog progress{::GetModuleHandleA(nullptr), owner.get()};
};

TEST(ReportIsDueTest, UsesTheTickDifferenceModulo32Bits) {
    struct Case {
        DWORD now;
        DWORD last;
        bool due;
    };
    const Case cases[] = {
        {900, 900, false},
        {1000, 900, false},  // exactly the interval is not yet enough
        {1001, 900, true},
        {0xFFFFFFF0u, 0xFFFFFFC0u, false},  // last + interval would overflow
        {0x00000032u, 0xFFFFFFC0u, true},   // wrapped past zero, 114 ms later
        {0x00000010u, 0xFFFFFFC0u, false},  // wrapped past zero, 80 ms later
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportIsDue(c.now, c.last), c.due) << std::hex << c.now << " after " << c.last;
    }
}

TEST_F(ProgressDialogTest, ShortWorkShowsNoDialog) {
    std::atomic<bool> over{false};
    std::atomic<bool> dialogSeen{false};
    std::thread watcher([&] {
        while (!over.load()) {
            if (FindProgressDialog() != nullptr) dialogSeen.store(true);
            ::Sleep(5);
        }
    });
    const DWORD held = RunCall([&] {
        for (int i = 0; i < 10; ++i) {
            EXPECT_FALSE(progress.Step(1, i * 10, "file.c"));
            ::Sleep(10);
        }
    });
    // The dialog's wait never blocks a caller for good: twice more costs nothing.
    for (int i = 0; i < 2; ++i) {
        const DWORD start = ::GetTickCount();
        progress.Finish();
        EXPECT_LT(Elapsed(start), 50u);
    }
    over.store(true);
    watcher.join();
    EXPECT_FALSE(dialogSeen.load());
    EXPECT_LT(held, 500u);
}

TEST_F(ProgressDialogTest, DialogComesFromItsTemplate) {
    RunCall([&] {
        const HWND dialog = WaitForProgressDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(WindowText(dialog), "Progress...");
        ExpectDialogFrame(dialog, owner.get(), 210, 55);
        // The progress bar takes its border off and draws its own frame, so the
        // template's WS_BORDER cannot be read back.
        const TemplateControl controls[] = {
            {kProgressTextId, "Static", "", 5, 5, 180, 8, SS_LEFT, 0},
            {kProgressBarId, "msctls_progress32", "", 5, 20, 180, 10, WS_DISABLED, 0},
            {kPercentId, "Static", " 0%", 190, 20, 40, 10, SS_LEFT, 0},
            {kCancelId, "Button", "Cancel", 80, 35, 50, 14, BS_PUSHBUTTON, 0},
        };
        for (const TemplateControl& control : controls) ExpectControl(dialog, control);
        EXPECT_EQ(::SendDlgItemMessageA(dialog, kProgressBarId, PBM_GETRANGE, FALSE, 0), 100);
    });
}

TEST_F(ProgressDialogTest, ShowsPhaseTitlePercentAndText) {
    struct Case {
        int phase;
        int percent;
        const char* text;
        const char* title;
        const char* percentText;
    };
    const Case cases[] = {
        {1, 0, "c:\\src\\", "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8c\x9f\x8d\xf5\x92\x86", "0%"},
        {2, 40, "c:\\src\\\x95\x5c.c",
         "\x8d\x58\x90\x56\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x60\x83\x46\x83\x62\x83\x4e\x92\x86", "40%"},
        {3, 75, "c:\\src\\main.c", "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x89\xf0\x90\xcd\x92\x86", "75%"},
        {4, 100, "", "\x83\x89\x83\x78\x83\x8b\x82\xf0\x8c\x9f\x8d\xf5\x92\x86", "100%"},
        {0, 10, "zero", "Progress...", "10%"},
        {5, 50, "five", "Progress...", "50%"},
    };
    RunCall([&] {
        const HWND dialog = WaitForProgressDialog();
        ASSERT_NE(dialog, nullptr);
        for (const Case& c : cases) {
            // The report is sent, not posted: the dialog shows it when Step returns. On
            // a loaded machine one report can still be dropped by the send's time-out.
            for (int attempt = 0; attempt < 10; ++attempt) {
                ::Sleep(kReportIntervalMs + 20);
                EXPECT_FALSE(progress.Step(c.phase, c.percent, c.text));
                if (ControlText(dialog, kProgressTextId) == c.text && WindowText(dialog) == c.title) break;
            }
            EXPECT_EQ(WindowText(dialog), c.title) << "phase " << c.phase;
            EXPECT_EQ(ControlText(dialog, kPercentId), c.percentText) << "phase " << c.phase;
            EXPECT_EQ(ControlText(dialog, kProgressTextId), c.text) << "phase " << c.phase;
            EXPECT_EQ(BarPosition(dialog), c.percent) << "phase " << c.phase;
        }
    });
}

TEST_F(ProgressDialogTest, ReportsEvery10MsReachTheDialogAtMostOncePer100Ms) {
    struct Delivered {
        DWORD before;  // tick before the Step call
        DWORD after;   // tick after it returned
    };
    std::vector<Delivered> delivered;
    int calls = 0;
    RunCall([&] {
        const HWND dialog = WaitForProgressDialog();
        ASSERT_NE(dialog, nullptr);
        const DWORD start = ::GetTickCount();
        while (Elapsed(start) < 1200) {
            const std::string text = "item " + std::to_string(++calls);
            const DWORD before = ::GetTickCount();
            progress.Step(3, calls % 101, text.c_str());
            const DWORD after = ::GetTickCount();
            if (ControlText(dialog, kProgressTextId) == text) delivered.push_back({before, after});
            ::Sleep(10);
        }
    });
    EXPECT_GE(calls, 40);
    // Some reports get through, not all, and never two within the interval.
    EXPECT_GE(delivered.size(), 5u);
    EXPECT_LE(delivered.size(), 13u);
    for (size_t i = 1; i < delivered.size(); ++i) {
        EXPECT_GT(delivered[i].after - delivered[i - 1].before, kReportIntervalMs) << "report " << i;
    }
}

TEST_F(ProgressDialogTest, CancelEndsTheDialogAndTheNextStepReportsIt) {
    std::atomic<bool> clicked{false};
    std::thread user([&] {
        const HWND dialog = WaitForProgressDialog();
        ASSERT_NE(dialog, nullptr);
        ClickControl(dialog, kCancelId);
        clicked.store(true);
        EXPECT_TRUE(WaitUntilGone(dialog));
    });
    bool cancelled = false;
    bool dialogCameBack = false;
    const DWORD held = RunCall([&] {
        const DWORD start = ::GetTickCount();
        while (!cancelled && Elapsed(start) < 10000) {
            cancelled = progress.Step(3, 50, "c:\\src\\main.c");
            ::Sleep(10);
        }
        ASSERT_TRUE(clicked.load());
        // Once ended the dialog stays ended, and every later Step says so.
        for (int i = 0; i < 30; ++i) {
            EXPECT_TRUE(progress.Step(3, 60, "c:\\src\\more.c"));
            if (FindProgressDialog() != nullptr) dialogCameBack = true;
            ::Sleep(10);
        }
    });
    user.join();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(dialogCameBack);
    EXPECT_LT(held, 10000u);
    const DWORD start = ::GetTickCount();
    progress.Finish();
    EXPECT_LT(Elapsed(start), 50u);
}

// Plays a dialog thread that does not answer for a while: it sits on the next
// progress report before handing it on.
class StallingProgressDialog : public UCProgressDialog {
public:
    using UCProgressDialog::UCProgressDialog;

    INT_PTR HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kProgressUpdateMessage && stallNext.exchange(false)) {
            ::Sleep(kStallMs);
            stallOver.store(true);
        }
        const INT_PTR result = UCProgressDialog::HandleMessage(hwnd, message, wParam, lParam);
        if (message == kProgressUpdateMessage) shownTexts.push_back(ControlText(hwnd, kProgressTextId));
        return result;
    }

    static const DWORD kStallMs = 3000;
    std::atomic<bool> stallNext{false};
    std::atomic<bool> stallOver{false};
    std::vector<std::string> shownTexts;  // the dialog thread's, read after the call
};

TEST(ProgressDialogStallTest, AnUnansweredReportIsDroppedWithoutHangingTheWorker) {
    RegisterCommonControls();
    OwnerWindow owner;
    StallingProgressDialog progress(::GetModuleHandleA(nullptr), owner.get());
    DWORD stalledStep = 0;
    DWORD finish = 0;
    std::string afterStall;
    std::thread worker([&] {
        const HWND dialog = WaitForProgressDialog();
        EXPECT_NE(dialog, nullptr);
        progress.stallNext.store(true);
        ::Sleep(kReportIntervalMs + 20);
        DWORD start = ::GetTickCount();
        progress.Step(3, 10, "stalled report");
        stalledStep = Elapsed(start);
        while (!progress.stallOver.load()) ::Sleep(10);
        ::Sleep(kReportIntervalMs + 20);
        progress.Step(3, 20, "fresh report");
        afterStall = ControlText(dialog, kProgressTextId);
        start = ::GetTickCount();
        progress.Finish();
        finish = Elapsed(start);
    });
    progress.RunOnUiThread();
    worker.join();
    EXPECT_LT(stalledStep, StallingProgressDialog::kStallMs - 1000);
    EXPECT_EQ(afterStall, "fresh report");
    EXPECT_LT(finish, 1000u);
    // The late delivery changed nothing; only the fresh report was shown.
    EXPECT_EQ(progress.shownTexts, (std::vector<std::string>{"", "fresh report"}));
}

}  // namespace
