// The progress dialog of a search. It is offered from the start: the editor's thread
// shows it only when the work takes longer than half a second and runs its modal loop;
// the worker reports progress into it, learns from the report whether the user
// cancelled, and ends it with Finish.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "scan/progress.h"
#include "ui/dialog.h"

// What one progress report carries to the dialog.
struct ProgressInfo {
    int32_t phase;     // 1 file search, 2 check of stored files, 3 ctags analysis, 4 label search
    int32_t percent;   // 0 to 100
    const char* text;  // the item being worked on; may be empty
};

// WPARAM: the ProgressInfo; LPARAM: the number under which the worker offers it.
const UINT kProgressUpdateMessage = WM_USER + 100;

// Shortest time between two reports that reach the dialog.
const DWORD kReportIntervalMs = 100;

// Whether a report at tick `now` may reach the dialog after the one sent at
// `lastReport`. The difference is taken modulo 2^32, so a tick count that wraps past
// zero between the two does not stop the reports.
bool ReportIsDue(DWORD now, DWORD lastReport);

class UCProgressDialog;

// The dialog as the reporter of the tag update and the searches: each report goes to
// Step; true from it means the user cancelled.
ProgressStep ProgressOf(UCProgressDialog& dialog);

class UCProgressDialog : public UCDialog {
public:
    UCProgressDialog(HINSTANCE instance, HWND owner);

    WORD GetTemplateId() const override;
    INT_PTR HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Worker: reports progress (at most one report per kReportIntervalMs reaches the
    // dialog). True once the editor's thread is done with the dialog: the user
    // cancelled, or the dialog has ended.
    bool Step(int phase, int percent, const char* text);
    // Worker: the window that a message about the search is to be shown over: the
    // progress window, shown at once if it was not there yet (the editor's window owns
    // it). Null when it cannot be shown.
    HWND MessageOwner();

private:
    void ShowReport(const ProgressInfo& info);
    void SendReport(HWND dialog, const ProgressInfo& info);
    bool ClaimReport(LPARAM number);
    void WithdrawReport(unsigned number);

    std::atomic<DWORD> lastReportTick;
    // The number of the report the worker is sending now (0 when none), with
    // kReportInUse added while the dialog reads it.
    std::atomic<unsigned> offeredReport{0};
    unsigned lastReportNumber = 0;  // worker only
};
