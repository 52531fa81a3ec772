#include "extract/file_field.h"

#include <windows.h>

namespace {

// The form in which two spellings of one name compare equal: UTF-16, "\" for "/",
// upper case. Empty when the bytes are not valid text in the code page.
std::wstring ComparableName(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return std::wstring();
    const int length = static_cast<int>(bytes.size());
    const int wide = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (wide <= 0) return std::wstring();
    std::wstring name(static_cast<size_t>(wide), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, &name[0], wide);
    for (wchar_t& c : name) {
        if (c == L'/') c = L'\\';
    }
    ::CharUpperBuffW(&name[0], static_cast<DWORD>(name.size()));
    return name;
}

}  // namespace

FileFieldIndex::FileFieldIndex(const std::vector<std::string>& paths) {
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::wstring key = ComparableName(paths[i], CP_ACP);
        if (key.empty() || !keys_.emplace(key, static_cast<int>(i)).second) usable_ = false;
    }
}

int FileFieldIndex::Find(std::string_view field) {
    auto seen = seen_.find(field);
    if (seen != seen_.end()) return seen->second;
    // Both readings: a name in the ANSI code page is seldom valid UTF-8, and where it is
    // (plain ASCII) the two are the same.
    int index = Lookup(field, CP_UTF8);
    if (index < 0) index = Lookup(field, CP_ACP);
    spellings_.emplace_back(field);
    seen_.emplace(spellings_.back(), index);
    return index;
}

int FileFieldIndex::Lookup(std::string_view field, unsigned codePage) const {
    const std::wstring key = ComparableName(field, codePage);
    if (key.empty()) return -1;
    auto found = keys_.find(key);
    return found == keys_.end() ? -1 : found->second;
}
