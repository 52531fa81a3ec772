#include "ui/select_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

#include "ui/resource_ids.h"

namespace {

// wsprintfA writes at most this many bytes, the NUL included.
const size_t kFormatLimit = 1024;

// 検索結果 followed by the label.
const char kTitleFormat[] = "\x8c\x9f\x8d\xf5\x8c\x8b\x89\xca" " %s";

const char kFileTitle[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc";  // ファイル名
const char kLineTitle[] = "\x8d\x73\x94\xd4\x8d\x86";                  // 行番号
const char kKindTitle[] = "\x83\x5e\x83\x43\x83\x76";                  // タイプ
const char kRemarkTitle[] = "\x94\xf5\x8d\x6c";                          // 備考
const char kFunctionTitle[] = "\x8a\xd6\x90\x94";                        // 関数
const char kCodeTitle[] = "\x83\x52\x81\x5b\x83\x68";                  // コード

const ListColumn kDefinitionColumns[] = {
    {kFileTitle, 60, LVCFMT_LEFT},
    {kLineTitle, 10, LVCFMT_RIGHT},
    {kKindTitle, 10, LVCFMT_CENTER},
    {kRemarkTitle, 20, LVCFMT_LEFT},
};
const SelectField kDefinitionFields[] = {SelectField::File, SelectField::Line, SelectField::Kind, SelectField::Remark};

const ListColumn kRankedDefinitionColumns[] = {
    {kFileTitle, 36, LVCFMT_LEFT}, {kLineTitle, 8, LVCFMT_RIGHT}, {kKindTitle, 6, LVCFMT_CENTER},
    {kRemarkTitle, 12, LVCFMT_LEFT}, {kCodeTitle, 38, LVCFMT_LEFT},
};
const SelectField kRankedDefinitionFields[] = {SelectField::File, SelectField::Line, SelectField::Kind,
                                               SelectField::Remark, SelectField::Code};

const ListColumn kReferenceColumns[] = {
    {kFileTitle, 36, LVCFMT_LEFT}, {kLineTitle, 8, LVCFMT_RIGHT}, {kKindTitle, 6, LVCFMT_CENTER},
    {kFunctionTitle, 16, LVCFMT_LEFT}, {kRemarkTitle, 34, LVCFMT_LEFT},
};
const SelectField kReferenceFields[] = {SelectField::File, SelectField::Line, SelectField::Kind,
                                        SelectField::Function, SelectField::Remark};

const ListColumn kOutlineColumns[] = {
    {kFileTitle, 30, LVCFMT_LEFT}, {kLineTitle, 8, LVCFMT_RIGHT}, {kKindTitle, 6, LVCFMT_CENTER},
    {kRemarkTitle, 16, LVCFMT_LEFT}, {kCodeTitle, 40, LVCFMT_LEFT},
};
const SelectField kOutlineFields[] = {SelectField::Name, SelectField::Line, SelectField::Kind, SelectField::Remark,
                                      SelectField::Code};

const ListColumn kCallerColumns[] = {
    {kFunctionTitle, 20, LVCFMT_LEFT},
    {kFileTitle, 36, LVCFMT_LEFT},
    {kLineTitle, 8, LVCFMT_RIGHT},
    {kCodeTitle, 36, LVCFMT_LEFT},
};
const SelectField kCallerFields[] = {SelectField::Function, SelectField::File, SelectField::Line, SelectField::Code};

template <size_t count>
constexpr SelectLayout LayoutOf(const ListColumn (&columns)[count], const SelectField (&fields)[count],
                                bool firstSelected) {
    return SelectLayout{columns, fields, count, firstSelected};
}

// The controls that move when the window's size changes, in the order of placed_.
const int kPlacedControls[] = {IDC_SELECT_LIST, IDOK, IDCANCEL, IDC_SELECT_COPY};

}  // namespace

const SelectLayout kDefinitionLayout = LayoutOf(kDefinitionColumns, kDefinitionFields, false);
const SelectLayout kRankedDefinitionLayout = LayoutOf(kRankedDefinitionColumns, kRankedDefinitionFields, true);
const SelectLayout kReferenceLayout = LayoutOf(kReferenceColumns, kReferenceFields, false);
const SelectLayout kOutlineLayout = LayoutOf(kOutlineColumns, kOutlineFields, false);
const SelectLayout kCallerLayout = LayoutOf(kCallerColumns, kCallerFields, false);

std::string_view SelectRows::Cell(size_t index, int column, std::string& scratch) const {
    if (column < 0 || static_cast<size_t>(column) >= layout_.count) return {};
    const SelectData row = Row(index);
    switch (layout_.fields[column]) {
    case SelectField::File:
    case SelectField::Name:
        return row.name;
    case SelectField::Line:
        scratch = std::to_string(row.line);
        return scratch;
    case SelectField::Kind:
        scratch.assign(1, row.kind);
        return scratch;
    case SelectField::Remark:
        return row.remark;
    case SelectField::Function:
        return row.function;
    case SelectField::Code:
        return row.code;
    }
    return {};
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
    NoteLayout();
    const SelectRows* shown = rows.load();
    const SelectLayout& layout = shown != nullptr ? shown->Layout() : kDefinitionLayout;
    list_.Attach(::GetDlgItem(Window(), IDC_SELECT_LIST), layout.columns, layout.count);
    for (size_t column = 0; column < layout.count; ++column) {
        if (layout.fields[column] == SelectField::File) list_.CutInTheMiddle(static_cast<int>(column));
    }
    list_.Show(shown);
    if (layout.firstSelected) list_.SelectFirst();
    return 1;
}

INT_PTR UCSelectDialog::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && wParam != SIZE_MINIMIZED && templateClient_.cx > 0) {
        FollowSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
    if (message == WM_GETMINMAXINFO && templateClient_.cx > 0) {
        // No smaller than the template: the buttons keep their room.
        RECT frame = {0, 0, templateClient_.cx, templateClient_.cy};
        ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrA(hwnd, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongPtrA(hwnd, GWL_EXSTYLE)));
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize.x = frame.right - frame.left;
        limits->ptMinTrackSize.y = frame.bottom - frame.top;
        return 0;
    }
    return UCDialog::HandleMessage(hwnd, message, wParam, lParam);
}

void UCSelectDialog::NoteLayout() {
    RECT client;
    if (!::GetClientRect(Window(), &client)) return;
    for (size_t i = 0; i < std::size(kPlacedControls); ++i) {
        const HWND control = ::GetDlgItem(Window(), kPlacedControls[i]);
        if (control == nullptr || !::GetWindowRect(control, &placed_[i])) return;
        ::MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&placed_[i]), 2);
    }
    templateClient_ = {client.right, client.bottom};
}

// The list takes all the room gained; the buttons keep their distance from the bottom,
// OK and Cancel stay centred and Copy at the right.
void UCSelectDialog::FollowSize(int width, int height) {
    const int wider = std::max(0, width - static_cast<int>(templateClient_.cx));
    const int taller = std::max(0, height - static_cast<int>(templateClient_.cy));
    const int shifts[] = {0, wider / 2, wider / 2, wider};
    for (size_t i = 0; i < std::size(kPlacedControls); ++i) {
        const RECT& at = placed_[i];
        const bool list = i == 0;
        ::SetWindowPos(::GetDlgItem(Window(), kPlacedControls[i]), nullptr, at.left + shifts[i],
                       list ? at.top : at.top + taller, at.right - at.left + (list ? wider : 0),
                       at.bottom - at.top + (list ? taller : 0), SWP_NOZORDER | SWP_NOACTIVATE);
    }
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
    // The list's own questions for cell text and typed searches are answered before double clicks
    // are looked at.
    if (list_.AnswerDialogNotify(Window(), *header)) return 1;
    if (header->code != static_cast<UINT>(NM_DBLCLK)) return 0;
    if (header->hwndFrom != ::GetDlgItem(Window(), IDC_SELECT_LIST)) return 0;
    const int row = list_.FirstSelected();
    // Without a selected row a double click leaves the dialog open, whereas OK ends it.
    if (row < 0) return 0;
    selectedIndex.store(row);
    End(0);
    return 1;
}
