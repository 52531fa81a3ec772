#include "generator.h"

#include <windows.h>

#include <cstdio>
#include <set>
#include <string_view>
#include <tuple>

#include "text/text_file.h"
#include "win/file.h"
#include "win/handle.h"

namespace {

// The current directory must fit this buffer, terminator included.
const DWORD kCurrentDirectoryBuffer = 260;

// Volume serial number and file index: the same for a directory and every link to it.
struct DirectoryIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator<(const DirectoryIdentity& other) const {
        return std::tie(volume, indexHigh, indexLow) < std::tie(other.volume, other.indexHigh, other.indexLow);
    }
};
using WalkedDirectories = std::set<DirectoryIdentity>;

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

// Opening follows links, so a link yields the identity of the directory it leads to.
bool ReadDirectoryIdentity(const std::string& path, DirectoryIdentity& identity) {
    win::FileHandle directory(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!directory.IsValid() || !::GetFileInformationByHandle(directory.Get(), &information)) return false;
    identity.volume = information.dwVolumeSerialNumber;
    identity.indexHigh = information.nFileIndexHigh;
    identity.indexLow = information.nFileIndexLow;
    return true;
}

enum class Visit { First, Again, Unknown };

Visit VisitDirectory(WalkedDirectories& walked, const std::string& path) {
    DirectoryIdentity identity;
    if (!ReadDirectoryIdentity(path, identity)) return Visit::Unknown;
    return walked.insert(identity).second ? Visit::First : Visit::Again;
}

void WalkBelow(DirectoryList& list, WalkedDirectories& walked, const std::string& baseDirectory,
               const std::string& relativePath) {
    WIN32_FIND_DATAA entry;
    win::FindHandle find(win::FindFirstEntry(baseDirectory + relativePath + "*", entry));
    if (!find.IsValid()) return;
    do {
        if (!IsSubdirectory(entry)) continue;
        const std::string path = relativePath + entry.cFileName;
        const Visit visit = VisitDirectory(walked, baseDirectory + path);
        if (visit == Visit::Again) continue;
        // A directory that cannot be opened stays listed, as the library may read it
        // later, but is not walked: without its identity a link loop could not end.
        list.push_back(path);
        if (visit == Visit::First) WalkBelow(list, walked, baseDirectory, path + '\\');
    } while (::FindNextFileA(find.Get(), &entry));
}

// The reader takes a trimmed line that looks like a section header for one, and the
// directories after it would drop out of the project.
std::string DirectoryLine(const std::string& directory) {
    std::string_view trimmed(directory);
    TrimSpace(trimmed);
    return IsSectionLine(trimmed) ? ".\\" + directory : directory;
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

    const DirectoryList directories = WalkDirectories(baseDirectory);
    ExtensionList extensions;
    SplitPatterns(extensions, extensionArgument);
    text = ConfigText(baseDirectory, directories, extensions);
    return true;
}

DirectoryList WalkDirectories(const std::string& baseDirectory) {
    DirectoryList list;
    // The base counts as walked: a link back to it lists nothing.
    WalkedDirectories walked;
    VisitDirectory(walked, baseDirectory);
    WalkBelow(list, walked, baseDirectory, std::string());
    return list;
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
    for (const std::string& directory : directories) text += DirectoryLine(directory) + "\n";
    return text;
}
