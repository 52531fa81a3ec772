#include "generator.h"

#include <windows.h>

#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

#include "directory_identity.h"
#include "text/text_file.h"
#include "win/file.h"
#include "win/handle.h"

namespace {

// The current directory must fit this buffer, terminator included.
const DWORD kCurrentDirectoryBuffer = 260;

using Identities = std::set<DirectoryIdentity>;

// A directory of the tree as its real name reaches it, with the directories below it. A
// link is not walked here: whether it leads into the tree is known once the whole tree is.
struct TreeDirectory {
    std::string name;
    bool link = false;
    std::vector<TreeDirectory> below;
};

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

// Symbolic links and junctions lead elsewhere; Wine shows a Unix link with the reparse
// attribute and no tag. Other reparse points (cloud files, deduplicated data) are the
// directory itself.
bool IsDirectoryLink(const WIN32_FIND_DATAA& entry) {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    return entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK || entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT ||
           entry.dwReserved0 == 0;
}

// A configuration can name a directory when the path functions take its path as it
// stands. They drop a trailing dot and make ".." of "...", and a character that the code
// page lacks comes back from the listing as "?" (never the second byte of a character).
bool CanBeNamed(const std::string& baseDirectory, const std::string& relativePath) {
    if (relativePath.find('?') != std::string::npos) return false;
    const std::string path = baseDirectory + relativePath + "\\";
    std::vector<char> full(path.size() + 1);
    const DWORD length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // A path the system cannot even take apart is no odd name: it stays listed, as ever.
    if (length == 0 || length >= full.size()) return true;
    return path.compare(0, std::string::npos, full.data(), length) == 0;
}

// Calls handler(name, isLink) for every subdirectory of the base's `relativePath` (empty
// or ending with a backslash) in listing order; one that no configuration can name is
// left out, with its subtree, and said so.
template <typename Handler>
void ForEachSubdirectory(const std::string& baseDirectory, const std::string& relativePath, Handler handler) {
    WIN32_FIND_DATAA entry;
    win::FindHandle find(win::FindFirstEntry(baseDirectory + relativePath + "*", entry));
    if (!find.IsValid()) return;
    do {
        if (!IsSubdirectory(entry)) continue;
        const std::string path = relativePath + entry.cFileName;
        if (CanBeNamed(baseDirectory, path)) {
            handler(std::string(entry.cFileName), IsDirectoryLink(entry));
        } else {
            std::fprintf(stderr, "\"%s\" cannot be named in a configuration: left out\n", path.c_str());
        }
    } while (::FindNextFileA(find.Get(), &entry));
}

// Lists every directory of the tree under its real path. A link into the tree is left
// out, as its target is listed under its own name; a directory outside the tree is
// listed, with its subtree, under the name of the first link that reaches it.
class DirectoryWalk {
public:
    explicit DirectoryWalk(const std::string& baseDirectory) : base_(baseDirectory) {}

    DirectoryList List() {
        DirectoryIdentity base;
        if (ReadDirectoryIdentity(base_, base)) inTree_.insert(base);
        const std::vector<TreeDirectory> tree = ReadTree(std::string());
        ListTree(tree, std::string());
        return std::move(list_);
    }

private:
    std::vector<TreeDirectory> ReadTree(const std::string& relativePath) {
        std::vector<TreeDirectory> directories;
        ForEachSubdirectory(base_, relativePath, [&](const std::string& name, bool link) {
            TreeDirectory directory{name, link, {}};
            DirectoryIdentity identity;
            // A directory that cannot be opened stays listed, as the library may read it
            // later, but is not walked: without its identity a loop could not end.
            if (!link && ReadDirectoryIdentity(base_ + relativePath + name + "\\", identity)) {
                // Reached again by another real name (a bind mount): once is enough.
                if (!inTree_.insert(identity).second) return;
                directory.below = ReadTree(relativePath + name + "\\");
            }
            directories.push_back(std::move(directory));
        });
        return directories;
    }

    void ListTree(const std::vector<TreeDirectory>& directories, const std::string& relativePath) {
        for (const TreeDirectory& directory : directories) {
            const std::string path = relativePath + directory.name;
            if (directory.link) {
                ListOutside(path);
                continue;
            }
            list_.push_back(path);
            ListTree(directory.below, path + "\\");
        }
    }

    // A directory reached through a link, and everything below it.
    void ListOutside(const std::string& path) {
        DirectoryIdentity identity;
        if (!ReadDirectoryIdentity(base_ + path + "\\", identity)) {
            list_.push_back(path);
            return;
        }
        if (inTree_.count(identity) != 0 || !followed_.insert(identity).second) return;
        list_.push_back(path);
        ForEachSubdirectory(base_, path + "\\",
                            [&](const std::string& name, bool) { ListOutside(path + "\\" + name); });
    }

    const std::string base_;
    Identities inTree_;    // the base and every directory below it by real names
    Identities followed_;  // directories outside the tree, reached through links
    DirectoryList list_;
};

// How the reader, which trims each line and takes a "[...]" line for a section, reads
// a directory back as written:
//   "[old]"   ->  .\[old]
//   " lead"   ->  .\ lead
//   "trail "  ->  trail \      (the separator keeps the blank in the path, too)
std::string DirectoryLine(const std::string& directory) {
    std::string_view trimmed(directory);
    TrimSpace(trimmed);
    std::string line = IsSpaceByte(directory.front()) || IsSectionLine(trimmed) ? ".\\" + directory : directory;
    if (IsSpaceByte(directory.back())) line += '\\';
    return line;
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

DirectoryList WalkDirectories(const std::string& baseDirectory) { return DirectoryWalk(baseDirectory).List(); }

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
