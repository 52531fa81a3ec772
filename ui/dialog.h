// A small modal dialog framework: a dialog class names its template and overrides
// the handlers it needs; the dialog procedure finds the object through the window's
// user data slot.
//
// Both dialogs of a label search follow one protocol between two threads. The worker
// decides whether the dialog is wanted; the editor's thread polls for that decision for
// a while, shows the dialog modally if it is wanted, and then marks itself done with
// it. The worker learns that the user has ended the dialog, or that it was never shown,
// from that mark. The two threads share only single words, read and written atomically.
#pragma once

#include <windows.h>

#include <atomic>

class UCDialog {
public:
    // `instance` holds the dialog template; `owner` owns the dialog window.
    UCDialog(HINSTANCE instanceHandle, HWND ownerWindow) : instance(instanceHandle), owner(ownerWindow) {}
    UCDialog(const UCDialog&) = delete;
    UCDialog& operator=(const UCDialog&) = delete;

    // The slot order is part of the class's contract; the destructor comes last.
    virtual WORD GetTemplateId() const = 0;
    virtual INT_PTR HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnInitDialog(WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnCommand(WORD notification, WORD controlId, HWND control);
    virtual INT_PTR OnNotify(WPARAM controlId, NMHDR* header);
    virtual INT_PTR OnVKeyToItem(WORD virtualKey, WORD caretPosition, HWND listBox);
    virtual INT_PTR OnDestroy();
    virtual ~UCDialog();

    // Runs the dialog modally from this module's template; returns its result
    // (-1 or 0 when the dialog could not be created).
    INT_PTR DoModal(HINSTANCE module, HWND ownerWindow);
    // Ends the window, if there is one, with `result`.
    void End(INT_PTR result);

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // The dialog window, or null. Another thread may read it (IsWindow + send).
    HWND Window() const { return window.load(); }

    // Editor's thread: polls every `pollMs` while `undecided()` holds, for at most
    // `waitMs`; then runs the dialog modally if `wanted()` holds. Marks the editor's
    // thread done with the dialog in every case.
    template <typename Undecided, typename Wanted>
    void ServeOnUiThread(int waitMs, int pollMs, Undecided undecided, Wanted wanted) {
        for (int waited = 0; waited < waitMs && undecided(); waited += pollMs) ::Sleep(pollMs);
        if (wanted()) {
            uiState.store(kUiShowing);
            DoModal(instance, owner);
        }
        uiState.store(kUiDone);
    }

    // Worker: true once the editor's thread is done with the dialog.
    bool UiDone() const { return uiState.load() == kUiDone; }

    // Worker: calls `poll()` until the editor's thread is done with the dialog; `poll`
    // waits a little and may nudge the dialog towards its end.
    template <typename Poll>
    void WaitUntilUiDone(Poll poll) const {
        while (!UiDone()) poll();
    }

private:
    enum UiState : int { kUiNotShown = 0, kUiShowing = 1, kUiDone = 2 };

    const HINSTANCE instance;
    const HWND owner;
    std::atomic<int> uiState{kUiNotShown};
    bool modal = false;
    std::atomic<HWND> window{nullptr};
};
