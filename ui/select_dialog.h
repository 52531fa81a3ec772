// The select dialog of a search: when there are several rows the worker offers them,
// the editor's thread shows them in a list, and the user picks one with OK or a double
// click, leaves with Cancel, or copies the list as text. The list asks for its rows as
// it shows them, so that a list of any length is there at once.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/cursor_pos.h"
#include "ui/dialog.h"
#include "ui/owner_data_list.h"

// One row as the dialog shows it in its four columns. The texts belong to the flow's
// list, which outlives the dialog.
struct SelectData {
    std::string_view name;    // ファイル名: the file of a definition or a use; in an outline the tag's name
    int32_t line;             // 行番号
    char kind;                // タイプ: the tag's kind letter
    std::string_view remark;  // 備考: the tag's extension, or the line of source that holds a use
};

// The rows the dialog lists, each made as the list asks for it.
class SelectRows : public ListRows {
public:
    virtual SelectData Row(size_t index) const = 0;
    std::string_view Cell(size_t row, int column, std::string& scratch) const final;

protected:
    ~SelectRows() = default;
};

// A flow's own list as the dialog's rows: `rowOf` lays out each of its items.
template <typename Item>
class SelectRowsOf final : public SelectRows {
public:
    using RowOf = SelectData (*)(const Item& item);
    SelectRowsOf(const std::vector<Item>& items, RowOf rowOf) : items_(items), rowOf_(rowOf) {}
    size_t Count() const override { return items_.size(); }
    SelectData Row(size_t index) const override { return rowOf_(items_[index]); }

private:
    const std::vector<Item>& items_;
    const RowOf rowOf_;
};

class UCSelectDialog : public UCDialog {
public:
    UCSelectDialog(HINSTANCE instance, HWND owner, UCDialog* servedBefore = nullptr);

    WORD GetTemplateId() const override;
    INT_PTR OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnCommand(WORD notification, WORD controlId, HWND control) override;
    INT_PTR OnNotify(WPARAM controlId, NMHDR* header) override;

    // Worker: shows the dialog only for two rows or more. The answer is the flow's
    // result: Done with `chosen` the index of the chosen row (or of the only one),
    // NothingThere for no rows, Failed when the user closed the dialog without choosing.
    ResultCode OfferChoice(const SelectRows& rowList, const char* labelText, size_t& chosen);

private:
    ResultCode AskForChoice(const SelectRows& rowList, const char* labelText, size_t& chosen);

    OwnerDataList list_;  // the editor's thread only
    std::atomic<const SelectRows*> rows{nullptr};
    std::atomic<int> selectedIndex{-1};
    std::atomic<const char*> label{nullptr};
};
