// A small modal dialog framework: a dialog class names its template and overrides
// the handlers it needs; the dialog procedure finds the object through the window's
// user data slot.
#pragma once

#include <windows.h>

#include <atomic>

class UCDialog {
public:
    UCDialog() = default;
    UCDialog(const UCDialog&) = delete;
    UCDialog& operator=(const UCDialog&) = delete;

    // The slot order is part of the class's contract; the destructor comes last.
    virtual WORD GetTemplateId() const = 0;
    virtual INT_PTR HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnInitDialog(WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnCommand(WORD notification, WORD controlId, HWND control);
    virtual INT_PTR OnNotify(WPARAM controlId, NMHDR* header);
    virtual INT_PTR OnVKeyToItem(WORD virtualKey, WORD caretPosition, HWND listBox);
    virtual INT_PTR OnDestroy();
    virtual ~UCDialog();

    // Runs the dialog modally from this module's template; returns its result
    // (-1 or 0 when the dialog could not be created).
    INT_PTR DoModal(HINSTANCE instance, HWND owner);
    // Ends the window, if there is one, with `result`.
    void End(INT_PTR result);

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // The dialog window, or null. Another thread may read it (IsWindow + send).
    HWND Window() const { return window.load(); }

private:
    bool modal = false;
    std::atomic<HWND> window{nullptr};
};
