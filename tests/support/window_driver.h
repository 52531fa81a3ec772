// Plays the user for the tests: finds a dialog or message box that the code under test
// opens on another thread of this process, reads what it shows and answers it, by
// posted commands or by real mouse input where a click is what the user does.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace window_driver {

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

// A visible dialog window (class #32770: dialogs and message boxes alike) of this
// process that has every control in `ids`, any one for no ids; null when there is none.
HWND FindDialog(std::initializer_list<int> ids);
// Waits up to `timeoutMs` for such a dialog.
HWND WaitForDialog(std::initializer_list<int> ids, DWORD timeoutMs = 10000);
// Waits up to `timeoutMs` for a visible dialog window of this process whose caption
// is `caption`.
HWND WaitForDialogTitled(const std::string& caption, DWORD timeoutMs = 10000);
// Waits up to `timeoutMs` for a visible dialog window of this process one of whose
// static controls says `text`, whatever its caption.
HWND WaitForDialogShowing(const std::string& text, DWORD timeoutMs = 10000);
// Waits up to `timeoutMs` for the window to go; true when it has.
bool WaitUntilGone(HWND window, DWORD timeoutMs = 10000);

std::string WindowText(HWND window);
std::string ControlText(HWND dialog, int id);
std::string ClassName(HWND window);

// What a message box showed when it was answered.
struct SeenMessageBox {
    bool found = false;
    HWND window = nullptr;  // gone soon after OK was pressed
    HWND owner = nullptr;
    std::vector<std::string> texts;  // the texts of its static controls
    bool errorIcon = false;          // shows the system's error icon
    bool pressedOk = false;
};
// Notes what the box shows and presses its OK button; a box without one is closed, so
// that it cannot hang the test. A null box gives found == false.
SeenMessageBox AnswerMessageBox(HWND box);

// Presses the dialog's button `id` as a click would, without input; false when the
// command could not be posted.
bool PressButton(HWND dialog, int id);
// Moves the mouse to a screen point and presses the left button, `clicks` times.
void ClickAt(POINT screen, int clicks = 1);
// Clicks the middle of the dialog's control `id`.
void ClickControl(HWND dialog, int id);

// Checks what both templates share: a modal popup with caption and system menu,
// owned by `owner`, in 9-point "ＭＳ Ｐゴシック", with a client area of `cx` by `cy`
// dialog units.
void ExpectDialogFrame(HWND dialog, HWND owner, int cx, int cy);

// What a dialog template says about one of its controls; place and size are in dialog
// units.
struct TemplateControl {
    int id;
    const char* className;
    const char* text;
    int x, y, cx, cy;
    DWORD style;    // bits that must be set
    DWORD exStyle;  // extended style bits that must be set
};
// Checks the control's class, text, style bits and place against the template.
void ExpectControl(HWND dialog, const TemplateControl& expected);

// The text of one cell of the dialog's list view control `listId`.
std::string ListCellText(HWND dialog, int listId, int item, int subItem);
// The title of one of its columns.
std::string ListColumnTitle(HWND dialog, int listId, int column);
// The screen point in the middle of a row's first cell, where a click selects the row.
POINT ListRowCentre(HWND dialog, int listId, int row);

// The clipboard's CF_TEXT, empty when there is none.
std::string ClipboardText();
void ClearClipboard();

}  // namespace window_driver
