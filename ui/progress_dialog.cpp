#include "ui/progress_dialog.h"

#include <commctrl.h>

#include "ui/resource_ids.h"

namespace {

const DWORD kAppearAfterMs = 500;
// How long a message waits for the progress window to come; a dialog that cannot be made
// leaves the message without an owner.
const DWORD kWindowWaitMs = 5000;

// Set in offeredReport while the dialog reads the worker's ProgressInfo.
const unsigned kReportInUse = 0x80000000u;

// The window title of phases 1 to 4.
const char* const kPhaseTitles[] = {
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8c\x9f\x8d\xf5\x92\x86",  // ファイルを検索中
    "\x8d\x58\x90\x56\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0"
    "\x83\x60\x83\x46\x83\x62\x83\x4e\x92\x86",                          // 更新ファイルをチェック中
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x89\xf0\x90\xcd\x92\x86",  // ファイルを解析中
    "\x83\x89\x83\x78\x83\x8b\x82\xf0\x8c\x9f\x8d\xf5\x92\x86",          // ラベルを検索中
};

const char* PhaseTitle(int phase) {
    if (phase >= 1 && phase <= 4) return kPhaseTitles[phase - 1];
    return "Progress...";
}

}  // namespace

ProgressStep ProgressOf(UCProgressDialog& dialog) {
    return [&dialog](UpdatePhase phase, int percent, const std::string& text) {
        return dialog.Step(static_cast<int>(phase), percent, text.c_str());
    };
}

bool ReportIsDue(DWORD now, DWORD lastReport) {
    return static_cast<DWORD>(now - lastReport) > kReportIntervalMs;
}

UCProgressDialog::UCProgressDialog(HINSTANCE instanceHandle, HWND ownerWindow)
    : UCDialog(instanceHandle, ownerWindow, nullptr, DialogServing{true, kAppearAfterMs}),
      lastReportTick(::GetTickCount()) {}

WORD UCProgressDialog::GetTemplateId() const {
    return IDD_PROGRESS;
}

INT_PTR UCProgressDialog::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProgressUpdateMessage) {
        if (ClaimReport(lParam)) {
            ShowReport(*reinterpret_cast<const ProgressInfo*>(wParam));
            offeredReport.store(0);
        }
        return 1;
    }
    return UCDialog::HandleMessage(hwnd, message, wParam, lParam);
}

void UCProgressDialog::ShowReport(const ProgressInfo& info) {
    const HWND dialog = Window();
    ::SetWindowTextA(dialog, PhaseTitle(info.phase));
    const HWND bar = ::GetDlgItem(dialog, IDC_PROGRESS_BAR);
    if (bar != nullptr) ::SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(info.percent), 0);
    char percent[16];
    ::wsprintfA(percent, "%d%%", info.percent);
    ::SetDlgItemTextA(dialog, IDC_PROGRESS_PERCENT, percent);
    ::SetDlgItemTextA(dialog, IDC_PROGRESS_TEXT, info.text != nullptr ? info.text : "");
}

bool UCProgressDialog::Step(int phase, int percent, const char* text) {
    if (ReportIsDue(::GetTickCount(), lastReportTick.load())) {
        const HWND dialog = Window();
        if (::IsWindow(dialog)) SendReport(dialog, ProgressInfo{phase, percent, text});
        lastReportTick.store(::GetTickCount());
    }
    return UiDone();
}

// The editor's thread waits for the worker without taking messages until it shows the
// dialog: a message box owned by its window would wait for that thread, and it for the
// worker. So the dialog is shown at once, and its modal loop serves the box.
HWND UCProgressDialog::MessageOwner() { return ShowAtOnce(kWindowWaitMs); }

// A send that times out stays in the dialog thread's queue and may still be handled
// later, when `info` is gone. So the report is offered under a number, and the dialog
// reads it only while that number is still on offer.
void UCProgressDialog::SendReport(HWND dialog, const ProgressInfo& info) {
    lastReportNumber = lastReportNumber % (kReportInUse - 1) + 1;
    offeredReport.store(lastReportNumber);
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(dialog, kProgressUpdateMessage, reinterpret_cast<WPARAM>(&info),
                          static_cast<LPARAM>(lastReportNumber), SMTO_NORMAL, kDialogSendTimeoutMs, &ignored);
    WithdrawReport(lastReportNumber);
}

bool UCProgressDialog::ClaimReport(LPARAM number) {
    unsigned expected = static_cast<unsigned>(number);
    return expected != 0 && offeredReport.compare_exchange_strong(expected, expected | kReportInUse);
}

void UCProgressDialog::WithdrawReport(unsigned number) {
    unsigned expected = number;
    while (!offeredReport.compare_exchange_strong(expected, 0)) {
        // The dialog is reading this report; let it finish before `info` goes.
        if (expected != (number | kReportInUse)) return;
        expected = number;
        ::Sleep(1);
    }
}
