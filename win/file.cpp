#include "win/file.h"

#include "win/handle.h"

namespace win {

bool WriteAll(HANDLE file, const void* data, DWORD length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        DWORD written = 0;
        if (!::WriteFile(file, bytes, length, &written, nullptr) || written == 0) return false;
        bytes += written;
        length -= written;
    }
    return true;
}

bool ReadExact(HANDLE file, void* data, DWORD length) {
    char* bytes = static_cast<char*>(data);
    while (length > 0) {
        DWORD read = 0;
        if (!::ReadFile(file, bytes, length, &read, nullptr) || read == 0) return false;
        bytes += read;
        length -= read;
    }
    return true;
}

HANDLE FindFirstEntry(const std::string& pattern, WIN32_FIND_DATAA& entry) {
    HANDLE find = ::FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (find != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_INVALID_PARAMETER) return find;
    return ::FindFirstFileA(pattern.c_str(), &entry);
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) return false;
        if (read == 0) return true;
        content.append(buffer, read);
    }
}

std::string ReplacementName(const std::string& path) {
    return path + "." + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(::GetCurrentThreadId()) + ".new";
}

bool ReplaceFileContent(const std::string& path, const std::string& content) {
    const std::string temporary = ReplacementName(path);
    {
        FileHandle file(::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) return false;
        const bool written = WriteAll(file.Get(), content.data(), static_cast<DWORD>(content.size())) &&
                             ::FlushFileBuffers(file.Get());
        if (!file.Close() || !written) {
            ::DeleteFileA(temporary.c_str());
            return false;
        }
    }
    if (!::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ::DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace win
