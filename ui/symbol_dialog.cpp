#include "ui/symbol_dialog.h"

#include <commctrl.h>

#include <iterator>

#include "ui/resource_ids.h"

namespace {

// In code page 932: 名前, タイプ, ファイル名, 行番号.
const ListColumn kColumns[] = {
    {"\x96\xbc\x91\x4f", 35, LVCFMT_LEFT},
    {"\x83\x5e\x83\x43\x83\x76", 8, LVCFMT_CENTER},
    {"\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc", 45, LVCFMT_LEFT},
    {"\x8d\x73\x94\xd4\x8d\x86", 10, LVCFMT_RIGHT},
};
// The order must follow kColumns, since the list passes Cell the position of a column; the line
// number is served by the default case.
enum Column { kNameColumn, kKindColumn, kFileColumn, kLineColumn };

// 名前を入力してください
const char kTypeAName[] = "\x96\xbc\x91\x4f\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
// 一致する名前はありません
const char kNoMatch[] = "\x88\xea\x92\x76\x82\xb7\x82\xe9\x96\xbc\x91\x4f\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// 件 after a count
const char kCount[] = " \x8c\x8f";
// 件を表示しています。ほかに, between the rows shown and the rest
const char kShownAndMore[] = " \x8c\x8f\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\x82\xd9\x82\xa9\x82\xc9 ";
// 件が一致しました, after the rest
const char kMoreMatched[] = " \x8c\x8f\x82\xaa\x88\xea\x92\x76\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

// 索引が作り直されました。開き直してください: rows are missing, the index having been made
// anew by another call since the dialog read it
const char kIndexRemade[] = "\x8d\xf5\x88\xf8\x82\xaa\x8d\xec\x82\xe8\x92\xbc\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42\x8a\x4a\x82\xab\x92\xbc\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";

// The keys that move through a list, sent on to it while the edit box has the focus.
bool IsListKey(WPARAM key) { return key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT; }

// The edit control's own procedure is kept in its user data, so that slot can serve nothing else.
LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto original = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(edit, GWLP_USERDATA));
    if (message == WM_KEYDOWN && IsListKey(wParam)) {
        ::SendDlgItemMessageA(::GetParent(edit), IDC_SYMBOL_LIST, message, wParam, lParam);
        // The key ends here; passed on, it would also move the caret in the edit box.
        return 0;
    }
    return ::CallWindowProcA(original, edit, message, wParam, lParam);
}

// Call once per edit control: a second call would save EditProc as its own original, and it would
// then call itself without end.
void SendListKeysOn(HWND edit) {
    const LONG_PTR original = ::SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc));
    ::SetWindowLongPtrA(edit, GWLP_USERDATA, original);
}

std::string WindowTextOf(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    // One more than the length for the terminating zero; the count GetWindowTextA returns leaves
    // it out. For "abc" the buffer is 4 long and is cut to 3; for an empty box it goes from 1 to
    // 0.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowTextA(window, &text[0], length + 1)));
    return text;
}

}  // namespace

// Kind and line are built in `scratch`, so those views hold only until it is changed. `row` must
// be below Count(); it is not checked here.
std::string_view SymbolRows::Cell(size_t row, int column, std::string& scratch) const {
    const SymbolRow& symbol = matches_.rows[row];
    switch (column) {
    case kNameColumn:
        return symbol.name;
    case kKindColumn:
        scratch.assign(1, symbol.kind);
        return scratch;
    case kFileColumn:
        return *symbol.file;
    default:
        scratch = std::to_string(symbol.line);
        return scratch;
    }
}

UCSymbolDialog::UCSymbolDialog(HINSTANCE instanceHandle, HWND ownerWindow, UCDialog* servedBefore)
    : UCDialog(instanceHandle, ownerWindow, servedBefore) {}

WORD UCSymbolDialog::GetTemplateId() const { return IDD_SYMBOL; }

ResultCode UCSymbolDialog::OfferSymbols(const SymbolSet& symbolSet, const std::string& initialText,
                                        SymbolRow& chosen) {
    symbols.store(&symbolSet);
    initial.store(&initialText);
    Offer();
    symbols.store(nullptr);
    if (!hasChosen_) return ResultCode::Failed;
    chosen = chosen_;
    return ResultCode::Done;
}

INT_PTR UCSymbolDialog::OnInitDialog(WPARAM, LPARAM) {
    const HWND list = ::GetDlgItem(Window(), IDC_SYMBOL_LIST);
    ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // The list is set up before the text, because setting the text can send EN_CHANGE at once and
    // so run Search, which fills the list.
    list_.Attach(list, kColumns, std::size(kColumns));
    list_.PrepareRows(kShownSymbols);
    const HWND edit = ::GetDlgItem(Window(), IDC_SYMBOL_TEXT);
    SendListKeysOn(edit);
    const std::string* text = initial.load();
    // Setting the text searches it, as every change of the box does, where the box says so.
    ::SetWindowTextA(edit, text != nullptr ? text->c_str() : "");
    // Covers a box that sent no EN_CHANGE for the text; the flag keeps a search already made from
    // running twice.
    if (!searchedOnce_) Search();
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    ::SetFocus(edit);
    return FALSE;  // the focus is set
}

INT_PTR UCSymbolDialog::OnCommand(WORD notification, WORD controlId, HWND) {
    switch (controlId) {
    case IDC_SYMBOL_TEXT:
        if (notification != EN_CHANGE) return 0;
        Search();
        return 1;
    case IDOK:
        Choose(list_.FirstSelected());
        return 1;
    case IDCANCEL:
        End(IDCANCEL);
        return 1;
    default:
        return 0;
    }
}

INT_PTR UCSymbolDialog::OnNotify(WPARAM, NMHDR* header) {
    if (header == nullptr) return 0;
    if (list_.AnswerDialogNotify(Window(), *header)) return 1;
    if (header->hwndFrom != ::GetDlgItem(Window(), IDC_SYMBOL_LIST) || header->code != static_cast<UINT>(NM_DBLCLK)) {
        return 0;
    }
    const int row = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
    // A double click below the last row reports item -1; it is ignored without the beep Choose
    // would give.
    if (row < 0) return 0;
    Choose(row);
    return 1;
}

void UCSymbolDialog::Search() {
    const SymbolSet* set = symbols.load();
    // Without offered tags nothing is searched, and searchedOnce_ stays false.
    if (set == nullptr) return;
    searched_ = WindowTextOf(::GetDlgItem(Window(), IDC_SYMBOL_TEXT));
    searchedOnce_ = true;
    // The new rows go in first: the list, the selection and the status below all read rows_.
    // trail_ is kept from one search to the next.
    rows_.Set(set->Match(searched_, kShownSymbols, &trail_));
    list_.Show(&rows_);
    SelectFirstRow();
    ShowStatus();
    // Painted now, so that the list on the screen is the one just searched.
    ::UpdateWindow(::GetDlgItem(Window(), IDC_SYMBOL_LIST));
}

// Enter takes the best row unless another is chosen.
void UCSymbolDialog::SelectFirstRow() {
    if (rows_.Count() == 0) return;
    LVITEMA item = {};
    // Focus is set along with selection, so that arrow keys sent on from the edit box start from
    // this row.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendDlgItemMessageA(Window(), IDC_SYMBOL_LIST, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
}

// The order of the cases matters: an empty text and missing rows are reported before any count is
// looked at. With 50 rows shown of 120 matches, the last case gives 50 and 120 - 50 = 70; the
// subtraction is unsigned, so `matched` must not be below `shown`.
void UCSymbolDialog::ShowStatus() {
    std::string status;
    const SymbolMatches& matches = rows_.Matches();
    const uint64_t shown = matches.rows.size();
    if (searched_.empty()) {
        status = kTypeAName;
    } else if (matches.incomplete) {
        status = kIndexRemade;
    } else if (matches.matched == 0) {
        status = kNoMatch;
    } else if (matches.matched == shown) {
        status = std::to_string(shown) + kCount;
    } else {
        status = std::to_string(shown) + kShownAndMore + std::to_string(matches.matched - shown) + kMoreMatched;
    }
    ::SetDlgItemTextA(Window(), IDC_SYMBOL_STATUS, status.c_str());
}

// A row is taken; without one (no row matches) the dialog stays.
void UCSymbolDialog::Choose(int row) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (row < 0 || static_cast<size_t>(row) >= rows_.Count()) {
        ::MessageBeep(MB_OK);
        return;
    }
    // The row is copied and the flag set before the dialog ends, as the worker reads both once the
    // editor's thread is done.
    chosen_ = rows_.Matches().rows[static_cast<size_t>(row)];
    hasChosen_ = true;
    End(IDOK);
}
