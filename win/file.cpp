#include "win/file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "win/fnv1a.h"
#include "win/temporary_file.h"

namespace win {

namespace {

// One ReadFile takes a DWORD count; pieces stay well below it.
const LONGLONG kLargestRead = LONGLONG(1) << 30;
// Another program's reader (a virus scanner, a backup) holds the old file for moments.
// The move over an open file is refused with a sharing violation or with access denied
// (Wine refuses it so for any open file, whatever the file shares): either is tried
// again for this long.
const ULONGLONG kReplaceRetryMs = 500;
const DWORD kReplaceRetryPauseMs = 10;

const char kReplacementEnding[] = ".new";
const char kLockPrefix[] = "Local\\quivern-lock-";

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsSharingRefusal(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

bool MoveOver(const std::string& from, const std::string& to) {
    const ULONGLONG deadline = ::GetTickCount64() + kReplaceRetryMs;
    while (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        if (!IsSharingRefusal(::GetLastError()) || ::GetTickCount64() >= deadline) return false;
        ::Sleep(kReplaceRetryPauseMs);
    }
    return true;
}

// A mutex name may hold no backslash and at most MAX_PATH characters: the path's
// 64-bit FNV-1a hash stands for it. Two paths of one hash only wait for each other.
std::string LockName(const std::string& path) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a<uint64_t>(path)));
    return std::string(kLockPrefix) + hex;
}

// The text in UTF-16 as the ANSI functions turn it.
std::wstring WideOf(const std::string& text) {
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// Runs a look-up that fills a buffer and gives the length it wrote, or the size it needs
// when the buffer is too small; empty when it fails.
template <typename Lookup>
std::wstring LookUpWide(Lookup lookup) {
    std::wstring text(MAX_PATH, L'\0');
    DWORD length = lookup(&text[0], static_cast<DWORD>(text.size()));
    if (length >= text.size()) {
        text.assign(length, L'\0');
        length = lookup(&text[0], static_cast<DWORD>(text.size()));
    }
    text.resize(length < text.size() ? length : 0);
    return text;
}

// "\\?\C:\data\x.tag" for a file, "\\?\C:\data" for a directory, links followed as far as
// the handle was opened through them.
std::wstring FinalPathOf(HANDLE file) {
    return LookUpWide([file](wchar_t* buffer, DWORD size) {
        return ::GetFinalPathNameByHandleW(file, buffer, size, FILE_NAME_NORMALIZED);
    });
}

// The directory that holds what the path names, with the name as the system splits it
// off (walking characters, and after making the path full).
bool SplitOffName(const std::string& path, std::wstring& directory, std::wstring& name) {
    const std::wstring wide = WideOf(path);
    size_t nameAt = std::wstring::npos;
    const std::wstring full = LookUpWide([&](wchar_t* buffer, DWORD size) {
        wchar_t* namePart = nullptr;
        const DWORD length = ::GetFullPathNameW(wide.c_str(), size, buffer, &namePart);
        nameAt = namePart != nullptr ? static_cast<size_t>(namePart - buffer) : std::wstring::npos;
        return length;
    });
    if (nameAt >= full.size()) return false;
    directory = full.substr(0, nameAt);
    name = full.substr(nameAt);
    return true;
}

bool SameFinalPath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

}  // namespace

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
    FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    // Room for the whole file and one byte more, so that the read which finds the end
    // needs no more room; a file that grows meanwhile gets more as it comes.
    LARGE_INTEGER size = {};
    const size_t expected = ::GetFileSizeEx(file.Get(), &size) && size.QuadPart >= 0 && size.QuadPart < kLargestRead
                                ? static_cast<size_t>(size.QuadPart)
                                : 0;
    content.resize(expected + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == content.size()) content.resize(content.size() * 2);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(content.size() - filled, kLargestRead));
        DWORD read = 0;
        if (!::ReadFile(file.Get(), &content[filled], want, &read, nullptr)) {
            content.clear();
            return false;
        }
        if (read == 0) break;
        filled += read;
    }
    content.resize(filled);
    return true;
}

std::string ReplacementName(const std::string& path) {
    return OwnedFileName(path, ::GetCurrentThreadId(), kReplacementEnding);
}

FileHandle OpenDiskFile(const std::string& path, DWORD access, DWORD flags) {
    FileHandle file(::CreateFileA(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    if (file.IsValid() && ::GetFileType(file.Get()) != FILE_TYPE_DISK) file.Close();
    return file;
}

FileHandle OpenEntryItself(const std::string& path, DWORD access) {
    std::wstring directory;
    std::wstring name;
    if (!SplitOffName(path, directory, name)) return FileHandle();
    FileHandle entry = OpenDiskFile(path, access | DELETE | FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
    const FileHandle folder(::CreateFileW(directory.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.IsValid() || !folder.IsValid()) return FileHandle();
    std::wstring expected = FinalPathOf(folder.Get());
    if (expected.empty()) return FileHandle();
    if (expected.back() != L'\\') expected += L'\\';
    if (!SameFinalPath(FinalPathOf(entry.Get()), expected + name)) return FileHandle();
    return entry;
}

bool DeleteOnClose(HANDLE file) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool DeleteEntryItself(const std::string& path) {
    const FileHandle entry = OpenEntryItself(path, 0);
    return entry.IsValid() && DeleteOnClose(entry.Get());
}

bool ReplaceFileContent(const std::string& path, const std::string& content) {
    // A writer that ended between writing its replacement and moving it leaves the
    // replacement beside the file.
    RemoveFilesOfEndedProcesses(path, kReplacementEnding);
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
    if (!MoveOver(temporary, path)) {
        ::DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

FileLock::FileLock(const std::string& path, DWORD waitMs)
    : mutex_(::CreateMutexA(nullptr, FALSE, LockName(path).c_str())) {
    if (!mutex_.IsValid()) return;
    const DWORD waited = ::WaitForSingleObject(mutex_.Get(), waitMs);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

FileLock::~FileLock() {
    if (held_) ::ReleaseMutex(mutex_.Get());
}

bool ReadFileVersion(HANDLE file, FileVersion& version) {
    BY_HANDLE_FILE_INFORMATION information;
    FILE_BASIC_INFO basic;
    if (!::GetFileInformationByHandle(file, &information) ||
        !::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) || basic.ChangeTime.QuadPart == 0) {
        return false;
    }
    version.volume = information.dwVolumeSerialNumber;
    version.indexHigh = information.nFileIndexHigh;
    version.indexLow = information.nFileIndexLow;
    version.size = uint64_t(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    version.written = basic.LastWriteTime.QuadPart;
    version.changed = basic.ChangeTime.QuadPart;
    return true;
}

bool ReadFileVersion(const std::string& path, FileVersion& version) {
    const FileHandle file(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsValid() && ReadFileVersion(file.Get(), version);
}

FileStamp ReadFileStamp(const std::string& path) {
    const int64_t kSettleTime = 2 * 10000000LL;  // two seconds in FILETIME units
    FileStamp stamp;
    if (!ReadFileVersion(path, stamp.version)) {
        const bool none = ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
        const DWORD error = ::GetLastError();
        if (none && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) stamp.seen = FileStamp::Seen::Absent;
        return stamp;
    }
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    const int64_t nowTime = int64_t(uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime);
    if (stamp.version.written < nowTime - kSettleTime) stamp.seen = FileStamp::Seen::Present;
    return stamp;
}

}  // namespace win
