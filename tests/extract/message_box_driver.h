// Answers a message box that the test's own process shows on another thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SeenMessageBox {
    bool found = false;
    HWND window = nullptr;  // gone soon after OK was pressed
    HWND owner = nullptr;
    std::vector<std::string> texts;  // the texts of its static controls
    bool errorIcon = false;          // shows the system's error icon
    bool pressedOk = false;
};

// Waits up to `timeoutMs` for a visible dialog-class window of this process, notes
// what it shows and presses its OK button.
SeenMessageBox AnswerMessageBox(DWORD timeoutMs);
