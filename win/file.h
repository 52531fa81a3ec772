// The few file helpers every subsystem uses: whole-file reads, loops that handle
// partial transfers, and the atomic replace of a file's content.
#pragma once

#include <windows.h>

#include <string>

namespace win {

// Writes all bytes, looping over partial writes. False on any failure.
bool WriteAll(HANDLE file, const void* data, DWORD length);

// Reads exactly `length` bytes, looping over partial reads. A read of 0 bytes is the
// end of the file and fails the call.
bool ReadExact(HANDLE file, void* data, DWORD length);

// The whole content of a file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);

// Replaces the file's content with `content`: the bytes go to a new file beside it,
// which is then moved over the old one. A failed or interrupted write leaves the old
// file whole.
bool ReplaceFileContent(const std::string& path, const std::string& content);

// FindFirstFileA for a directory listing: without the short names and in larger
// batches, as systems from Windows 7 on offer it, or plain where the call is refused.
HANDLE FindFirstEntry(const std::string& pattern, WIN32_FIND_DATAA& entry);

// The name of the temporary file that ReplaceFileContent writes for `path`: unique to
// the process and thread, and matched by none of the data-file clean-up patterns.
std::string ReplacementName(const std::string& path);

}  // namespace win
