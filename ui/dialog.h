// A small modal dialog framework: a dialog class names its template and overrides
// the handlers it needs; the dialog procedure finds the object through the window's
// user data slot.
//
// Both dialogs of a label search follow one protocol between two threads. The worker
// decides whether the dialog is wanted; the editor's thread waits for that decision for
// a while, shows the dialog modally if it is wanted, and then marks itself done with
// it. The worker learns that the user has ended the dialog, or that it was never shown,
// from that mark. The two threads share only single words, read and written atomically;
// each side wakes the other when it has changed one, so that neither finds a change
// late by polling.
#pragma once

#include <windows.h>

#include <atomic>

#include "win/sync.h"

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

    // Editor's thread: waits while `undecided()` holds, for at most `waitMs`; then runs
    // the dialog modally if `wanted()` holds. Marks the editor's thread done with the
    // dialog in every case.
    template <typename Undecided, typename Wanted>
    void ServeOnUiThread(DWORD waitMs, Undecided undecided, Wanted wanted) {
        win::WaitUntil(workerChanged_, waitMs, [&undecided] { return !undecided(); });
        if (wanted()) {
            SetUiState(kUiShowing);
            DoModal(instance, owner);
        }
        SetUiState(kUiDone);
    }

    // Worker: after changing what the editor's thread waits on, so that it looks again.
    void NotifyUi() const { workerChanged_.Wake(); }

    // Worker: true once the editor's thread is done with the dialog.
    bool UiDone() const { return uiState.load() == kUiDone; }

    // Worker: waits until the editor's thread is done with the dialog or `done()` holds,
    // for at most `timeoutMs`. The editor's thread wakes it when it is done and when the
    // dialog's window has come. True when the editor's thread is done.
    template <typename Done>
    bool WaitForUi(DWORD timeoutMs, Done done) const {
        win::WaitUntil(uiChanged_, timeoutMs, [this, &done] { return UiDone() || done(); });
        return UiDone();
    }
    // Worker: waits until the editor's thread is done with the dialog.
    void WaitUntilUiDone() const {
        WaitForUi(INFINITE, [] { return false; });
    }

private:
    enum UiState : int { kUiNotShown = 0, kUiShowing = 1, kUiDone = 2 };

    void SetUiState(int state) {
        uiState.store(state);
        uiChanged_.Wake();
    }

    const HINSTANCE instance;
    const HWND owner;
    std::atomic<int> uiState{kUiNotShown};
    bool modal = false;
    std::atomic<HWND> window{nullptr};
    win::WakeEvent workerChanged_;  // the editor's thread waits on it
    win::WakeEvent uiChanged_;      // the worker waits on it
};
