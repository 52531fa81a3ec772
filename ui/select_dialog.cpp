#include "ui/select_dialog.h"

#include <commctrl.h>

#include "ui/progress_dialog.h"
#include "ui/resource_ids.h"

namespace {

const int kRequestUndecided = 0;
const int kRequestChoice = 1;
const int kRequestOver = 2;

const int kDecisionWaitMs = 10000;
const int kDecisionPollMs = 5;
const DWORD kChoicePollMs = 10;
const DWORD kFinishPollMs = 10;

// wsprintfA writes at most this many bytes, the NUL included.
const size_t kFormatLimit = 1024;
// Room for one row on the clipboard: one wsprintfA output and a spare byte.
const SIZE_T kClipboardBytesPerRow = 1025;

// 検索結果 followed by the label.
const char kTitleFormat[] = "\x8c\x9f\x8d\xf5\x8c\x8b\x89\xca" " %s";

struct Column {
    const char* title;
    int percentOfWidth;
    int format;
};

const Column kColumns[] = {
    {"\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc", 60, LVCFMT_LEFT},  // ファイル名
    {"\x8d\x73\x94\xd4\x8d\x86", 10, LVCFMT_RIGHT},                  // 行番号
    {"\x83\x5e\x83\x43\x83\x76", 10, LVCFMT_CENTER},                 // タイプ
    {"\x94\xf5\x8d\x6c", 20, LVCFMT_LEFT},                           // 備考
};

void SetSubItemText(HWND list, int item, int subItem, const char* text) {
    LVITEMA cell = {};
    cell.iSubItem = subItem;
    cell.pszText = const_cast<char*>(text);
    ::SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
}

// Writes the rows as "file line kind remark" lines into the block and hands it to the
// open clipboard; false when the clipboard did not take it.
bool HandRowsToClipboard(HGLOBAL& block, const SelectData* rows, unsigned count) {
    char* text = static_cast<char*>(::GlobalLock(block));
    if (text == nullptr) return false;
    size_t length = 0;
    text[0] = '\0';
    for (unsigned i = 0; i < count; ++i) {
        const SelectData& row = rows[i];
        length += static_cast<size_t>(
            ::wsprintfA(text + length, "%s %d %c %s\n", row.file, row.line, row.kind, row.extension));
    }
    ::GlobalUnlock(block);
    const HGLOBAL shrunk = ::GlobalReAlloc(block, length + 1, GMEM_MOVEABLE);
    if (shrunk != nullptr) block = shrunk;
    return ::SetClipboardData(CF_TEXT, block) != nullptr;
}

}  // namespace

UCSelectDialog::UCSelectDialog(HINSTANCE instanceHandle, HWND ownerWindow) : UCDialog(instanceHandle, ownerWindow) {}

WORD UCSelectDialog::GetTemplateId() const {
    return IDD_SELECT;
}

void UCSelectDialog::RunOnUiThread() {
    ServeOnUiThread(
        kDecisionWaitMs, kDecisionPollMs, [this] { return requestState.load() == kRequestUndecided; },
        [this] { return requestState.load() == kRequestChoice; });
}

ChoiceResult UCSelectDialog::OfferChoice(const SelectData* rowList, unsigned rowCount, const char* labelText,
                                         SelectData& chosen) {
    ChoiceResult result = ChoiceResult::NoRows;
    if (rowCount == 1) {
        chosen = rowList[0];
        result = ChoiceResult::Chosen;
    } else if (rowCount > 1) {
        result = AskForChoice(rowList, rowCount, labelText, chosen);
    }
    requestState.store(kRequestOver);
    return result;
}

ChoiceResult UCSelectDialog::AskForChoice(const SelectData* rowList, unsigned rowCount, const char* labelText,
                                          SelectData& chosen) {
    selectedIndex.store(-1);
    rows.store(rowList);
    count.store(rowCount);
    label.store(labelText);
    // The rows are in place before the editor's thread can see the request.
    requestState.store(kRequestChoice);
    WaitUntilUiDone([] { ::Sleep(kChoicePollMs); });
    rows.store(nullptr);
    const unsigned index = static_cast<unsigned>(selectedIndex.load());
    if (index >= rowCount) return ChoiceResult::NoChoice;
    chosen = rowList[index];
    return ChoiceResult::Chosen;
}

void UCSelectDialog::Finish() {
    requestState.store(kRequestOver);
    WaitUntilUiDone([] { ::Sleep(kFinishPollMs); });
}

INT_PTR UCSelectDialog::OnInitDialog(WPARAM, LPARAM) {
    char title[kFormatLimit];
    const char* labelText = label.load();
    ::wsprintfA(title, kTitleFormat, labelText != nullptr ? labelText : "");
    ::SetWindowTextA(Window(), title);
    const HWND list = ::GetDlgItem(Window(), IDC_SELECT_LIST);
    InsertColumns(list);
    FillList(list);
    return 1;
}

void UCSelectDialog::InsertColumns(HWND list) {
    RECT bounds;
    if (!::GetWindowRect(list, &bounds)) return;
    const int width = bounds.right - bounds.left;
    int index = 0;
    for (const Column& c : kColumns) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = c.format;
        column.cx = width * c.percentOfWidth / 100;
        column.pszText = const_cast<char*>(c.title);
        column.iSubItem = index;
        ::SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column));
        ++index;
    }
}

void UCSelectDialog::FillList(HWND list) {
    ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    const SelectData* data = rows.load();
    if (data == nullptr) return;
    const unsigned rowCount = count.load();
    for (unsigned i = 0; i < rowCount; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char*>(data[i].file);
        const int inserted =
            static_cast<int>(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        if (inserted < 0) continue;
        char line[16];
        ::wsprintfA(line, "%d", data[i].line);
        SetSubItemText(list, inserted, 1, line);
        const char kind[2] = {data[i].kind, '\0'};
        SetSubItemText(list, inserted, 2, kind);
        SetSubItemText(list, inserted, 3, data[i].extension);
    }
}

int UCSelectDialog::FirstSelectedRow() const {
    const HWND list = ::GetDlgItem(Window(), IDC_SELECT_LIST);
    return static_cast<int>(::SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

INT_PTR UCSelectDialog::OnCommand(WORD, WORD controlId, HWND) {
    switch (controlId) {
    case IDOK:
        selectedIndex.store(FirstSelectedRow());
        End(1);
        return 1;
    case IDCANCEL:
        End(2);
        return 1;
    case IDC_SELECT_COPY:
        CopyToClipboard();
        return 1;
    default:
        return 0;
    }
}

INT_PTR UCSelectDialog::OnNotify(WPARAM, NMHDR* header) {
    if (header == nullptr || header->code != static_cast<UINT>(NM_DBLCLK)) return 0;
    if (header->hwndFrom != ::GetDlgItem(Window(), IDC_SELECT_LIST)) return 0;
    const int row = FirstSelectedRow();
    if (row < 0) return 0;
    selectedIndex.store(row);
    End(0);
    return 1;
}

// The Copy button reports nothing: a clipboard that cannot be had leaves it as it was.
void UCSelectDialog::CopyToClipboard() {
    const SelectData* data = rows.load();
    const unsigned rowCount = data != nullptr ? count.load() : 0;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, rowCount * kClipboardBytesPerRow + 1);
    if (block == nullptr) return;
    bool handedOver = false;
    if (::OpenClipboard(Window())) {
        if (::EmptyClipboard()) handedOver = HandRowsToClipboard(block, data, rowCount);
        ::CloseClipboard();
    }
    // After SetClipboardData the clipboard owns the block.
    if (!handedOver) ::GlobalFree(block);
}

bool EndSearch(UCProgressDialog& progress, UCSelectDialog& select, bool found) {
    progress.Finish();
    if (!found) select.Finish();
    return found;
}

ResultCode OfferRows(UCSelectDialog& select, const std::vector<SelectData>& rows, const std::string& title,
                     SelectData& chosen) {
    switch (select.OfferChoice(rows.data(), static_cast<unsigned>(rows.size()), title.c_str(), chosen)) {
        case ChoiceResult::Chosen:
            return ResultCode::Done;
        case ChoiceResult::NoRows:
            return ResultCode::NothingThere;
        case ChoiceResult::NoChoice:
            break;
    }
    return ResultCode::Failed;
}
