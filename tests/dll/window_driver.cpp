/*
 * Finds a dialog by polling the top-level windows until one matches or the time runs out, then
 * reads its text or answers it. Both public waits share WaitFor, which hands a Search to
 * MatchDialog through the callback's LPARAM and gets the window back in the same struct.
 */
#include "window_driver.h"

namespace testing_support {

namespace {

struct Search {
    const std::string* caption;  // null: any caption
    const std::string* text;     // null: any static texts
    HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // The enumeration covers other programs' windows too, so those are skipped here.
    if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window)) return TRUE;
    char className[64], caption[1024];
    ::GetClassNameA(window, className, sizeof className);
    ::GetWindowTextA(window, caption, sizeof caption);
    if (std::string(className) != "#32770") return TRUE;
    if (search->caption != nullptr && *search->caption != caption) return TRUE;
    if (search->text != nullptr && DialogStaticTexts(window).find(*search->text) == std::string::npos) return TRUE;
    search->found = window;
    // FALSE ends the enumeration, so the first match is kept.
    return FALSE;
}

HWND WaitFor(const std::string* caption, const std::string* text, DWORD timeoutMs) {
    // Only the sleeps are counted: 10000 ms means up to 500 looks, and a timeout of 0 never looks.
    for (DWORD waited = 0; waited < timeoutMs; waited += 20) {
        Search search = {caption, text, nullptr};
        ::EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) return search.found;
        ::Sleep(20);
    }
    return nullptr;
}

BOOL CALLBACK CollectStatic(HWND child, LPARAM context) {
    char className[64], text[1024];
    ::GetClassNameA(child, className, sizeof className);
    // Controls without text are left out, so they add no blank line.
    if (lstrcmpiA(className, "Static") == 0 && ::GetWindowTextA(child, text, sizeof text) > 0) {
        auto* texts = reinterpret_cast<std::string*>(context);
        if (!texts->empty()) *texts += '\n';
        *texts += text;
    }
    return TRUE;
}

}  // namespace

HWND WaitForDialog(const std::string& caption, DWORD timeoutMs) { return WaitFor(&caption, nullptr, timeoutMs); }

HWND WaitForDialogShowing(const std::string& text, DWORD timeoutMs) { return WaitFor(nullptr, &text, timeoutMs); }

std::string DialogStaticTexts(HWND dialog) {
    std::string texts;
    ::EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// Posted, not sent, so the call returns without waiting for the dialog's thread to handle the
// click.
void PressButton(HWND dialog, int id) {
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

}  // namespace testing_support
