// A report list view that asks for its rows as they are shown (LVS_OWNERDATA): a list of
// any length appears at once, since only the rows on the screen are ever made.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <functional>
#include <string>

struct ListColumn {
    const char* title;  // in the code page
    int percentOfWidth;
    int format;  // LVCFMT_LEFT and the like
};

class OwnerDataList {
public:
    // The text of a cell; it must stay valid until the next call.
    using CellText = std::function<const char*(int row, int column)>;

    // Takes over the dialog's list control: its columns, sized from its width, and where
    // its cells come from.
    void Attach(HWND list, const ListColumn* columns, size_t count, CellText cell);
    // The list shows `rows` rows, the first of them selected.
    void SetRowCount(int rows);
    // The selected row, or -1.
    int SelectedRow() const;
    HWND Handle() const { return list_; }
    // For the dialog's WM_NOTIFY: answers the list's requests for cells. True when the
    // notification was one of those.
    bool AnswerNotify(NMHDR* header);

private:
    HWND list_ = nullptr;
    CellText cell_;
    std::wstring wide_;  // for a list that asks in UTF-16
};
