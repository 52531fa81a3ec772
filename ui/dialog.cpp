#include "ui/dialog.h"

namespace {

// How long the worker waits before it asks a showing dialog to end once more, and,
// while the dialog is being made, before it looks for its window again (it is woken
// when the window comes).
const DWORD kEndPollMs = 100;
const DWORD kNoWindowPollMs = 10;

}  // namespace

UCDialog::UCDialog(HINSTANCE instanceHandle, HWND ownerWindow, UCDialog* servedBefore, DialogServing serving)
    : instance(instanceHandle),
      owner(ownerWindow),
      servedBefore_(servedBefore),
      serving_(serving),
      request_(FirstRequest(serving)) {}

UCDialog::~UCDialog() {
    End(0);
}

void UCDialog::RunOnUiThread() {
    if (servedBefore_ != nullptr) servedBefore_->RunOnUiThread();
    Serve();
}

void UCDialog::Serve() {
    const int first = FirstRequest(serving_);
    win::WaitUntil(workerChanged_, serving_.waitMs,
                   [this, first] { return request_.load() != first || atOnce_.load(); });
    if (request_.load() == kRequestOffered) {
        SetUiState(kUiShowing);
        DoModal(instance, owner);
    }
    SetUiState(kUiDone);
}

void UCDialog::Offer() {
    if (servedBefore_ != nullptr) servedBefore_->Finish();
    SetRequest(kRequestOffered);
    WaitForUi(INFINITE, [] { return false; });
    request_.store(kRequestOver);
}

void UCDialog::Finish() {
    if (servedBefore_ != nullptr) servedBefore_->Finish();
    SetRequest(kRequestOver);
    EndShownDialog();
}

HWND UCDialog::ShowAtOnce(DWORD timeoutMs) {
    atOnce_.store(true);
    workerChanged_.Wake();
    WaitForUi(timeoutMs, [this] { return ::IsWindow(Window()) != FALSE; });
    const HWND dialog = Window();
    return ::IsWindow(dialog) ? dialog : nullptr;
}

// The window is ended on its own thread: the worker asks, until the editor's thread is
// done with the dialog.
void UCDialog::EndShownDialog() {
    while (!UiDone()) {
        const HWND dialog = Window();
        if (!::IsWindow(dialog)) {
            WaitForUi(kNoWindowPollMs, [this] { return ::IsWindow(Window()) != FALSE; });
            continue;
        }
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutA(dialog, kDialogEndMessage, 0, 0, SMTO_NORMAL, kDialogSendTimeoutMs, &ignored);
        WaitForUi(kEndPollMs, [] { return false; });
    }
}

INT_PTR UCDialog::DoModal(HINSTANCE module, HWND ownerWindow) {
    // Set before the call, which returns only once the dialog has ended: a handler may call End in
    // the meantime.
    modal = true;
    return ::DialogBoxParamA(module, MAKEINTRESOURCEA(GetTemplateId()), ownerWindow, DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

void UCDialog::End(INT_PTR result) {
    // Read once, so that the test and the call use the same handle.
    const HWND current = window.load();
    if (current == nullptr) return;
    // A modal dialog needs EndDialog, which also makes DialogBoxParamA return `result`.
    if (modal) {
        ::EndDialog(current, result);
    } else {
        ::DestroyWindow(current);
    }
    window.store(nullptr);
}

INT_PTR CALLBACK UCDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    UCDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        dialog = reinterpret_cast<UCDialog*>(lParam);
    } else {
        dialog = reinterpret_cast<UCDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    }
    // Messages before WM_INITDIALOG, and after OnDestroy, have no object.
    if (dialog == nullptr) return 0;
    // No exception may unwind through the system's dialog manager.
    try {
        return dialog->HandleMessage(hwnd, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

INT_PTR UCDialog::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    window.store(hwnd);
    switch (message) {
    case WM_DESTROY:
        return OnDestroy();
    case WM_VKEYTOITEM:
        return OnVKeyToItem(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NOTIFY:
        return OnNotify(wParam, reinterpret_cast<NMHDR*>(lParam));
    case WM_INITDIALOG: {
        const INT_PTR result = OnInitDialog(wParam, lParam);
        // A worker that waits for the window to end it need not wait any longer.
        uiChanged_.Wake();
        return result;
    }
    case WM_COMMAND:
        return OnCommand(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam));
    case kDialogEndMessage:
        End(0);
        return 1;
    default:
        return 0;
    }
}

INT_PTR UCDialog::OnInitDialog(WPARAM, LPARAM) {
    // Nonzero lets the system set the default focus.
    return 1;
}

INT_PTR UCDialog::OnCommand(WORD, WORD controlId, HWND) {
    if (controlId != IDOK && controlId != IDCANCEL) return 0;
    End(controlId);
    return 1;
}

INT_PTR UCDialog::OnNotify(WPARAM, NMHDR*) {
    return 0;
}

INT_PTR UCDialog::OnVKeyToItem(WORD, WORD, HWND) {
    // Asks the list box for its default action on the key.
    return -1;
}

INT_PTR UCDialog::OnDestroy() {
    ::SetWindowLongPtrA(window.load(), DWLP_USER, 0);
    window.store(nullptr);
    return 1;
}
