// Which directory a path leads to, whatever name or link reaches it: the volume's serial
// number and the directory's file id. ReFS and Dev Drives do not promise that the 64-bit
// file index is unique, so the 128-bit id (FILE_ID_INFO) is taken where the file system
// gives one (Windows 8 and later; Wine gives it everywhere, the inode in its low 64
// bits), the 64-bit index elsewhere (Windows 7, FAT).
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

struct DirectoryIdentity {
    // Ids of the two kinds are never compared as equal: a volume gives one kind.
    enum class Kind : uint8_t { FileId128, FileIndex64 };
    Kind kind = Kind::FileIndex64;
    uint64_t volume = 0;
    std::array<uint8_t, 16> id = {};

    bool operator<(const DirectoryIdentity& other) const;
};

// The 128-bit id of an open file or directory; false where the system or the file
// system has none (or answers with zeros).
bool ReadFileId128(HANDLE file, DirectoryIdentity& identity);

// The 64-bit file index and the 32-bit volume serial number; false without an index.
bool ReadFileIndex64(HANDLE file, DirectoryIdentity& identity);

// Opens the directory (`path` ends with a backslash, so that a name like aux or one that
// ends with a blank is the directory, not a device or another name) following links,
// and reads its identity: the 128-bit id where there is one, the 64-bit index otherwise.
bool ReadDirectoryIdentity(const std::string& path, DirectoryIdentity& identity);
