/*
 * Drives dialogs from a test thread while another thread of the same process runs them. The
 * waiting functions differ in the predicate they hand to WaitFor, which polls through Find and
 * MatchDialog until a top-level window passes or the time runs out. Reading a dialog sends
 * messages to its thread, so that thread must be pumping messages; button presses are posted
 * instead and return before the dialog has handled them. Clicks go through SendInput to whatever
 * window lies at the screen point. The Expect functions compare a live dialog with the dialog
 * units and styles of its template.
 */
#include "support/window_driver.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace window_driver {

namespace {

const char kOwnerClass[] = "QuivernTestOwner";
// ＭＳ Ｐゴシック in code page 932.
const char kFontFace[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
const DWORD kPollMs = 10;

// What a dialog must be besides a visible dialog window of this process.
using Wanted = std::function<bool(HWND dialog)>;

// Carries the predicate into the enumeration and the match out of it. A reference is enough,
// because EnumWindows has finished before Find returns.
struct Search {
    const Wanted& wanted;
    HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window)) return TRUE;
    // The predicate comes last: it may send messages to the window, which should happen only for a
    // visible dialog of this process.
    if (ClassName(window) != "#32770" || !search->wanted(window)) return TRUE;
    search->found = window;
    // FALSE ends the enumeration, so a later match cannot replace the first.
    return FALSE;
}

HWND Find(const Wanted& wanted) {
    Search search = {wanted, nullptr};
    ::EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Looks at least once, even with a timeout of 0. The unsigned subtraction survives the wrap of the
// tick count: from 0xFFFFFFF0 to 0x10 it gives 32 ms.
HWND WaitFor(const Wanted& wanted, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    do {
        if (HWND found = Find(wanted)) return found;
        ::Sleep(kPollMs);
    } while (::GetTickCount() - start < timeoutMs);
    return nullptr;
}

// Copies the ids into the closure, since the array behind an initializer_list does not outlive the
// caller's expression. With no ids the loop has nothing to refuse, so any dialog passes.
Wanted HasControls(std::initializer_list<int> ids) {
    return [wanted = std::vector<int>(ids)](HWND dialog) {
        for (int id : wanted) {
            if (::GetDlgItem(dialog, id) == nullptr) return false;
        }
        return true;
    };
}

// The type of a static control is a number in the low style bits, not a set of flags: SS_ICON is
// 3, SS_CENTER 1 and SS_RIGHT 2. Hence the mask and the comparison.
bool IsIconStatic(HWND control) {
    return (::GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

// Every static control but the icons.
BOOL CALLBACK CollectStaticText(HWND control, LPARAM texts) {
    // Window class names ignore case, so the comparison does too.
    if (lstrcmpiA(ClassName(control).c_str(), "Static") == 0 && !IsIconStatic(control)) {
        reinterpret_cast<std::vector<std::string>*>(texts)->push_back(WindowText(control));
    }
    return TRUE;
}

std::vector<std::string> StaticTexts(HWND dialog) {
    std::vector<std::string> texts;
    ::EnumChildWindows(dialog, CollectStaticText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// LoadIcon with a null instance returns the system's shared icon, so equal handles mean the same
// icon. The enumeration goes on past other icons and stops at the error icon, which leaves the
// flag true.
BOOL CALLBACK FindErrorIcon(HWND control, LPARAM found) {
    if (lstrcmpiA(ClassName(control).c_str(), "Static") != 0 || !IsIconStatic(control)) return TRUE;
    const auto icon = reinterpret_cast<HICON>(::SendMessageA(control, STM_GETICON, 0, 0));
    *reinterpret_cast<bool*>(found) = icon == ::LoadIconA(nullptr, IDI_ERROR);
    return !*reinterpret_cast<bool*>(found);
}

void SendMouse(DWORD flags, LONG dx = 0, LONG dy = 0) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof input);
}

// SendInput's absolute coordinates run from 0 to 65535 across the primary screen and
// map back to pixels rounding down: round up here so that the pixel comes back.
LONG Normalised(LONG pixel, int screenSize) {
    // On a screen 1920 wide, pixel 1 gives (65536 + 1919) / 1920 = 35, and 35 * 1920 / 65536 is 1
    // again; rounding down would give 34, which maps back to pixel 0. The 64-bit factor keeps the
    // product from overflowing a LONG.
    return static_cast<LONG>((pixel * 65536LL + screenSize - 1) / screenSize);
}

// A dialog in the system font answers WM_GETFONT with null; the description then stays all zero
// and cannot match a face name.
LOGFONTA DialogFont(HWND dialog) {
    const auto font = reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0));
    LOGFONTA description = {};
    if (font != nullptr) ::GetObjectA(font, sizeof description, &description);
    return description;
}

// A negative height asks for the height of the characters without the internal leading, as dialog
// fonts do. 9 points at 96 dots per inch give -(9 * 96 / 72) = -12.
LONG FontHeightForPoints(int points) {
    const HDC screen = ::GetDC(nullptr);
    const LONG height = -::MulDiv(points, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    return height;
}

}  // namespace

void RegisterCommonControls() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    ASSERT_TRUE(::InitCommonControlsEx(&controls));
}

OwnerWindow::OwnerWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ::DefWindowProcA;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kOwnerClass;
    ::RegisterClassA(&windowClass);  // fails harmlessly when already registered
    window_ = ::CreateWindowA(kOwnerClass, "editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(window_, nullptr) << "no window: is there a display?";
}

OwnerWindow::~OwnerWindow() {
    // Destroying an owner also destroys the windows it owns, so a dialog still open goes with it.
    if (window_ != nullptr) ::DestroyWindow(window_);
}

HWND FindDialog(std::initializer_list<int> ids) { return Find(HasControls(ids)); }

HWND WaitForDialog(std::initializer_list<int> ids, DWORD timeoutMs) { return WaitFor(HasControls(ids), timeoutMs); }

HWND WaitForDialogTitled(const std::string& caption, DWORD timeoutMs) {
    // The caption is captured by reference, which holds because WaitFor runs the lambda only
    // before it returns.
    return WaitFor([&caption](HWND dialog) { return WindowText(dialog) == caption; }, timeoutMs);
}

// Matches a part of the text, but within one static control: a text spread over two controls is
// not found.
HWND WaitForDialogShowing(const std::string& text, DWORD timeoutMs) {
    const Wanted showing = [&text](HWND dialog) {
        for (const std::string& shown : StaticTexts(dialog)) {
            if (shown.find(text) != std::string::npos) return true;
        }
        return false;
    };
    return WaitFor(showing, timeoutMs);
}

// Checks the window before the clock, so a timeout of 0 reports the present state without
// sleeping.
bool WaitUntilGone(HWND window, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (::IsWindow(window)) {
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::Sleep(kPollMs);
    }
    return true;
}

// Cuts the text after 2047 bytes. A null window, as ControlText passes for a missing control,
// reads as empty.
std::string WindowText(HWND window) {
    char text[2048] = "";
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ControlText(HWND dialog, int id) {
    return WindowText(::GetDlgItem(dialog, id));
}

std::string ClassName(HWND window) {
    char name[64] = "";
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

// Reads owner, texts and icon before it answers, because the box may be destroyed as soon as its
// thread handles the command.
SeenMessageBox AnswerMessageBox(HWND box) {
    SeenMessageBox seen;
    if (box == nullptr) return seen;
    seen.found = true;
    seen.window = box;
    seen.owner = ::GetWindow(box, GW_OWNER);
    seen.texts = StaticTexts(box);
    ::EnumChildWindows(box, FindErrorIcon, reinterpret_cast<LPARAM>(&seen.errorIcon));
    if (::GetDlgItem(box, IDOK) != nullptr) {
        seen.pressedOk = PressButton(box, IDOK);
    } else {
        ::PostMessageA(box, WM_CLOSE, 0, 0);
    }
    return seen;
}

// Posts, since a sent message would block the test until the dialog's handler returned, and that
// handler may open another modal box. True means that the command was queued, not that it has been
// handled.
bool PressButton(HWND dialog, int id) {
    return ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id))) != FALSE;
}

void ClickAt(POINT screen, int clicks) {
    const LONG dx = Normalised(screen.x, ::GetSystemMetrics(SM_CXSCREEN));
    const LONG dy = Normalised(screen.y, ::GetSystemMetrics(SM_CYSCREEN));
    // Under X the pointer can lag behind, or even lose, a move: press only once the
    // pointer is really there.
    POINT at = {};
    const DWORD start = ::GetTickCount();
    // Sends the same move again every 50 ms, for up to 3 seconds, until the pointer reports the
    // wanted pixel.
    do {
        SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, dx, dy);
        ::Sleep(kPollMs * 5);
        ::GetCursorPos(&at);
    } while (!(at.x == screen.x && at.y == screen.y) && ::GetTickCount() - start < 3000);
    EXPECT_TRUE(at.x == screen.x && at.y == screen.y)
        << "pointer at " << at.x << "," << at.y << ", wanted " << screen.x << "," << screen.y;
    // There is no pause between the pairs, so two clicks arrive as a double click.
    for (int i = 0; i < clicks; ++i) {
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        SendMouse(MOUSEEVENTF_LEFTUP);
    }
}

void ClickControl(HWND dialog, int id) {
    RECT bounds = {};
    // A missing control gives a null handle, for which GetWindowRect fails, and the function
    // returns without clicking.
    ASSERT_TRUE(::GetWindowRect(::GetDlgItem(dialog, id), &bounds)) << "control " << id;
    ClickAt({(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2});
}

void ExpectControl(HWND dialog, const TemplateControl& expected) {
    const HWND control = ::GetDlgItem(dialog, expected.id);
    ASSERT_NE(control, nullptr) << "control " << expected.id;
    EXPECT_EQ(lstrcmpiA(ClassName(control).c_str(), expected.className), 0)
        << "control " << expected.id << ": " << ClassName(control);
    EXPECT_EQ(WindowText(control), expected.text) << "control " << expected.id;
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(control, GWL_STYLE));
    // Only the bits the template names must be set; others, which Windows or the control may add,
    // pass.
    EXPECT_EQ(style & expected.style, expected.style) << "control " << expected.id << std::hex << " style " << style;
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongA(control, GWL_EXSTYLE));
    EXPECT_EQ(exStyle & expected.exStyle, expected.exStyle) << "control " << expected.id << std::hex << " extended " << exStyle;

    // The dialog manager converts place and size each on its own, as here.
    RECT units = {expected.x, expected.y, expected.cx, expected.cy};
    ::MapDialogRect(dialog, &units);
    // The window rectangle comes in screen coordinates; mapping its two corners into the dialog's
    // client area makes it comparable with `units`.
    RECT actual = {};
    ::GetWindowRect(control, &actual);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
    EXPECT_EQ(actual.left, units.left) << "control " << expected.id;
    EXPECT_EQ(actual.top, units.top) << "control " << expected.id;
    // The right and bottom of `units` hold the converted width and height, not edges.
    EXPECT_EQ(actual.right - actual.left, units.right) << "control " << expected.id;
    EXPECT_EQ(actual.bottom - actual.top, units.bottom) << "control " << expected.id;
}

void ExpectDialogFrame(HWND dialog, HWND owner, int cx, int cy) {
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(dialog, GWL_STYLE));
    const DWORD wanted = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(style & wanted, wanted) << std::hex << style;
    EXPECT_EQ(::GetWindow(dialog, GW_OWNER), owner);
    const LOGFONTA font = DialogFont(dialog);
    EXPECT_STREQ(font.lfFaceName, kFontFace);
    EXPECT_EQ(font.lfHeight, FontHeightForPoints(9));
    // Starting at 0,0 makes right and bottom the size itself, as they are in a client rectangle.
    RECT expected = {0, 0, cx, cy};
    ::MapDialogRect(dialog, &expected);
    RECT actual = {};
    ::GetClientRect(dialog, &actual);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

// The data belongs to the clipboard: it is copied while locked and open, and not freed. An empty
// result also stands for a clipboard that could not be opened.
std::string ClipboardText() {
    std::string text;
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(::GlobalLock(data))) {
            text = bytes;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

void ClearClipboard() {
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
}

// The list view writes straight into this buffer, which works because the dialog lives in the same
// process.
std::string ListCellText(HWND dialog, int listId, int item, int subItem) {
    char text[1024] = "";
    LVITEMA cell = {};
    cell.iSubItem = subItem;
    cell.pszText = text;
    cell.cchTextMax = sizeof text;
    ::SendDlgItemMessageA(dialog, listId, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
    return text;
}

// Titles belong to the header control inside the list view, and HDI_TEXT must be set for it to
// fill the buffer.
std::string ListColumnTitle(HWND dialog, int listId, int column) {
    char text[256] = "";
    HDITEMA item = {};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    const auto header = reinterpret_cast<HWND>(::SendDlgItemMessageA(dialog, listId, LVM_GETHEADER, 0, 0));
    ::SendMessageA(header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    return text;
}

POINT ListRowCentre(HWND dialog, int listId, int row) {
    RECT bounds = {};
    // The message reads from `left` which part of the row is wanted, then overwrites the whole
    // rectangle with client coordinates.
    bounds.left = LVIR_LABEL;
    ::SendDlgItemMessageA(dialog, listId, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    POINT centre = {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    ::ClientToScreen(::GetDlgItem(dialog, listId), &centre);
    return centre;
}

}  // namespace window_driver
