// Shows one dialog with sample data so that scripts/screenshot-dialogs.sh can take
// its picture. Usage: dialog_showcase.exe progress|select MARKER_DIR
// When the dialog is up it writes MARKER_DIR\ready ("left top width height" of the
// dialog on the screen), then keeps it open until MARKER_DIR\done appears.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/quivern_dialogs.h"
#include "support/window_driver.h"
#include "ui/progress_dialog.h"
#include "ui/select_dialog.h"

using namespace quivern_dialogs;
using namespace window_driver;

namespace {

const DWORD kWaitForDoneMs = 60000;

// The third path holds a two-byte character whose second byte is 0x5c, the same value as a
// backslash, so the picture shows whether such names are drawn whole.
const std::vector<SelectData> kRows = {
    {"c:\\src\\linux\\drivers\\net\\e1000\\e1000_main.c", 1012, 'f', "static int e1000_probe(struct pci_dev *pdev)"},
    {"c:\\src\\linux\\drivers\\net\\e1000e\\netdev.c", 7311, 'f', "static int e1000_probe(struct pci_dev *pdev)"},
    {"c:\\src\\\x95\x5c\x8e\xa6\\e1000_hw.h", 88, 'p', "int e1000_probe(void);"},  // 表示
    {"c:\\src\\boot\\start.asm", 240, 'l', ""},
};

// Tells the script where the dialog is, then holds it open until the picture is taken.
bool Present(HWND dialog, const std::string& markerDir) {
    ::Sleep(500);  // let every control paint
    RECT bounds = {};
    ::GetWindowRect(dialog, &bounds);
    // The numbers go to "ready.tmp", which is renamed once it is closed, so a script waiting for
    // "ready" does not find it half written.
    const std::string ready = markerDir + "\\ready";
    FILE* file = std::fopen((ready + ".tmp").c_str(), "w");
    if (file == nullptr) return false;
    std::fprintf(file, "%ld %ld %ld %ld\n", bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top);
    std::fclose(file);
    ::MoveFileA((ready + ".tmp").c_str(), ready.c_str());
    const std::string done = markerDir + "\\done";
    // About 600 looks, 100 ms apart. The limit keeps a script that never writes "done" from
    // holding the dialog open for good.
    for (DWORD waited = 0; waited < kWaitForDoneMs; waited += 100) {
        if (::GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        ::Sleep(100);
    }
    return false;
}

int ShowProgress(HWND owner, const std::string& markerDir) {
    UCProgressDialog progress(::GetModuleHandleA(nullptr), owner);
    bool shown = false;
    // RunOnUiThread keeps this thread busy serving the dialog, so the report and the wait for the
    // script need a thread of their own.
    std::thread worker([&] {
        const HWND dialog = WaitForProgressDialog();
        if (dialog != nullptr) {
            ::Sleep(kReportIntervalMs + 20);
            // Sent only after the report interval has passed, since a report that comes sooner is
            // dropped and the picture would show an empty dialog.
            progress.Step(3, 42, "c:\\src\\linux\\drivers\\net\\e1000\\e1000_main.c");
            shown = Present(dialog, markerDir);
        }
        // Called even when no dialog was found, as it is what lets RunOnUiThread return.
        progress.Finish();
    });
    progress.RunOnUiThread();
    worker.join();
    // The worker writes this flag, so it is read only after the join.
    return shown ? 0 : 1;
}

int ShowSelect(HWND owner, const std::string& markerDir) {
    UCSelectDialog select(::GetModuleHandleA(nullptr), owner);
    const SelectRowsOf<SelectData> rows(kRows, [](const SelectData& row) { return row; });
    size_t chosen = 0;
    // OfferChoice returns when the choice is made, so it cannot share a thread with the user's
    // part below.
    std::thread worker([&] { select.OfferChoice(rows, "e1000_probe", chosen); });
    bool shown = false;
    std::thread user([&] {
        const HWND dialog = WaitForSelectDialog();
        if (dialog == nullptr) return;
        LVITEMA item = {};
        // The mask names the state bits to change. The message sets them on index 1, so the second
        // row appears selected in the picture.
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendDlgItemMessageA(dialog, kListId, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));
        shown = Present(dialog, markerDir);
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    select.RunOnUiThread();
    worker.join();
    user.join();
    return shown ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The exit code is 2 for wrong arguments, 1 when the dialog did not appear or the script did
    // not finish, and 0 when the picture could be taken.
    if (argc != 3) {
        std::fprintf(stderr, "usage: dialog_showcase progress|select MARKER_DIR\n");
        return 2;
    }
    // Must come before either dialog is made: both contain controls whose window classes come from
    // the common controls library.
    RegisterCommonControls();
    OwnerWindow owner;
    if (std::strcmp(argv[1], "progress") == 0) return ShowProgress(owner.get(), argv[2]);
    if (std::strcmp(argv[1], "select") == 0) return ShowSelect(owner.get(), argv[2]);
    std::fprintf(stderr, "dialog_showcase: unknown dialog %s\n", argv[1]);
    return 2;
}
