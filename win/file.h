// The few file helpers every subsystem uses: whole-file reads, loops that handle
// partial transfers, the atomic replace of a file's content and the lock that keeps
// one read-modify-write of a file to one process at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "win/handle.h"

namespace win {

// Writes all bytes, looping over partial writes. False on any failure.
bool WriteAll(HANDLE file, const void* data, DWORD length);

// Reads exactly `length` bytes, looping over partial reads. A read of 0 bytes is the
// end of the file and fails the call.
bool ReadExact(HANDLE file, void* data, DWORD length);

// The whole content of a file; false when it cannot be opened or read. The file is
// opened sharing every access, so that the read stands in no replace's way where the
// system allows it.
bool ReadWholeFile(const std::string& path, std::string& content);

// Replaces the file's content with `content`: the bytes go to a new file beside it,
// which is then moved over the old one. A failed or interrupted write leaves the old
// file whole. While another handle keeps the old file open, the move is tried again
// for half a second. First, the replacement files that writers which no longer run
// left beside the file are removed.
bool ReplaceFileContent(const std::string& path, const std::string& content);

// FindFirstFileA for a directory listing: without the short names and in larger
// batches, as systems from Windows 7 on offer it, or plain where the call is refused.
HANDLE FindFirstEntry(const std::string& pattern, WIN32_FIND_DATAA& entry);

// The name of the temporary file that ReplaceFileContent writes for `path`: unique to
// the process and thread, and matched by none of the data-file clean-up patterns.
std::string ReplacementName(const std::string& path);

// An existing file opened for `access`, sharing every access; not valid unless it is a
// file on disk, since a device or a pipe could keep a read waiting for ever. Where a
// name could be a device's (aux.c), the caller gives the literal \\?\ form.
FileHandle OpenDiskFile(const std::string& path, DWORD access, DWORD flags);

// A clean-up deletes only what its directory itself holds. Wine follows a symbolic link
// whatever the flags say, and deleting through it deletes the target, wherever that
// is; Windows opens the link itself. So the entry is opened for deleting (and for
// `access`) without following a link, and the handle is valid only when its final path
// is the directory's final path and the entry's name: a link is then refused under
// Wine, and is the entry itself on Windows. The directory may itself be reached through
// a link.
FileHandle OpenEntryItself(const std::string& path, DWORD access);

// Deletes the file of a handle opened by OpenEntryItself once the handle closes.
bool DeleteOnClose(HANDLE file);

// Deletes the file `path` names when it is the entry itself, as OpenEntryItself says.
bool DeleteEntryItself(const std::string& path);

// Holds, for its life, the lock of one file that every process of the session shares
// (a named mutex): one read-modify-write of the file at a time. Callers pass the path
// in one spelling, its canonical form, since the lock is found by the path's bytes.
// The lock of a holder that ended without releasing it is taken over: the file is
// whole, as every replace is atomic.
// What tells one state of a file from another: which file it is (its volume and index),
// its size, and its write and change times. A write by anyone moves the change time.
struct FileVersion {
    DWORD volume = 0, indexHigh = 0, indexLow = 0;
    uint64_t size = 0;
    int64_t written = 0, changed = 0;
    bool operator==(const FileVersion& other) const {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow &&
               size == other.size && written == other.written && changed == other.changed;
    }
};

// The version of an open file, or of the file at `path`. False where it cannot be read,
// and on a file system that keeps no change time, where two versions could look alike.
bool ReadFileVersion(HANDLE file, FileVersion& version);
bool ReadFileVersion(const std::string& path, FileVersion& version);

// What a call saw of a file before it read it: the file's version, or that there was no
// file. A stamp of a file written in the last two seconds is unsettled and matches no
// other: a second write within the resolution of the file's times could leave its
// version as it was. So a file that matches its stamp holds what was read after it.
struct FileStamp {
    enum class Seen { Unsettled, Absent, Present };
    Seen seen = Seen::Unsettled;
    FileVersion version;
    bool Matches(const FileStamp& earlier) const {
        return seen != Seen::Unsettled && seen == earlier.seen && (seen == Seen::Absent || version == earlier.version);
    }
};

// The stamp of the file at `path` now: unsettled also where its version cannot be read.
FileStamp ReadFileStamp(const std::string& path);

class FileLock {
public:
    // Waits at most `waitMs` for the lock; IsHeld() tells whether it was had.
    FileLock(const std::string& path, DWORD waitMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool IsHeld() const { return held_; }

private:
    KernelHandle mutex_;
    bool held_ = false;
};

}  // namespace win
