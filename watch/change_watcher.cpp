#include "watch/change_watcher.h"

#include <algorithm>
#include <cstddef>

#include "paths/path.h"

namespace {

// A change of write time alone is reported under Wine only with the attributes.
const DWORD kWatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;
const ULONG_PTR kCompletionKey = 1;
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const size_t kDriveRootLength = 3;  // "c:\"

// Only a fixed drive is watched: a network share or a removable disk may refuse the
// watch, cut its buffer or go away under it.
bool IsOnFixedDrive(const std::string& root) {
    if (!IsPlainDrivePath(root)) return false;
    return ::GetDriveTypeA(root.substr(0, kDriveRootLength).c_str()) == DRIVE_FIXED;
}

HANDLE OpenDirectory(const std::string& path, DWORD access, DWORD flags) {
    return ::CreateFileW(Wide(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

WatchedChange::Action ActionOf(DWORD action) {
    switch (action) {
        case FILE_ACTION_ADDED:
            return WatchedChange::Action::Added;
        case FILE_ACTION_REMOVED:
            return WatchedChange::Action::Removed;
        case FILE_ACTION_RENAMED_OLD_NAME:
            return WatchedChange::Action::RenamedFrom;
        case FILE_ACTION_RENAMED_NEW_NAME:
            return WatchedChange::Action::RenamedTo;
        default:
            return WatchedChange::Action::Modified;
    }
}

}  // namespace

bool SystemIsWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ChangeWatcher::ChangeWatcher(const std::string& root, DWORD bufferSize)
    : root_(root), bufferSize_(std::min(std::max(bufferSize, kMinWatchBufferSize), kWatchBufferSize)) {
    Start();
}

ChangeWatcher::~ChangeWatcher() { Stop(); }

void ChangeWatcher::Start() {
    if (!IsOnFixedDrive(root_)) return;
    directory_.Reset(OpenDirectory(root_, FILE_LIST_DIRECTORY, FILE_FLAG_OVERLAPPED));
    BY_HANDLE_FILE_INFORMATION information;
    if (!directory_.IsValid() || !::GetFileInformationByHandle(directory_.Get(), &information)) {
        Stop();
        return;
    }
    identity_ = Identity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    port_.Reset(::CreateIoCompletionPort(directory_.Get(), nullptr, kCompletionKey, 1));
    buffer_.assign(bufferSize_ / sizeof(DWORD), 0);
    if (!port_.IsValid() || !Arm()) Stop();
}

// The read is cancelled and its end awaited before the buffer and the handles go: the
// system writes into the buffer until then.
void ChangeWatcher::Stop() {
    if (reading_) {
        ::CancelIoEx(directory_.Get(), &overlapped_);
        DWORD bytes = 0;
        ::GetOverlappedResult(directory_.Get(), &overlapped_, &bytes, TRUE);
        reading_ = false;
    }
    directory_.Close();
    port_.Close();
    buffer_.clear();
}

void ChangeWatcher::Abandon() {
    // The handles are the system's to close now: leave them be.
    directory_.Release();
    port_.Release();
    reading_ = false;
}

bool ChangeWatcher::Arm() {
    overlapped_ = OVERLAPPED{};
    reading_ = ::ReadDirectoryChangesW(directory_.Get(), buffer_.data(), static_cast<DWORD>(buffer_.size() * sizeof(DWORD)),
                                       TRUE, kWatchFilter, nullptr, &overlapped_, nullptr) != FALSE;
    return reading_;
}

bool ChangeWatcher::TakeRecords(DWORD bytes, std::vector<WatchedChange>& changes) const {
    // An overflow ends the read with nothing in the buffer.
    if (bytes == 0 || bytes > buffer_.size() * sizeof(DWORD)) return false;
    const char* const start = reinterpret_cast<const char*>(buffer_.data());
    for (size_t offset = 0;;) {
        if (offset + sizeof(FILE_NOTIFY_INFORMATION) > bytes) return false;
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(start + offset);
        const size_t nameBytes = record->FileNameLength;
        if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) + nameBytes > bytes) return false;
        const std::wstring name(record->FileName, nameBytes / sizeof(wchar_t));
        std::string path = root_ + Narrow(name.c_str());
        LowerCase(path);
        changes.push_back(WatchedChange{ActionOf(record->Action), std::move(path)});
        if (record->NextEntryOffset == 0) return true;
        offset += record->NextEntryOffset;
    }
}

ChangeWatcher::RootNow ChangeWatcher::LookUpRoot() const {
    const win::FileHandle root(OpenDirectory(root_, FILE_READ_ATTRIBUTES, 0));
    BY_HANDLE_FILE_INFORMATION information;
    if (!root.IsValid() || !::GetFileInformationByHandle(root.Get(), &information)) return RootNow::Gone;
    const Identity now{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return now == identity_ ? RootNow::Same : RootNow::Other;
}

// A root renamed away keeps its watch: Wine watches the directories below a root that is
// watched anew only in part while other watches of the system live on. What happened
// under its name meanwhile, no record says.
bool ChangeWatcher::RootHolds() {
    switch (LookUpRoot()) {
        case RootNow::Same:
            if (!rootAway_) return true;
            rootAway_ = false;
            return false;
        case RootNow::Gone:
            rootAway_ = true;
            return false;
        case RootNow::Other:
            break;
    }
    rootAway_ = false;
    Stop();
    Start();
    return false;
}

WatchedChanges ChangeWatcher::Drain() {
    WatchedChanges found;
    if (!IsWatching()) {
        Start();
        found.complete = false;
        return found;
    }
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* completed = nullptr;
        const BOOL ok = ::GetQueuedCompletionStatus(port_.Get(), &bytes, &key, &completed, 0);
        if (!ok && completed == nullptr) break;  // nothing more has arrived
        reading_ = false;
        if (!ok || !TakeRecords(bytes, found.changes)) found.complete = false;
        if (!Arm()) {
            // The next drain starts the watch anew.
            Stop();
            found.complete = false;
            return found;
        }
    }
    if (!RootHolds()) found.complete = false;
    return found;
}
