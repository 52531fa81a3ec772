// Watches one directory tree, a project's root, for what changes in it between the calls
// of one process, without a thread of its own: the system collects the changes into a
// buffer while a read is outstanding on the root, and each call drains what has arrived
// without waiting. The read is bound to a completion port, so that it outlives the
// worker thread that issued it.
//
// What a drain cannot vouch for, it says: a buffer that overflowed, any error, a root
// that is gone or has been replaced (renamed away, another directory renamed in: no
// record of the watch itself says so), a drive that is not fixed or refuses the watch.
// Its caller then lists everything under the root.
//
// Wine watches a subdirectory only once it has been opened while its parent was
// watched: a listing that opens parents before children keeps the whole tree in view.
// Under Wine, changes inside a renamed directory come with its old name, and nothing
// inside a directory moved in is reported until it has been opened; see SystemIsWine.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win/handle.h"

// The buffer the system fills between two drains. Network shares take no more than
// 64 KiB; a larger one loses records silently under Wine, where this size reports an
// overflow.
const DWORD kWatchBufferSize = 64 * 1024;
// The least a watch may be given (for tests of the overflow).
const DWORD kMinWatchBufferSize = 1024;

// One entry the watch saw change.
struct WatchedChange {
    enum class Action { Added, Removed, Modified, RenamedFrom, RenamedTo };
    Action action;
    // Canonical as a path is (the root's spelling, then lower case), without a backslash
    // at the end: a file, or a directory whose own entry changed.
    std::string path;
};

// What a drain found.
struct WatchedChanges {
    // False when the changes cannot be trusted to be all there were since the last drain.
    bool complete = true;
    std::vector<WatchedChange> changes;
};

class ChangeWatcher {
public:
    // Starts watching `root` (canonical, ending with a backslash), with the buffer size
    // given, between kMinWatchBufferSize and kWatchBufferSize. IsWatching() tells whether
    // the system took the watch.
    explicit ChangeWatcher(const std::string& root, DWORD bufferSize = kWatchBufferSize);
    // Cancels the read, waits until the system has let go of the buffer, closes.
    ~ChangeWatcher();
    ChangeWatcher(const ChangeWatcher&) = delete;
    ChangeWatcher& operator=(const ChangeWatcher&) = delete;

    bool IsWatching() const { return directory_.IsValid(); }
    const std::string& Root() const { return root_; }

    // What changed since the watch began or the last drain, without waiting. A drain is
    // incomplete while the root's name names nothing (the watch goes on where the
    // directory went), and once more when it names the same directory again; when it
    // names another one, the watch starts again on that one. A watcher that is not
    // watching tries to start, and its drain is incomplete.
    WatchedChanges Drain();

    // At the end of the process: the system takes the handles back itself, and no wait
    // may be made. The object then holds nothing.
    void Abandon();

private:
    struct Identity {
        DWORD volume = 0;
        DWORD indexHigh = 0;
        DWORD indexLow = 0;
        bool operator==(const Identity& other) const {
            return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
        }
    };

    enum class RootNow { Same, Gone, Other };

    void Start();
    void Stop();
    bool Arm();
    // Takes the records of one completed read; false when the read failed or overflowed.
    bool TakeRecords(DWORD bytes, std::vector<WatchedChange>& changes) const;
    RootNow LookUpRoot() const;
    // Whether the drain can vouch for the root, which it has looked up by name.
    bool RootHolds();

    const std::string root_;
    const DWORD bufferSize_;
    std::vector<DWORD> buffer_;  // DWORD-aligned, as the records must be
    OVERLAPPED overlapped_ = {};
    win::FileHandle directory_;
    win::KernelHandle port_;
    bool reading_ = false;  // a read is outstanding
    bool rootAway_ = false;  // the root's name named nothing at a drain since the last complete one
    Identity identity_;
};

// Whether this process runs under Wine (ntdll exports wine_get_version): its watches
// have blind spots that Windows' have not.
bool SystemIsWine();
