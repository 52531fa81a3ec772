#include "extract/ctags_program.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "paths/path.h"

namespace {

const char kProgramFile[] = "ctags.exe";

// "C:\dir" or "\\server\share": the only spellings that do not lead off from the
// current drive or directory, as "C:dir", "\dir" and "dir" do.
bool IsAbsoluteDirectory(std::string_view directory) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (directory.size() >= 3 && directory[1] == ':' && separator(directory[2])) {
        const char drive = directory[0];
        return (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    }
    return directory.size() >= 2 && separator(directory[0]) && separator(directory[1]);
}

// GetWindowsDirectoryA or GetSystemDirectoryA; empty when it fails.
std::string DirectoryFrom(UINT(WINAPI* getDirectory)(LPSTR, UINT)) {
    char buffer[MAX_PATH];
    UINT length = getDirectory(buffer, MAX_PATH);
    // When the buffer is too small, the call returns the size it needs, not a count of characters
    // written, so a length of MAX_PATH or more is a failure too.
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(buffer, length);
}

std::string PathVariable() {
    DWORD size = ::GetEnvironmentVariableA("PATH", nullptr, 0);
    if (size == 0) return std::string();
    std::vector<char> buffer(size);
    DWORD length = ::GetEnvironmentVariableA("PATH", buffer.data(), size);
    // `size` counts the terminator and a successful `length` does not. A PATH that grew between
    // the two calls gives a larger length and is treated as empty.
    return length < size ? std::string(buffer.data(), length) : std::string();
}

// The entries of PATH as the console reads them: separated by ";", and an entry may
// stand in double quotes ("C:\Program Files\ctags"), which may hold a ";" as well; the
// quotes are no part of the folder's name. Neither byte is ever the second byte of a
// two-byte character, so bytes will do.
std::vector<std::string> PathEntries(std::string_view path) {
    std::vector<std::string> entries(1);
    bool quoted = false;
    for (char c : path) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            entries.emplace_back();
        } else {
            entries.back() += c;
        }
    }
    return entries;
}

// CreateProcessA's search order without the current directory.
std::vector<std::string> ProgramDirectories() {
    const std::string windows = DirectoryFrom(::GetWindowsDirectoryA);
    std::vector<std::string> directories = {ProgramDirectory(), DirectoryFrom(::GetSystemDirectoryA)};
    if (!windows.empty()) {
        std::string system16 = windows;
        EnsureTrailingBackslash(system16);
        directories.push_back(system16 + "System");
    }
    directories.push_back(windows);
    for (std::string& entry : PathEntries(PathVariable())) directories.push_back(std::move(entry));
    return directories;
}

// The absolute folders of the search, in order, each ending with a backslash.
std::vector<std::string> SearchedFolders() {
    std::vector<std::string> folders;
    for (std::string directory : ProgramDirectories()) {
        if (!IsAbsoluteDirectory(directory)) continue;
        EnsureTrailingBackslash(directory);
        folders.push_back(std::move(directory));
    }
    return folders;
}

uint64_t FolderWriteTime(const std::string& folder) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(folder.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace

bool FindCtagsProgram(std::string& program) {
    ProgramSearch search;
    if (!SearchCtagsProgram(search)) return false;
    program = search.program;
    return true;
}

bool SearchCtagsProgram(ProgramSearch& search) {
    search = ProgramSearch();
    for (const std::string& folder : SearchedFolders()) {
        // The time first: a program made there after the look changes it.
        const uint64_t writeTime = FolderWriteTime(folder);
        if (IsExistingFile(folder + kProgramFile)) {
            search.program = folder + kProgramFile;
            return true;
        }
        search.missed.push_back({folder, writeTime});
    }
    return false;
}

bool SearchStillHolds(const ProgramSearch& search) {
    const std::vector<std::string> folders = SearchedFolders();
    if (search.program.empty() || folders.size() <= search.missed.size()) return false;
    for (size_t i = 0; i < search.missed.size(); ++i) {
        if (folders[i] != search.missed[i].path || FolderWriteTime(folders[i]) != search.missed[i].writeTime) return false;
    }
    return folders[search.missed.size()] + kProgramFile == search.program;
}
