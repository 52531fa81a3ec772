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

// One row as the dialog shows it. The texts belong to the flow's list, which outlives
// the dialog; a layout shows some of them.
struct SelectData {
    std::string_view name;    // ファイル名: the file of a definition or a use; in an outline the tag's name
    int32_t line;             // 行番号
    char kind;                // タイプ: the tag's kind letter
    std::string_view remark;  // 備考: the tag's extension, or the line of source that holds a use
    std::string_view function = {};  // 関数: the function a use is in, or a caller
    std::string_view code = {};      // コード: the line of source at the row's line
};

// What a column shows of a row. A File is the name as a path: a cell too narrow for it
// loses the middle of it, never the file name at its end.
enum class SelectField : int { File, Name, Line, Kind, Remark, Function, Code };

// The columns of a flow's list, and whether it opens with its first row selected, so
// that Enter takes it.
struct SelectLayout {
    const ListColumn* columns;
    const SelectField* fields;
    size_t count;
    bool firstSelected;
};

// The label search's four columns, as they always were; ranked, the line of code of each
// definition is a fifth and the first row is selected.
extern const SelectLayout kDefinitionLayout;
extern const SelectLayout kRankedDefinitionLayout;
// The reference search: the function of each use beside its line.
extern const SelectLayout kReferenceLayout;
// The outline of a file: its tags, with the line of code of each.
extern const SelectLayout kOutlineLayout;
// The callers of a label: each function, its file and the line of its first use.
extern const SelectLayout kCallerLayout;

// The rows the dialog lists, each made as the list asks for it, in the columns of
// their layout.
class SelectRows : public ListRows {
public:
    explicit SelectRows(const SelectLayout& layout) : layout_(layout) {}
    virtual SelectData Row(size_t index) const = 0;
    std::string_view Cell(size_t row, int column, std::string& scratch) const final;
    const SelectLayout& Layout() const { return layout_; }

protected:
    ~SelectRows() = default;

private:
    const SelectLayout& layout_;
};

// A flow's own list as the dialog's rows: `rowOf` lays out each of its items.
template <typename Item>
class SelectRowsOf final : public SelectRows {
public:
    using RowOf = SelectData (*)(const Item& item);
    SelectRowsOf(const std::vector<Item>& items, RowOf rowOf, const SelectLayout& layout = kDefinitionLayout)
        : SelectRows(layout), items_(items), rowOf_(rowOf) {}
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
    INT_PTR HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Worker: shows the dialog only for two rows or more. The answer is the flow's
    // result: Done with `chosen` the index of the chosen row (or of the only one),
    // NothingThere for no rows, Failed when the user closed the dialog without choosing.
    ResultCode OfferChoice(const SelectRows& rowList, const char* labelText, size_t& chosen);

private:
    ResultCode AskForChoice(const SelectRows& rowList, const char* labelText, size_t& chosen);
    void NoteLayout();
    void FollowSize(int width, int height);

    OwnerDataList list_;  // the editor's thread only
    // Where the controls are in a window of the template's size, and that size (the
    // editor's thread only): a larger window gives the list the room it gains.
    SIZE templateClient_ = {};
    RECT placed_[4] = {};
    std::atomic<const SelectRows*> rows{nullptr};
    std::atomic<int> selectedIndex{-1};
    std::atomic<const char*> label{nullptr};
};
