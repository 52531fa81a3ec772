// Files that a process names as its own: the replacement it writes beside a file before
// moving it over, and temporary files for what is too large to keep in memory. Each
// name carries the owner's process id and creation time, so that the files of a process
// that ended without removing them (killed, crashed, its disk full) can be told from
// those of processes that still run, also once the id has been given to another, and
// removed by whoever comes next.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "win/handle.h"

namespace win {

// `stem` + "." + this process's id + "-" + its creation time (a FILETIME as one
// number) + "-" + `serial` + `ending`, for example
// "C:\data\proj.uni.1234-134115264000000000-56.new": a name no other process, running or
// ended, makes.
std::string OwnedFileName(const std::string& stem, unsigned long serial, const char* ending);

// Removes every file named as OwnedFileName(stem, any serial, ending) names it, or as
// earlier versions named it (without the creation time), whose process has certainly
// ended. Only such names are touched: "proj.uni.tag.1-2-3.new" is no leftover of
// "proj.uni". Each goes only as the entry itself, never through a link (see
// OpenEntryItself).
void RemoveFilesOfEndedProcesses(const std::string& stem, const char* ending);

// A temporary file of this process, read and written through one handle: created
// empty, kept in the system's cache where it can be (FILE_ATTRIBUTE_TEMPORARY), and
// deleted when the last handle to it closes, also when the process is ended. Where the
// system leaves it (a power cut, say), RemoveLeftTemporaryFiles removes it later.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&&) = default;
    TemporaryFile& operator=(TemporaryFile&&) = default;

    // A new file in `directory` (ending with a backslash), or in the system's temporary
    // directory when it is empty; any file held before is closed first. False when
    // none could be made.
    bool Create(const std::string& directory);
    bool IsOpen() const { return file_.IsValid(); }
    // The handle, for a child to write to through an inheritable duplicate.
    HANDLE Get() const { return file_.Get(); }
    // 0 when the size cannot be had.
    uint64_t Size() const;
    // The bytes this user may still write to the file's disk; UINT64_MAX when the
    // system cannot tell.
    uint64_t RoomLeft() const;
    // At the file position, looping over partial writes.
    bool Write(const void* data, size_t length);
    // Sets the file position back to the start, for reading what was written.
    bool Rewind();
    // Up to `length` bytes from the file position; `read` 0 at the end of the file.
    bool Read(void* data, DWORD length, DWORD& read);
    // Hands everything the file holds, from its start, to take(std::string_view) piece
    // after piece; false when a read fails, with the pieces before it handed on.
    template <typename Take>
    bool ReadFromStart(Take take);
    void Close() { file_.Close(); }

private:
    // A reader's memory for the pieces, however much the file holds.
    static constexpr DWORD kReadPiece = 1 << 20;

    FileHandle file_;
    std::string directory_;
};

template <typename Take>
bool TemporaryFile::ReadFromStart(Take take) {
    if (!Rewind()) return false;
    std::vector<char> piece(kReadPiece);
    for (DWORD read = 0;;) {
        if (!Read(piece.data(), kReadPiece, read)) return false;
        if (read == 0) return true;
        take(std::string_view(piece.data(), read));
    }
}

// Removes the temporary files that ended processes left in `directory` (ending with a
// backslash; empty: the system's temporary directory).
void RemoveLeftTemporaryFiles(const std::string& directory);

}  // namespace win
