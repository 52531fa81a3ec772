#include "generator.h"

#include <windows.h>

#include <cstdio>
#include <map>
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

// The path as GetFullPathNameA makes it, or empty when the system cannot take it apart.
std::string FullPathOf(const std::string& path) {
    std::vector<char> full(path.size() + 1);
    const DWORD length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return std::string();
    return std::string(full.data(), length);
}

// A configuration can name a directory when the reader, which resolves the base and the
// line through the path functions, reads back that directory. They drop a trailing dot
// and make ".." of "...", and a character that the code page lacks comes back from the
// listing as "?" (never the second byte of a character). The base itself may be spelt
// other than the functions spell it: in a drive root it ends with two backslashes.
bool CanBeNamed(const std::string& baseDirectory, const std::string& relativePath) {
    if (relativePath.find('?') != std::string::npos) return false;
    const std::string readBack = FullPathOf(baseDirectory + relativePath + "\\");
    const std::string base = FullPathOf(baseDirectory);
    // A path the system cannot even take apart is no odd name: it stays listed, as ever.
    if (readBack.empty() || base.empty()) return true;
    return readBack == base + relativePath + "\\";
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

bool GenerateConfig(GeneratedConfig& config, const ExtensionList& extensions, const std::string& earlierText) {
    std::string baseDirectory;
    if (!ReadCurrentDirectory(baseDirectory)) {
        std::fputs("GetCurrentDirectory() error\n", stderr);
        return false;
    }
    // Unconditionally: a drive root C:\ becomes C:\\, which the reader accepts.
    baseDirectory += '\\';

    const DirectoryList directories = WalkDirectories(baseDirectory);
    std::vector<std::string> settings = OwnSettings(baseDirectory, extensions);
    config.earlier = MergeSettings(earlierText, settings);
    settings.insert(settings.end(), config.earlier.kept.begin(), config.earlier.kept.end());
    config.text = ConfigText(settings, directories);
    config.folders = directories.size() + 1;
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

bool IsExtension(const std::string& piece) {
    if (piece.empty()) return false;
    for (char c : piece) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && std::string_view("_-+~$#@!").find(c) == std::string_view::npos) return false;
    }
    return true;
}

std::vector<std::string> OwnSettings(const std::string& baseDirectory, const ExtensionList& extensions) {
    std::vector<std::string> settings = {"BASE_DIRECTORY = " + baseDirectory};
    if (extensions.empty()) return settings;
    std::string patterns, langmap;
    for (const std::string& extension : extensions) {
        patterns += "*." + extension + ";";
        langmap += "." + extension;
    }
    settings.push_back("FILE_PATTERNS = " + patterns);
    // Every listed extension is a C source for ctags.
    settings.push_back("CTAGS_OPTION = --langmap=c:" + langmap);
    return settings;
}

EarlierSettings MergeSettings(const std::string& earlierText, const std::vector<std::string>& own) {
    std::map<std::string, std::string, std::less<>> ownValues;  // key -> value
    for (const std::string& line : own) {
        std::string_view key, value;
        if (SplitKeyValue(line, key, value)) ownValues.emplace(key, value);
    }
    EarlierSettings earlier;
    std::string section;
    SplitText(WithoutByteOrderMark(earlierText), '\n', [&](std::string_view line) {
        std::string_view trimmed = line;
        TrimSpace(trimmed);
        if (IsSectionLine(trimmed)) section = std::string(trimmed);
        if (trimmed.empty() || IsSectionLine(trimmed) || section != "[Settings]") return;
        std::string_view key, value;
        const auto written = SplitKeyValue(trimmed, key, value) ? ownValues.find(key) : ownValues.end();
        if (written == ownValues.end()) {
            earlier.kept.emplace_back(line);
        } else if (written->second != value) {
            earlier.replaced.emplace_back(trimmed);
        }
    });
    return earlier;
}

std::string ConfigText(const std::vector<std::string>& settings, const DirectoryList& directories) {
    std::string text = "[Settings]\n";
    for (const std::string& line : settings) text += line + "\n";
    text += "\n[Directory]\n.\n";
    for (const std::string& directory : directories) text += DirectoryLine(directory) + "\n";
    return text;
}
