// Plays the user for the dialog tests: finds a dialog of this process by the control
// ids of its template, reads what it shows and clicks it with real mouse input.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

namespace dialog_driver {

// The progress bar and list view classes, as the editor registers them.
void RegisterCommonControls();

// A visible top-level window that owns the dialogs, as the editor window does. Made
// and destroyed on the thread that runs the dialogs.
class OwnerWindow {
public:
    OwnerWindow();
    ~OwnerWindow();
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    HWND get() const { return window_; }

private:
    HWND window_;
};

// A visible dialog (class #32770) of this process that has every control in `ids`;
// null when there is none.
HWND FindDialog(std::initializer_list<int> ids);
// Waits up to `timeoutMs` for such a dialog.
HWND WaitForDialog(std::initializer_list<int> ids, DWORD timeoutMs = 10000);
// Waits up to `timeoutMs` for the window to go; true when it has.
bool WaitUntilGone(HWND window, DWORD timeoutMs = 10000);

std::string WindowText(HWND window);
std::string ControlText(HWND dialog, int id);
std::string ClassName(HWND window);
// Checks what both templates share: a modal popup with caption and system menu,
// owned by `owner`, in 9-point "ＭＳ Ｐゴシック", with a client area of `cx` by `cy`
// dialog units.
void ExpectDialogFrame(HWND dialog, HWND owner, int cx, int cy);

// Moves the mouse to a screen point and presses the left button, `clicks` times.
void ClickAt(POINT screen, int clicks = 1);
// Clicks the middle of the dialog's control `id`.
void ClickControl(HWND dialog, int id);

// What the template says about one control; place and size are in dialog units.
struct ControlSpec {
    int id;
    const char* className;
    const char* text;
    int x, y, cx, cy;
    DWORD style;    // bits that must be set
    DWORD exStyle;  // extended style bits that must be set
};
// Checks the control's class, text, style bits and place against the template.
void ExpectControl(HWND dialog, const ControlSpec& expected);

// The text of one cell of the dialog's list view control `listId`.
std::string ListCellText(HWND dialog, int listId, int item, int subItem);

// The clipboard's CF_TEXT, empty when there is none.
std::string ClipboardText();
void ClearClipboard();

}  // namespace dialog_driver
