// Plays the user for the tests of the exports: finds a window that the library opens
// on another thread of this process and answers it.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

// Waits up to `timeoutMs` for a visible dialog window (class #32770) of this process
// whose caption is `caption`; null when none appears.
HWND WaitForDialog(const std::string& caption, DWORD timeoutMs = 10000);

// Waits up to `timeoutMs` for a visible dialog window of this process one of whose
// static controls says `text`, whatever its caption; null when none appears.
HWND WaitForDialogShowing(const std::string& text, DWORD timeoutMs = 10000);

// The text of the dialog's static controls joined by newlines (a message box's text).
std::string DialogStaticTexts(HWND dialog);

// Presses the dialog's button `id` as a click would.
void PressButton(HWND dialog, int id);

}  // namespace testing_support
