// What the tests of the exports with dialogs share: the real quivern.dll, a project on
// disk (settings, configuration, a tree with Src and Lib), and one call at a time from
// this thread, which owns the editor window, while a user thread answers the dialogs.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "quivern_dll.h"
#include "support/quivern_dialogs.h"
#include "support/test_support.h"
#include "support/window_driver.h"

typedef const char*(__cdecl* DialogExportFunction)(HWND, const char*);

// The dialogs come up after the update, which may index the whole tree first.
const DWORD kDialogWaitMs = 20000;

inline std::string CellText(HWND dialog, int item, int subItem) {
    return window_driver::ListCellText(dialog, quivern_dialogs::kListId, item, subItem);
}

inline int RowCount(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageA(dialog, quivern_dialogs::kListId, LVM_GETITEMCOUNT, 0, 0));
}

// A row of the select dialog: its first column (a file, or a tag's name in an
// outline), line, kind and remark, and a fifth column where the list has one (the
// text of a use beside its function, or a line of code).
struct DialogRow {
    std::string first, line, kind, remark, fifth = "";
    bool operator==(const DialogRow& other) const {
        return first == other.first && line == other.line && kind == other.kind && remark == other.remark &&
               fifth == other.fifth;
    }
};

inline std::ostream& operator<<(std::ostream& out, const DialogRow& row) {
    return out << row.first << "|" << row.line << "|" << row.kind << "|" << row.remark << "|" << row.fifth;
}

// How many columns the list of the select dialog has.
inline int ColumnCount(HWND dialog) {
    const HWND header = reinterpret_cast<HWND>(
        SendDlgItemMessageA(dialog, quivern_dialogs::kListId, LVM_GETHEADER, 0, 0));
    return static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
}

// The user reads the rows and double-clicks row `choose`, or cancels when it is
// negative; the dialog must then go.
inline void ReadRowsAndAnswer(HWND dialog, std::vector<DialogRow>& rows, int choose) {
    for (int row = 0; row < RowCount(dialog); ++row) {
        rows.push_back({CellText(dialog, row, 0), CellText(dialog, row, 1), CellText(dialog, row, 2),
                        CellText(dialog, row, 3), ColumnCount(dialog) > 4 ? CellText(dialog, row, 4) : ""});
    }
    if (choose >= 0) {
        window_driver::ClickAt(window_driver::ListRowCentre(dialog, quivern_dialogs::kListId, choose), 2);
    } else {
        window_driver::ClickControl(dialog, quivern_dialogs::kCancelId);
    }
    if (!window_driver::WaitUntilGone(dialog, 5000)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

class DialogExportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window_driver::RegisterCommonControls();
        ASSERT_TRUE(dll_.IsLoaded());
        for (const char* sub : {"macros", "data", "cfg", "Tree\\Src", "Tree\\Lib"}) testing_support::MakeDirs(dir_ / sub);
        WriteSettings("");
        testing_support::WriteBytes(dir_ / "cfg\\proj.cfg",
                                    "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Tree" +
                                        "\r\nFILE_PATTERNS = *.c;*.h;\r\n\r\n[Directory]\r\nSrc\r\nLib\r\n");
    }
    // `extra`: further lines of quivern.ini, each ending with CR LF.
    void WriteSettings(const std::string& extra) {
        testing_support::WriteBytes(dir_ / "macros\\quivern.ini", "TEMP_DIR = \"" + dir_ / "data" +
                                                                     "\"\r\nCONFIG_DIR = \"" + dir_ / "cfg" +
                                                                     "\"\r\n" + extra);
    }
    // One ctags process per file, one after the other: an update that takes its time.
    void IndexSlowly() { WriteSettings("CTAGS_JOBS = 1\r\nCTAGS_BATCH = 1\r\n"); }
    std::string Tree(const std::string& relative) const { return dir_ / ("Tree\\" + relative); }
    std::string Settings() const { return dir_ / "macros"; }
    DialogExportFunction Export(const char* name) const { return dll_.Export<DialogExportFunction>(name); }

    // One call from the editor's thread, with `user` acting on another thread.
    std::string Call(DialogExportFunction function, const std::string& request,
                     const std::function<void()>& user = nullptr) {
        window_driver::OwnerWindow owner;
        callDone_ = false;
        std::thread actor([&user] {
            if (user) user();
        });
        const std::string result = function(owner.get(), request.c_str());
        callDone_ = true;
        actor.join();
        return result;
    }

    testing_support::TempDir dir_;
    std::atomic<bool> callDone_{false};  // set when the export has returned
    QuivernDll dll_;
};
