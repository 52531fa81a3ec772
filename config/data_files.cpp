/*
 * Names, recognises and removes the data files of projects. A file counts as the system's own when
 * its first bytes match the header of its kind, and this is checked before a deletion. The origin
 * record ties each project name to the configuration directories that use it. The clean-up takes
 * stale pairs out of that record first, then deletes the files of those names that no remaining
 * pair claims.
 */
#include "config/data_files.h"

#include <windows.h>

#include <cassert>
#include <vector>

#include "paths/path.h"
#include "text/text_file.h"
#include "win/file.h"
#include "win/handle.h"

namespace {

// Reads on from the handle's current position, so successive calls check successive bytes. A file
// shorter than the expected text does not match.
bool BeginsWith(HANDLE file, std::string_view expected) {
    std::string bytes(expected.size(), '\0');
    return win::ReadExact(file, &bytes[0], static_cast<DWORD>(bytes.size())) && bytes == expected;
}

// Whether the open file begins as the system writes a file of that kind.
bool BeginsAsOwn(HANDLE file, const DataFileKind& kind) {
    if (!BeginsWith(file, kind.header)) return false;
    if (!kind.textFile) return true;
    // A text header has to be a whole line: "#Cursor History Data" followed by LF or CR LF passes,
    // followed by another letter it does not. Binary headers already contain their LF.
    char next = 0;
    if (!win::ReadExact(file, &next, 1)) return false;
    return next == '\n' || (next == '\r' && BeginsWith(file, "\n"));
}

bool ClaimedByAny(const DataOrigin& origin, const std::string& project) {
    for (const auto& entry : origin.entries) {
        if (SameNameIgnoringCase(entry.first, project)) return true;
    }
    return false;
}

// Each file is read and deleted through one handle, so that what goes is the file that
// was read: never a link's target, nor a file put in its place meanwhile.
void DeleteDataFilesOf(const std::string& dataDir, const std::string& project) {
    for (const DataFileKind& kind : kDataFileKinds) {
        const std::string path = LiteralPath(DataFilePath(dataDir, project, kind));
        const win::FileHandle file = win::OpenEntryItself(path, GENERIC_READ);
        if (file.IsValid() && BeginsAsOwn(file.Get(), kind)) win::DeleteOnClose(file.Get());
    }
}

}  // namespace

std::string DataFilePath(const std::string& dataDir, const std::string& project, const DataFileKind& kind) {
    // A kind without an unnamed file, such as ".uni", may not be asked for without a project.
    assert(!project.empty() || kind.unnamed != nullptr);
    return project.empty() ? dataDir + kind.unnamed : dataDir + project + kind.suffix;
}

void ReadDataOrigin(const std::string& text, DataOrigin& origin) {
    origin.entries.clear();
    ForEachRecord(text, kDataOriginHeader, [&](const std::vector<std::string_view>& fields) {
        const std::string project(FieldAt(fields, 0));
        const std::string configDir(FieldAt(fields, 1));
        if (IsProjectName(project) && !configDir.empty()) origin.entries.emplace(project, configDir);
    });
}

void WriteDataOrigin(std::string& text, const DataOrigin& origin) {
    AppendRecord(text, {kDataOriginHeader});
    for (const auto& [project, configDir] : origin.entries) AppendRecord(text, {project, configDir});
}

bool IsProjectName(const std::string& name) {
    // Refusing separators and colons keeps names such as "..\x" or "c:x" from turning
    // DataFilePath's result into a path elsewhere.
    return !name.empty() && FindLastBackslash(name) == std::string::npos &&
           name.find_first_of("/:") == std::string::npos && !HasDeviceName(name);
}

bool IsOwnDataFile(const std::string& path, const DataFileKind& kind) {
    const win::FileHandle file = win::OpenDiskFile(LiteralPath(path), GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
    return file.IsValid() && BeginsAsOwn(file.Get(), kind);
}

void DeleteStaleDataFiles(const std::string& dataDir, const std::string& configDir,
                          const std::set<std::string>& projectNames, DataOrigin& origin) {
    // Collected first, because erasing from the set inside the loop would invalidate the iterator
    // it runs on.
    std::vector<std::pair<std::string, std::string>> stale;
    for (const auto& entry : origin.entries) {
        if (entry.second == configDir && !ContainsNameIgnoringCase(projectNames, entry.first)) stale.push_back(entry);
    }
    for (const auto& entry : stale) {
        // The pair has to go before the check, or it would count as a claim itself. If "linux" is
        // recorded for two configuration directories and one drops it, the other's pair remains
        // and the files stay.
        origin.entries.erase(entry);
        if (!ClaimedByAny(origin, entry.first)) DeleteDataFilesOf(dataDir, entry.first);
    }
}
