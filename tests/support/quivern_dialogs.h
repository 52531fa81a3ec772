// The library's two dialogs as the tests know them: the control ids of their
// templates (the tests of each template check that its controls are there), the
// select dialog's title, and how to wait for each.
#pragma once

#include <windows.h>

#include <string>

#include "support/window_driver.h"
#include "ui/resource_ids.h"

namespace quivern_dialogs {

const int kOkId = 1;
const int kCancelId = 2;

// The select dialog: the list of definitions, OK, Cancel and Copy.
const int kListId = IDC_SELECT_LIST;
const int kCopyId = IDC_SELECT_COPY;
// 検索結果 and a blank, in code page 932, before the label.
inline const std::string kSelectTitlePrefix = "\x8c\x9f\x8d\xf5\x8c\x8b\x89\xca ";

// The progress dialog: the text, the bar, the percentage and Cancel.
const int kProgressTextId = IDC_PROGRESS_TEXT;
const int kProgressBarId = IDC_PROGRESS_BAR;
const int kPercentId = IDC_PROGRESS_PERCENT;

inline HWND FindProgressDialog() {
    return window_driver::FindDialog({kProgressTextId, kProgressBarId, kPercentId, kCancelId});
}

inline HWND WaitForProgressDialog(DWORD timeoutMs = 10000) {
    return window_driver::WaitForDialog({kProgressTextId, kProgressBarId, kPercentId, kCancelId}, timeoutMs);
}

inline HWND WaitForSelectDialog(DWORD timeoutMs = 10000) {
    return window_driver::WaitForDialog({kListId, kOkId, kCancelId, kCopyId}, timeoutMs);
}

}  // namespace quivern_dialogs
