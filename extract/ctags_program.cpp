/*
 * Looks for ctags.exe in an ordered list of directories and gives back the first full path at
 * which the file exists, so the order of the list decides which copy wins. ProgramDirectories
 * gathers the candidates without judging them, and empty or relative entries may be among them.
 * FindCtagsProgram drops those before it looks on the disk.
 */
#include "extract/ctags_program.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "paths/path.h"
#include "text/text_file.h"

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
    SplitText(PathVariable(), ';', [&directories](std::string_view entry) {
        directories.emplace_back(entry);
    });
    return directories;
}

}  // namespace

bool FindCtagsProgram(std::string& program) {
    for (std::string directory : ProgramDirectories()) {
        if (!IsAbsoluteDirectory(directory)) continue;
        EnsureTrailingBackslash(directory);
        if (IsExistingFile(directory + kProgramFile)) {
            // `program` is written only on success.
            program = directory + kProgramFile;
            return true;
        }
    }
    return false;
}
