// The dialogs of one call of an export that shows dialogs, in the order in which the
// editor's thread serves them: the progress dialog, the select dialog, the symbol
// dialog. A flow offers those it needs; offering one lets those before it go, and
// Finish lets them all go.
#pragma once

#include <windows.h>

#include "ui/progress_dialog.h"
#include "ui/select_dialog.h"
#include "ui/symbol_dialog.h"

struct CallDialogs {
    CallDialogs(HINSTANCE instance, HWND owner)
        : progress(instance, owner), select(instance, owner, &progress), symbol(instance, owner, &select) {}
    CallDialogs(const CallDialogs&) = delete;
    CallDialogs& operator=(const CallDialogs&) = delete;

    // Editor's thread: serves each in turn; returns once the worker is done with them.
    void RunOnUiThread() { symbol.RunOnUiThread(); }
    // Worker: lets every one go, on every path of the worker, so that the editor's
    // thread never stays in a wait that nobody serves.
    void Finish() { symbol.Finish(); }

    UCProgressDialog progress;
    UCSelectDialog select;
    UCSymbolDialog symbol;  // the last one served
};
