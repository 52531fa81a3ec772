#include "ui/owner_data_list.h"

#include <algorithm>

void OwnerDataList::Attach(HWND list, const ListColumn* columns, size_t count, CellText cell) {
    list_ = list;
    cell_ = std::move(cell);
    ::SendMessageA(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT bounds;
    if (!::GetWindowRect(list_, &bounds)) return;
    const int width = bounds.right - bounds.left;
    for (size_t i = 0; i < count; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = columns[i].format;
        column.cx = width * columns[i].percentOfWidth / 100;
        column.pszText = const_cast<char*>(columns[i].title);
        column.iSubItem = static_cast<int>(i);
        ::SendMessageA(list_, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
}

void OwnerDataList::SetRowCount(int rows) {
    ::SendMessageA(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
    if (rows > 0) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageA(list_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
        ::SendMessageA(list_, LVM_ENSUREVISIBLE, 0, FALSE);
    }
    ::InvalidateRect(list_, nullptr, TRUE);
    // Painted now, so that the list on the screen is the one just searched.
    ::UpdateWindow(list_);
}

int OwnerDataList::SelectedRow() const {
    return static_cast<int>(::SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

bool OwnerDataList::AnswerNotify(NMHDR* header) {
    if (header == nullptr || header->hwndFrom != list_) return false;
    if (header->code == LVN_GETDISPINFOA) {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
        if (item.mask & LVIF_TEXT) item.pszText = const_cast<char*>(cell_(item.iItem, item.iSubItem));
        return true;
    }
    if (header->code == LVN_GETDISPINFOW) {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
        if ((item.mask & LVIF_TEXT) && item.cchTextMax > 0) {
            const char* text = cell_(item.iItem, item.iSubItem);
            const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
            wide_.assign(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
            if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, text, -1, &wide_[0], length);
            const size_t room = static_cast<size_t>(item.cchTextMax) - 1;
            const size_t copied = std::min(room, wide_.size() - 1);
            wide_.copy(item.pszText, copied);
            item.pszText[copied] = L'\0';
        }
        return true;
    }
    return false;
}
