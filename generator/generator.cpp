#include "generator.h"

#include <windows.h>

#include <cstdio>

#include "win/handle.h"

namespace {

// The current directory must fit this buffer, terminator included.
const DWORD kCurrentDirectoryBuffer = 260;

bool ReadCurrentDirectory(std::string& directory) {
    char buffer[kCurrentDirectoryBuffer];
    DWORD length = ::GetCurrentDirectoryA(kCurrentDirectoryBuffer, buffer);
    // A directory that does not fit comes back as the size it would need.
    if (length == 0 || length >= kCurrentDirectoryBuffer) return false;
    directory.assign(buffer, length);
    return true;
}

bool IsSubdirectory(const WIN32_FIND_DATAA& entry) {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    const std::string name = entry.cFileName;
    return name != "." && name != "..";
}

}  // namespace

bool GenerateConfig(std::string& text, const std::string& extensionArgument) {
    std::string baseDirectory;
    if (!ReadCurrentDirectory(baseDirectory)) {
        std::fputs("GetCurrentDirectory() error\n", stderr);
        return false;
    }
    // Unconditionally: a drive root C:\ becomes C:\\, which the reader accepts.
    baseDirectory += '\\';

    DirectoryList directories;
    WalkDirectories(directories, baseDirectory, std::string());
    ExtensionList extensions;
    SplitPatterns(extensions, extensionArgument);
    text = ConfigText(baseDirectory, directories, extensions);
    return true;
}

void WalkDirectories(DirectoryList& list, const std::string& baseDirectory,
                     const std::string& relativePath) {
    WIN32_FIND_DATAA entry;
    win::FindHandle find(::FindFirstFileA((baseDirectory + relativePath + "*.*").c_str(), &entry));
    if (!find.IsValid()) return;
    do {
        if (!IsSubdirectory(entry)) continue;
        const std::string path = relativePath + entry.cFileName;
        list.push_back(path);
        WalkDirectories(list, baseDirectory, path + '\\');
    } while (::FindNextFileA(find.Get(), &entry));
}

void SplitPatterns(ExtensionList& list, const std::string& extensionArgument) {
    // A dot (0x2E) is never the second byte of a two-byte character, so bytes will do.
    std::string piece;
    for (char c : extensionArgument) {
        if (c != '.') {
            piece += c;
            continue;
        }
        if (!piece.empty()) list.push_back(piece);
        piece.clear();
    }
    if (!piece.empty()) list.push_back(piece);
}

std::string ConfigText(const std::string& baseDirectory, const DirectoryList& directories,
                       const ExtensionList& extensions) {
    std::string text = "[Settings]\nBASE_DIRECTORY = " + baseDirectory + "\n";
    if (!extensions.empty()) {
        std::string patterns, langmap;
        for (const std::string& extension : extensions) {
            patterns += "*." + extension + ";";
            langmap += "." + extension;
        }
        text += "FILE_PATTERNS = " + patterns + "\n";
        // Every listed extension is a C source for ctags.
        text += "CTAGS_OPTION = --langmap=c:" + langmap + "\n";
    }
    text += "\n[Directory]\n.\n";
    for (const std::string& directory : directories) text += directory + "\n";
    return text;
}
