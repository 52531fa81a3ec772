#include "ui/symbol_dialog.h"

#include <commctrl.h>

#include <iterator>

#include "ui/resource_ids.h"

namespace {

const int kRequestUndecided = 0;
const int kRequestOffer = 1;
const int kRequestOver = 2;

const int kDecisionWaitMs = 10000;
const int kDecisionPollMs = 5;
const DWORD kChoicePollMs = 10;
const DWORD kFinishPollMs = 10;

// In code page 932: 名前, タイプ, ファイル名, 行番号.
const ListColumn kColumns[] = {
    {"\x96\xbc\x91\x4f", 35, LVCFMT_LEFT},
    {"\x83\x5e\x83\x43\x83\x76", 8, LVCFMT_CENTER},
    {"\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc", 45, LVCFMT_LEFT},
    {"\x8d\x73\x94\xd4\x8d\x86", 10, LVCFMT_RIGHT},
};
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

// The keys that move through a list, sent on to it while the edit box has the focus.
bool IsListKey(WPARAM key) { return key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT; }

LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto original = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(edit, GWLP_USERDATA));
    if (message == WM_KEYDOWN && IsListKey(wParam)) {
        ::SendDlgItemMessageA(::GetParent(edit), IDC_SYMBOL_LIST, message, wParam, lParam);
        return 0;
    }
    return ::CallWindowProcA(original, edit, message, wParam, lParam);
}

void SendListKeysOn(HWND edit) {
    const LONG_PTR original = ::SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc));
    ::SetWindowLongPtrA(edit, GWLP_USERDATA, original);
}

std::string WindowTextOf(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(::GetWindowTextA(window, &text[0], length + 1)));
    return text;
}

}  // namespace

UCSymbolDialog::UCSymbolDialog(HINSTANCE instanceHandle, HWND ownerWindow) : UCDialog(instanceHandle, ownerWindow) {}

WORD UCSymbolDialog::GetTemplateId() const { return IDD_SYMBOL; }

void UCSymbolDialog::RunOnUiThread() {
    ServeOnUiThread(
        kDecisionWaitMs, kDecisionPollMs, [this] { return requestState.load() == kRequestUndecided; },
        [this] { return requestState.load() == kRequestOffer; });
}

ChoiceResult UCSymbolDialog::OfferSymbols(const SymbolSet& symbolSet, const std::string& initialText,
                                          SymbolRow& chosen) {
    symbols.store(&symbolSet);
    initial.store(&initialText);
    // The tags are in place before the editor's thread can see the offer.
    requestState.store(kRequestOffer);
    WaitUntilUiDone([] { ::Sleep(kChoicePollMs); });
    symbols.store(nullptr);
    requestState.store(kRequestOver);
    if (!hasChosen_) return ChoiceResult::NoChoice;
    chosen = chosen_;
    return ChoiceResult::Chosen;
}

void UCSymbolDialog::Finish() {
    requestState.store(kRequestOver);
    WaitUntilUiDone([] { ::Sleep(kFinishPollMs); });
}

INT_PTR UCSymbolDialog::OnInitDialog(WPARAM, LPARAM) {
    list_.Attach(::GetDlgItem(Window(), IDC_SYMBOL_LIST), kColumns, std::size(kColumns),
                 [this](int row, int column) { return CellText(row, column); });
    const HWND edit = ::GetDlgItem(Window(), IDC_SYMBOL_TEXT);
    SendListKeysOn(edit);
    const std::string* text = initial.load();
    // Setting the text searches it, as every change of the box does, where the box says so.
    ::SetWindowTextA(edit, text != nullptr ? text->c_str() : "");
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
        Choose(list_.SelectedRow());
        return 1;
    case IDCANCEL:
        End(IDCANCEL);
        return 1;
    default:
        return 0;
    }
}

INT_PTR UCSymbolDialog::OnNotify(WPARAM, NMHDR* header) {
    if (list_.AnswerNotify(header)) return 1;
    if (header == nullptr || header->hwndFrom != list_.Handle() || header->code != static_cast<UINT>(NM_DBLCLK)) {
        return 0;
    }
    const int row = reinterpret_cast<NMITEMACTIVATE*>(header)->iItem;
    if (row < 0) return 0;
    Choose(row);
    return 1;
}

void UCSymbolDialog::Search() {
    const SymbolSet* set = symbols.load();
    if (set == nullptr) return;
    searched_ = WindowTextOf(::GetDlgItem(Window(), IDC_SYMBOL_TEXT));
    searchedOnce_ = true;
    matches_ = set->Match(searched_);
    list_.SetRowCount(static_cast<int>(matches_.rows.size()));
    ShowStatus();
}

void UCSymbolDialog::ShowStatus() {
    std::string status;
    const uint64_t shown = matches_.rows.size();
    if (searched_.empty()) {
        status = kTypeAName;
    } else if (matches_.matched == 0) {
        status = kNoMatch;
    } else if (matches_.matched == shown) {
        status = std::to_string(shown) + kCount;
    } else {
        status = std::to_string(shown) + kShownAndMore + std::to_string(matches_.matched - shown) + kMoreMatched;
    }
    ::SetDlgItemTextA(Window(), IDC_SYMBOL_STATUS, status.c_str());
}

const char* UCSymbolDialog::CellText(int row, int column) {
    if (row < 0 || static_cast<size_t>(row) >= matches_.rows.size()) return "";
    const SymbolRow& symbol = matches_.rows[static_cast<size_t>(row)];
    switch (column) {
    case kNameColumn:
        return symbol.name.c_str();
    case kKindColumn:
        cell_[0] = symbol.kind;
        cell_[1] = '\0';
        return cell_;
    case kFileColumn:
        return symbol.file->c_str();
    case kLineColumn:
        ::wsprintfA(cell_, "%d", symbol.line);
        return cell_;
    default:
        return "";
    }
}

// A row is taken; without one (no row matches) the dialog stays.
void UCSymbolDialog::Choose(int row) {
    if (row < 0 || static_cast<size_t>(row) >= matches_.rows.size()) {
        ::MessageBeep(MB_OK);
        return;
    }
    chosen_ = matches_.rows[static_cast<size_t>(row)];
    hasChosen_ = true;
    End(IDOK);
}
