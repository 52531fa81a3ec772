// A small modal dialog framework: a dialog class names its template and overrides
// the handlers it needs; the dialog procedure finds the object through the window's
// user data slot.
//
// Every dialog of an export call follows one handshake between two threads. The worker
// decides whether the dialog is wanted: it offers it, or lets it go unshown (Finish).
// The editor's thread waits for that decision for a while, shows the dialog modally if
// it is offered, and then marks itself done with it; the worker learns from that mark
// that the user has ended the dialog, or that it was never shown. The two threads
// share only single words, read and written atomically; each side wakes the other when
// it has changed one, so that neither finds a change late by polling.
//
// The editor's thread serves the dialogs of a call one after the other, in a fixed
// order: each dialog knows the one served before it. Offering a dialog lets every
// earlier one go first, and Finish lets this one and every earlier one go, so that the
// editor's thread never waits for a dialog that nobody will offer.
//
//   request (the worker's):  undecided --Offer--> offered --the user ends it--> over
//                            undecided --Finish--> over                  (never shown)
//                            offered at the start --Finish--> over   (ended if shown)
//   ui state (the editor's): not shown --> showing --> done, or not shown --> done
// The editor's thread waits up to the dialog's waitMs for the request to leave its
// first state, shows the dialog if it is offered then, and is done when it has ended.
#pragma once

#include <windows.h>

#include <atomic>

#include "win/sync.h"

// Sent by the worker to a dialog that is showing when it lets it go: it ends with 0.
const UINT kDialogEndMessage = WM_USER + 101;
// A dialog thread that has just left its modal loop no longer answers: a worker's send
// to it gives up after this long rather than hang the worker, and with it the editor.
const UINT kDialogSendTimeoutMs = 1000;

// How long the editor's thread waits for the worker to offer a dialog or let it go.
const DWORD kOfferWaitMs = 10000;

// How the editor's thread serves a dialog. Offered at the start (the progress dialog),
// it is shown once `waitMs` have passed and the worker has not let it go, so that work
// that is over sooner shows none; otherwise it is shown if the worker offers it within
// `waitMs`.
struct DialogServing {
    bool offeredAtStart = false;
    DWORD waitMs = kOfferWaitMs;
};

class UCDialog {
public:
    // `instance` holds the dialog template; `owner` owns the dialog window;
    // `servedBefore` is the dialog the editor's thread serves right before this one.
    UCDialog(HINSTANCE instanceHandle, HWND ownerWindow, UCDialog* servedBefore = nullptr,
             DialogServing serving = DialogServing());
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

    // Editor's thread: serves the dialogs served before this one, then this one (see
    // the top). Returns when the editor's thread is done with them all.
    void RunOnUiThread();
    // Worker: this dialog and every one served before it will not be offered (again);
    // one that is showing is ended. Returns once the editor's thread has passed them
    // all, at once when called again.
    void Finish();

protected:
    // The dialog window, or null. Another thread may read it (IsWindow + send).
    HWND Window() const { return window.load(); }

    // Worker: lets the dialogs served before this one go, offers this one, and waits
    // until the editor's thread is done with it: the user has ended it, or it could not
    // be shown. What the dialog shows must be in place before the call.
    void Offer();

    // Worker: a dialog offered at the start is shown now, before its waitMs are up.
    // Waits up to `timeoutMs` for its window: null when none came, or the editor's
    // thread is done with the dialog.
    HWND ShowAtOnce(DWORD timeoutMs);

    // Worker: true once the editor's thread is done with the dialog.
    bool UiDone() const { return uiState.load() == kUiDone; }

private:
    enum Request : int { kRequestUndecided = 0, kRequestOffered = 1, kRequestOver = 2 };
    enum UiState : int { kUiNotShown = 0, kUiShowing = 1, kUiDone = 2 };

    static int FirstRequest(const DialogServing& serving) {
        return serving.offeredAtStart ? kRequestOffered : kRequestUndecided;
    }
    void Serve();
    void SetRequest(int request) {
        request_.store(request);
        workerChanged_.Wake();
    }
    void SetUiState(int state) {
        uiState.store(state);
        uiChanged_.Wake();
    }
    // Worker: waits until the editor's thread is done with the dialog or `done()`
    // holds, for at most `timeoutMs`; true when the editor's thread is done.
    template <typename Done>
    bool WaitForUi(DWORD timeoutMs, Done done) const {
        win::WaitUntil(uiChanged_, timeoutMs, [this, &done] { return UiDone() || done(); });
        return UiDone();
    }
    void EndShownDialog();

    const HINSTANCE instance;
    const HWND owner;
    UCDialog* const servedBefore_;
    const DialogServing serving_;
    std::atomic<int> request_;
    std::atomic<bool> atOnce_{false};  // ShowAtOnce: the wait of waitMs is over
    std::atomic<int> uiState{kUiNotShown};
    bool modal = false;
    std::atomic<HWND> window{nullptr};
    win::WakeEvent workerChanged_;  // the editor's thread waits on it
    win::WakeEvent uiChanged_;      // the worker waits on it
};
