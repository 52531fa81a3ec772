// A list view that asks for its rows as it shows them (a list control made with
// LVS_OWNERDATA): nothing is inserted, so a list of any length is on the screen at
// once, and only the rows in sight are ever formatted. A dialog with such a control
// keeps one of these for it, hands it the rows, and passes it the list's
// notifications; Copy puts every row on the clipboard as text.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <string>
#include <string_view>

// What a list shows. Called on the dialog's thread while the list shows it.
class ListRows {
public:
    virtual size_t Count() const = 0;
    // The text of one cell. `scratch` may hold it: a cell that is not stored as it is
    // shown (a number) is made there, and stays valid until the next call.
    virtual std::string_view Cell(size_t row, int column, std::string& scratch) const = 0;

protected:
    ~ListRows() = default;
};

struct ListColumn {
    const char* title;
    int percentOfWidth;  // of the list control's outer width, when the dialog opens
    int format;          // LVCFMT_LEFT, LVCFMT_RIGHT or LVCFMT_CENTER
};

class OwnerDataList {
public:
    OwnerDataList() = default;
    OwnerDataList(const OwnerDataList&) = delete;
    OwnerDataList& operator=(const OwnerDataList&) = delete;

    // Takes the list control and gives it its columns; without the control's size it
    // gets none.
    void Attach(HWND list, const ListColumn* columns, size_t columnCount);
    // Shows `rows` (null: none) from the top, none selected. They must stay as they are
    // while they are shown.
    void Show(const ListRows* rows);
    // Selects the first row and gives it the focus, so that Enter takes it.
    void SelectFirst();
    // The list draws the cells of `column` as paths: one too long for its cell loses its
    // middle (an ellipsis stands there), and keeps the file name. Only the drawing
    // changes; the text of the cell stays whole.
    void CutInTheMiddle(int column);
    // Before the list is on the screen: has it lay out `count` blank rows once, drawn
    // into a bitmap of its own, and shows none again. Wine's list view does that work
    // (its scroll bar, its header moved again and again) the first time it draws rows,
    // 30 to 40 ms that would otherwise fall on the first rows the user waits for.
    void PrepareRows(size_t count);
    // Answers the list's questions: a cell's text, and the row that typed letters lead
    // to. True when `header` was one of them, with the answer in `result`.
    bool AnswerNotify(NMHDR& header, LRESULT& result);
    // The same for a dialog's WM_NOTIFY: the answer goes back through the dialog's
    // DWLP_MSGRESULT.
    bool AnswerDialogNotify(HWND dialog, NMHDR& header);
    // The first selected row, or -1.
    int FirstSelected() const;
    // Puts every row on the clipboard: its cells separated by a blank, ended by LF.
    // When that text cannot be made (there is not enough memory for it), a message
    // box says so; a clipboard that cannot be had leaves it as it was.
    void CopyToClipboard() const;

private:
    void FillCell(LVITEMA& item);
    LRESULT Draw(const NMLVCUSTOMDRAW& draw);
    void DrawPathCell(const NMLVCUSTOMDRAW& draw);
    int FindRow(int start, UINT flags, const std::string& sought);

    HWND list_ = nullptr;
    size_t columns_ = 0;
    const ListRows* rows_ = nullptr;
    std::string scratch_;  // for the cell being shown
    int pathColumn_ = -1;  // the column drawn as paths, or none
};
