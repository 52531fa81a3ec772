#include "ui/select_dialog.h"

#include <commctrl.h>

#include "ui/resource_ids.h"

namespace {

// wsprintfA writes at most this many bytes, the NUL included.
const size_t kFormatLimit = 1024;

// 検索結果 followed by the label.
const char kTitleFormat[] = "\x8c\x9f\x8d\xf5\x8c\x8b\x89\xca" " %s";

enum Column : int { kNameColumn, kLineColumn, kKindColumn, kRemarkColumn, kColumnCount };

const ListColumn kColumns[kColumnCount] = {
    {"\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc", 60, LVCFMT_LEFT},  // ファイル名
    {"\x8d\x73\x94\xd4\x8d\x86", 10, LVCFMT_RIGHT},                  // 行番号
    {"\x83\x5e\x83\x43\x83\x76", 10, LVCFMT_CENTER},                 // タイプ
    {"\x94\xf5\x8d\x6c", 20, LVCFMT_LEFT},                           // 備考
};

}  // namespace

std::string_view SelectRows::Cell(size_t index, int column, std::string& scratch) const {
    const SelectData row = Row(index);
    switch (column) {
    case kNameColumn:
        return row.name;
    case kLineColumn:
        scratch = std::to_string(row.line);
        return scratch;
    case kKindColumn:
        scratch.assign(1, row.kind);
        return scratch;
    default:
        return row.remark;
    }
}

UCSelectDialog::UCSelectDialog(HINSTANCE instanceHandle, HWND ownerWindow, UCDialog* servedBefore)
    : UCDialog(instanceHandle, ownerWindow, servedBefore) {}

WORD UCSelectDialog::GetTemplateId() const {
    return IDD_SELECT;
}

// One row is the choice, and no row gives none: either way the dialog is let go unshown.
ResultCode UCSelectDialog::OfferChoice(const SelectRows& rowList, const char* labelText, size_t& chosen) {
    if (rowList.Count() > 1) return AskForChoice(rowList, labelText, chosen);
    Finish();
    if (rowList.Count() == 0) return ResultCode::NothingThere;
    chosen = 0;
    return ResultCode::Done;
}

ResultCode UCSelectDialog::AskForChoice(const SelectRows& rowList, const char* labelText, size_t& chosen) {
    selectedIndex.store(-1);
    rows.store(&rowList);
    label.store(labelText);
    Offer();
    rows.store(nullptr);
    const int index = selectedIndex.load();
    if (index < 0 || static_cast<size_t>(index) >= rowList.Count()) return ResultCode::Failed;
    chosen = static_cast<size_t>(index);
    return ResultCode::Done;
}

INT_PTR UCSelectDialog::OnInitDialog(WPARAM, LPARAM) {
    char title[kFormatLimit];
    const char* labelText = label.load();
    ::wsprintfA(title, kTitleFormat, labelText != nullptr ? labelText : "");
    ::SetWindowTextA(Window(), title);
    list_.Attach(::GetDlgItem(Window(), IDC_SELECT_LIST), kColumns, kColumnCount);
    list_.Show(rows.load());
    return 1;
}

INT_PTR UCSelectDialog::OnCommand(WORD, WORD controlId, HWND) {
    switch (controlId) {
    case IDOK:
        selectedIndex.store(list_.FirstSelected());
        End(1);
        return 1;
    case IDCANCEL:
        End(2);
        return 1;
    case IDC_SELECT_COPY:
        list_.CopyToClipboard();
        return 1;
    default:
        return 0;
    }
}

INT_PTR UCSelectDialog::OnNotify(WPARAM, NMHDR* header) {
    if (header == nullptr) return 0;
    if (list_.AnswerDialogNotify(Window(), *header)) return 1;
    if (header->code != static_cast<UINT>(NM_DBLCLK)) return 0;
    if (header->hwndFrom != ::GetDlgItem(Window(), IDC_SELECT_LIST)) return 0;
    const int row = list_.FirstSelected();
    if (row < 0) return 0;
    selectedIndex.store(row);
    End(0);
    return 1;
}
