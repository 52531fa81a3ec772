/*
 * Polls the top-level windows until this process shows a visible dialog, copies what its static
 * controls show into a SeenMessageBox and then posts the answer that closes it. The copying has to
 * come first, because the controls go away with the box. The enumeration callbacks return their
 * results through a pointer passed as LPARAM.
 */
#include "message_box_driver.h"

namespace {

const DWORD kPollMs = 20;

std::string ClassOf(HWND window) {
    char name[64];
    int length = ::GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? length : 0);
}

BOOL CALLBACK TakeIfOurBox(HWND window, LPARAM found) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // #32770 is the window class that Windows gives its dialogs, message boxes among them.
    if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window) || ClassOf(window) != "#32770") {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(found) = window;
    // FALSE stops the enumeration at the first match.
    return FALSE;
}

HWND FindOurBox() {
    HWND box = nullptr;
    ::EnumWindows(TakeIfOurBox, reinterpret_cast<LPARAM>(&box));
    return box;
}

BOOL CALLBACK NoteStatic(HWND control, LPARAM seen) {
    if (_stricmp(ClassOf(control).c_str(), "Static") != 0) return TRUE;
    SeenMessageBox& box = *reinterpret_cast<SeenMessageBox*>(seen);
    if ((::GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        HICON icon = reinterpret_cast<HICON>(::SendMessageA(control, STM_GETICON, 0, 0));
        // System icons are shared, so equal handles mean the same icon.
        box.errorIcon = box.errorIcon || icon == ::LoadIconA(nullptr, IDI_ERROR);
        return TRUE;
    }
    char text[512];
    int length = ::GetWindowTextA(control, text, sizeof text);
    box.texts.emplace_back(text, length > 0 ? length : 0);
    return TRUE;
}

}  // namespace

SeenMessageBox AnswerMessageBox(DWORD timeoutMs) {
    SeenMessageBox seen;
    HWND box = nullptr;
    // Counts sleeps, not clock time: a timeout of 50 looks three times, after 20, 40 and 60 ms; 0
    // never looks.
    for (DWORD waited = 0; box == nullptr && waited < timeoutMs; waited += kPollMs) {
        ::Sleep(kPollMs);
        box = FindOurBox();
    }
    if (box == nullptr) return seen;
    seen.found = true;
    seen.window = box;
    seen.owner = ::GetWindow(box, GW_OWNER);
    ::EnumChildWindows(box, NoteStatic, reinterpret_cast<LPARAM>(&seen));
    HWND ok = ::GetDlgItem(box, IDOK);
    if (ok != nullptr) {
        // Posted, not sent, so this thread does not wait for the box's thread; true means only
        // that the message was queued.
        seen.pressedOk = ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                        reinterpret_cast<LPARAM>(ok)) != FALSE;
    } else {
        ::PostMessageA(box, WM_CLOSE, 0, 0);  // a box without OK still must not hang the test
    }
    return seen;
}
