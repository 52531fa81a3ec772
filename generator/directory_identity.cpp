/*
 * Gives a directory a key that is the same for every path leading to it and can be ordered in a
 * set. ReadDirectoryIdentity opens the path and tries the 128-bit id first, then the 64-bit index,
 * on the same handle. An identity is complete only when its reader returned true.
 */
#include "directory_identity.h"

#include <cstring>
#include <tuple>

#include "win/handle.h"

namespace {

// Named from Windows 8 on; the build targets Windows 7, whose headers leave them out.
const FILE_INFO_BY_HANDLE_CLASS kFileIdInfoClass = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
// The system fills this by layout: 8 bytes of serial number, then 16 of id.
struct FileIdInfo {
    ULONGLONG volumeSerialNumber;
    BYTE fileId[16];
};

}  // namespace

bool DirectoryIdentity::operator<(const DirectoryIdentity& other) const {
    return std::tie(kind, volume, id) < std::tie(other.kind, other.volume, other.id);
}

bool ReadFileId128(HANDLE file, DirectoryIdentity& identity) {
    FileIdInfo information;
    if (!::GetFileInformationByHandleEx(file, kFileIdInfoClass, &information, sizeof information)) return false;
    // Some redirectors answer with a zero id: it would make every directory the same one.
    static const BYTE kNoId[sizeof information.fileId] = {};
    if (std::memcmp(information.fileId, kNoId, sizeof kNoId) == 0) return false;
    identity.kind = DirectoryIdentity::Kind::FileId128;
    identity.volume = information.volumeSerialNumber;
    std::memcpy(identity.id.data(), information.fileId, identity.id.size());
    return true;
}

bool ReadFileIndex64(HANDLE file, DirectoryIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file, &information)) return false;
    identity.kind = DirectoryIdentity::Kind::FileIndex64;
    identity.volume = information.dwVolumeSerialNumber;
    const uint64_t index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    // Kind and volume are already overwritten here, so the caller must not use the identity after
    // false.
    if (index == 0) return false;
    // The index fills only 8 of the 16 bytes; the others take part in the comparison and must not
    // keep old values.
    identity.id = {};
    std::memcpy(identity.id.data(), &index, sizeof index);
    return true;
}

bool ReadDirectoryIdentity(const std::string& path, DirectoryIdentity& identity) {
    // CreateFile opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    win::FileHandle directory(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!directory.IsValid()) return false;
    return ReadFileId128(directory.Get(), identity) || ReadFileIndex64(directory.Get(), identity);
}
