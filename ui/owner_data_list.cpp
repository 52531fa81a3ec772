#include "ui/owner_data_list.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "paths/path.h"
#include "win/handle.h"

namespace {

// メモリが足りないため、一覧をクリップボードにコピーできません。
const char kNoMemoryText[] =
    "\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41\x88\xea\x97\x97"
    "\x82\xf0\x83\x4e\x83\x8a\x83\x62\x83\x76\x83\x7b\x81\x5b\x83\x68\x82\xc9\x83\x52\x83\x73\x81\x5b\x82\xc5"
    "\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// The caption names the button that was pressed.
const char kCopyCaption[] = "Copy";

struct GlobalMemoryTraits {
    static HANDLE Invalid() { return nullptr; }
    static bool Free(HANDLE block) { return ::GlobalFree(block) == nullptr; }
};
// A block of global memory until the clipboard takes it.
using GlobalMemory = win::UniqueHandle<GlobalMemoryTraits>;

// The clipboard, open for `owner` while the object lives.
class OpenClipboardScope {
public:
    explicit OpenClipboardScope(HWND owner) : open_(::OpenClipboard(owner) != FALSE) {}
    ~OpenClipboardScope() {
        if (open_) ::CloseClipboard();
    }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    bool IsOpen() const { return open_; }

private:
    const bool open_;
};

// How many bytes of `text`, whole characters only, fit into `room` bytes. A cell this
// long is rare: its start is copied so that the path helpers can walk it.
size_t WholeCharactersWithin(std::string_view text, size_t room) {
    if (text.size() <= room) return text.size();
    const std::string head(text.substr(0, room + 1));
    size_t end = 0;
    while (end + CharLengthAt(head, end) <= room) end += CharLengthAt(head, end);
    return end;
}

// Whether the texts are the same but for case, as the system compares them.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                            static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Whether a list view's find request (ANSI or UTF-16) looks for a row by its text.
template <typename FindItem>
bool FindsByText(const FindItem& find) {
    return (find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) != 0 && find.lvfi.psz != nullptr;
}

// Hands `take` the clipboard text of the rows piece by piece: each row's cells with a
// blank between two and an LF after the last. Stops, and gives false, as soon as
// `take` gives false.
template <typename Take>
bool WalkText(const ListRows& rows, size_t columns, Take take) {
    std::string scratch;
    const size_t count = rows.Count();
    for (size_t row = 0; row < count; ++row) {
        for (size_t column = 0; column < columns; ++column) {
            if (column > 0 && !take(std::string_view(" ", 1))) return false;
            if (!take(rows.Cell(row, static_cast<int>(column), scratch))) return false;
        }
        if (!take(std::string_view("\n", 1))) return false;
    }
    return true;
}

// The text's length with its NUL; false when that is more than a SIZE_T can count.
bool MeasureText(const ListRows& rows, size_t columns, SIZE_T& bytes) {
    bytes = 1;
    return WalkText(rows, columns, [&bytes](std::string_view piece) {
        if (piece.size() > SIZE_MAX - bytes) return false;
        bytes += piece.size();
        return true;
    });
}

// Writes the text and its NUL into `text`, which has room for `bytes`; false if the
// rows no longer fit.
bool WriteText(const ListRows& rows, size_t columns, char* text, SIZE_T bytes) {
    SIZE_T room = bytes - 1;
    const bool written = WalkText(rows, columns, [&text, &room](std::string_view piece) {
        if (piece.size() > room) return false;
        if (!piece.empty()) std::memcpy(text, piece.data(), piece.size());
        text += piece.size();
        room -= piece.size();
        return true;
    });
    *text = '\0';
    return written;
}

// The clipboard text of the rows in a movable block of exactly its size: one pass
// measures, one writes, and no row needs a buffer of its own. False when the block
// cannot be had.
bool MakeClipboardText(const ListRows& rows, size_t columns, GlobalMemory& block) {
    SIZE_T bytes = 0;
    if (!MeasureText(rows, columns, bytes)) return false;
    block.Reset(::GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!block.IsValid()) return false;
    char* text = static_cast<char*>(::GlobalLock(block.Get()));
    if (text == nullptr) return false;
    const bool written = WriteText(rows, columns, text, bytes);
    ::GlobalUnlock(block.Get());
    return written;
}

// Rows without text: a list's stand-in before it is given rows, or with none.
class BlankRows final : public ListRows {
public:
    explicit BlankRows(size_t count) : count_(count) {}
    size_t Count() const override { return count_; }
    std::string_view Cell(size_t, int, std::string&) const override { return {}; }

private:
    const size_t count_;
};

// A bitmap like the window's, selected into a memory device context of its own while
// the object lives: somewhere for a window to draw that is not the screen.
class OffscreenCanvas {
public:
    OffscreenCanvas(HWND window, int width, int height) {
        const HDC windowDc = ::GetDC(window);
        if (windowDc == nullptr) return;
        dc_ = ::CreateCompatibleDC(windowDc);
        bitmap_ = ::CreateCompatibleBitmap(windowDc, width, height);
        ::ReleaseDC(window, windowDc);
        if (dc_ != nullptr && bitmap_ != nullptr) previous_ = ::SelectObject(dc_, bitmap_);
    }
    ~OffscreenCanvas() {
        if (previous_ != nullptr) ::SelectObject(dc_, previous_);
        if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
        if (dc_ != nullptr) ::DeleteDC(dc_);
    }
    OffscreenCanvas(const OffscreenCanvas&) = delete;
    OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

    // Null when there is no canvas.
    HDC Get() const { return previous_ != nullptr ? dc_ : nullptr; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace

void OwnerDataList::Attach(HWND list, const ListColumn* columns, size_t columnCount) {
    list_ = list;
    columns_ = columnCount;
    RECT bounds;
    if (!::GetWindowRect(list, &bounds)) return;
    const int width = bounds.right - bounds.left;
    for (size_t index = 0; index < columnCount; ++index) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = columns[index].format;
        column.cx = width * columns[index].percentOfWidth / 100;
        column.pszText = const_cast<char*>(columns[index].title);
        column.iSubItem = static_cast<int>(index);
        ::SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&column));
    }
}

void OwnerDataList::Show(const ListRows* rows) {
    rows_ = rows;
    const size_t count = rows != nullptr ? std::min<size_t>(rows->Count(), INT_MAX) : 0;
    // Wine's list view takes time in proportion to its rows to be told how many it has,
    // the same number too: a list that keeps its length is only drawn again.
    if (static_cast<LRESULT>(count) != ::SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0)) {
        ::SendMessageA(list_, LVM_SETITEMCOUNT, count, 0);
    } else {
        ::InvalidateRect(list_, nullptr, TRUE);
    }
    // The selected rows are let go one by one: told to drop every selection at once, the
    // list view may visit every row.
    LVITEMA none = {};
    none.stateMask = LVIS_SELECTED;
    for (int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED); row >= 0;
         row = ListView_GetNextItem(list_, row, LVNI_SELECTED)) {
        ::SendMessageA(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&none));
    }
    if (count > 0) ::SendMessageA(list_, LVM_ENSUREVISIBLE, 0, FALSE);
}

void OwnerDataList::SelectFirst() {
    if (rows_ == nullptr || rows_->Count() == 0) return;
    LVITEMA first = {};
    first.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    first.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(list_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first));
}

void OwnerDataList::CutInTheMiddle(int column) { pathColumn_ = column; }

void OwnerDataList::PrepareRows(size_t count) {
    const BlankRows blank(count);
    Show(&blank);
    RECT client;
    if (::GetClientRect(list_, &client) && client.right > 0 && client.bottom > 0) {
        const OffscreenCanvas canvas(list_, client.right, client.bottom);
        if (canvas.Get() != nullptr) {
            ::SendMessageA(list_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Get()), PRF_CLIENT);
        }
    }
    Show(nullptr);
}

bool OwnerDataList::AnswerNotify(NMHDR& header, LRESULT& result) {
    if (header.hwndFrom != list_) return false;
    switch (header.code) {
    case LVN_GETDISPINFOA:
        FillCell(reinterpret_cast<NMLVDISPINFOA&>(header).item);
        result = 0;
        return true;
    case LVN_ODFINDITEMA: {
        const auto& find = reinterpret_cast<const NMLVFINDITEMA&>(header);
        result = FindsByText(find) ? FindRow(find.iStart, find.lvfi.flags, find.lvfi.psz) : -1;
        return true;
    }
    case NM_CUSTOMDRAW:
        if (pathColumn_ < 0) return false;
        result = Draw(reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
        return true;
    case LVN_ODFINDITEMW: {
        // Some list views ask an ANSI dialog in UTF-16 all the same.
        const auto& find = reinterpret_cast<const NMLVFINDITEMW&>(header);
        result = FindsByText(find) ? FindRow(find.iStart, find.lvfi.flags, Narrow(find.lvfi.psz)) : -1;
        return true;
    }
    default:
        return false;
    }
}

bool OwnerDataList::AnswerDialogNotify(HWND dialog, NMHDR& header) {
    LRESULT answer = 0;
    if (!AnswerNotify(header, answer)) return false;
    // A dialog hands the answer to a notification back through this slot.
    ::SetWindowLongPtrA(dialog, DWLP_MSGRESULT, answer);
    return true;
}

void OwnerDataList::FillCell(LVITEMA& item) {
    if ((item.mask & LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) return;
    std::string_view text;
    if (rows_ != nullptr && item.iItem >= 0 && static_cast<size_t>(item.iItem) < rows_->Count()) {
        text = rows_->Cell(static_cast<size_t>(item.iItem), item.iSubItem, scratch_);
    }
    const size_t length = WholeCharactersWithin(text, static_cast<size_t>(item.cchTextMax) - 1);
    if (length > 0) std::memcpy(item.pszText, text.data(), length);
    item.pszText[length] = '\0';
}

LRESULT OwnerDataList::Draw(const NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        if (draw.iSubItem != pathColumn_) return CDRF_DODEFAULT;
        DrawPathCell(draw);
        return CDRF_SKIPDEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

// As the list draws a cell, with the colours of a selected row where it is one (the
// first column's label is what a selection marks), but cut in the middle.
void OwnerDataList::DrawPathCell(const NMLVCUSTOMDRAW& draw) {
    const int row = static_cast<int>(draw.nmcd.dwItemSpec);
    if (rows_ == nullptr || row < 0 || static_cast<size_t>(row) >= rows_->Count()) return;
    RECT cell = {};
    cell.top = draw.iSubItem;
    cell.left = draw.iSubItem == 0 ? LVIR_LABEL : LVIR_BOUNDS;
    const UINT message = draw.iSubItem == 0 ? LVM_GETITEMRECT : LVM_GETSUBITEMRECT;
    if (!::SendMessageA(list_, message, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell))) return;
    const bool selected = draw.iSubItem == 0 && (::SendMessageA(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                                                                LVIS_SELECTED) & LVIS_SELECTED) != 0;
    const bool focused = ::GetFocus() == list_;
    const int background = !selected ? COLOR_WINDOW : focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE;
    ::FillRect(draw.nmcd.hdc, &cell, ::GetSysColorBrush(background));
    ::SetTextColor(draw.nmcd.hdc, ::GetSysColor(selected && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    ::SetBkMode(draw.nmcd.hdc, TRANSPARENT);
    const std::string_view text = rows_->Cell(static_cast<size_t>(row), draw.iSubItem, scratch_);
    // DrawText keeps the text after the last backslash and cuts before it.
    cell.left += ::GetSystemMetrics(SM_CXEDGE) * 2;
    ::DrawTextA(draw.nmcd.hdc, text.data(), static_cast<int>(std::min<size_t>(text.size(), INT_MAX)), &cell,
                DT_PATH_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
}

// As a list view that holds its rows finds the row a user types the start of: the
// first at or after `start` whose first cell starts with what was typed (LVFI_PARTIAL)
// or is it, in any case, then from the top when the flags say LVFI_WRAP.
int OwnerDataList::FindRow(int start, UINT flags, const std::string& sought) {
    const size_t count = rows_ != nullptr ? std::min<size_t>(rows_->Count(), INT_MAX) : 0;
    const size_t first = start >= 0 && static_cast<size_t>(start) < count ? static_cast<size_t>(start) : 0;
    const size_t tried = (flags & LVFI_WRAP) != 0 ? count : count - first;
    for (size_t step = 0; step < tried; ++step) {
        const size_t row = (first + step) % count;
        std::string_view cell = rows_->Cell(row, 0, scratch_);
        if ((flags & LVFI_PARTIAL) != 0) cell = cell.substr(0, sought.size());
        if (SameIgnoringCase(cell, sought)) return static_cast<int>(row);
    }
    return -1;
}

int OwnerDataList::FirstSelected() const {
    return static_cast<int>(::SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void OwnerDataList::CopyToClipboard() const {
    const HWND dialog = ::GetParent(list_);
    static const BlankRows kNoRows(0);
    GlobalMemory block;
    if (!MakeClipboardText(rows_ != nullptr ? *rows_ : kNoRows, columns_, block)) {
        ::MessageBoxA(dialog, kNoMemoryText, kCopyCaption, MB_ICONERROR);
        return;
    }
    const OpenClipboardScope clipboard(dialog);
    // After SetClipboardData the clipboard owns the block.
    if (clipboard.IsOpen() && ::EmptyClipboard() && ::SetClipboardData(CF_TEXT, block.Get()) != nullptr) {
        block.Release();
    }
}
