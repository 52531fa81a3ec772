// Lists the files that match a set of patterns in many directories, with a few threads
// working ahead of a caller that takes the listings one at a time in directory order.
// Listing a directory mostly waits on the file system, and several listings overlap
// those waits; each listing is exactly what FindFirstFileA and FindNextFileA return.
//
// Patterns that each name one plain extension ("*.c", "*.h") are matched by the
// system as "the long or the short name ends with the extension, letter case aside":
// such a set is served by one listing of every name of a directory, taken apart by
// that rule, where Wine spends most of a listing's time on opening the directory
// anew for each pattern. That listing is wide, the names as the system holds them: a
// name of ASCII characters only is spelled alike in every code page and its letter
// case is folded alike, and a directory with any other name is listed pattern by
// pattern, the matching and the spelling of its names left to the system.
//
// Under a change watch, Wine watches a directory only when it is opened while its
// parent is watched: the listing then opens a directory only once its parent, where
// that is listed too, has been opened.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "win/parallel.h"
#include "win/sync.h"

// One name a pattern matched, with what the update compares.
struct ListedFile {
    std::string name;
    DWORD attributes = 0;
    DWORD sizeLow = 0;
    DWORD sizeHigh = 0;
    FILETIME writeTime = {};
};

ListedFile ToListedFile(const WIN32_FIND_DATAA& entry);

enum class OpeningOrder { Any, ParentsFirst };

// Threads besides the caller's that list directories: under Wine two already keep the
// listing busy, and more gain nothing.
const size_t kListingThreads = 2;

class DirectoryLister {
public:
    // Starts listing at once with `threads` threads besides the caller's. The directories
    // end with a backslash.
    DirectoryLister(std::vector<std::string> directories, const std::set<std::string>& patterns, size_t threads,
                    OpeningOrder order = OpeningOrder::Any);
    // Lists nothing further and waits for the listings under way.
    ~DirectoryLister();
    DirectoryLister(const DirectoryLister&) = delete;
    DirectoryLister& operator=(const DirectoryLister&) = delete;

    // The matches in directory `index`, pattern after pattern in the set's order (a file
    // that two patterns match comes twice). Waits until they are listed, and meanwhile
    // lists directories further on itself. The caller may empty the list. Throws
    // std::bad_alloc when the listing ran out of memory.
    std::vector<ListedFile>& Take(size_t index);
    // Once taken: whether the directory was there when it was listed.
    bool Found(size_t index) const { return slots_[index].found.load(); }

private:
    struct Slot {
        std::vector<ListedFile> files;
        std::atomic<bool> listed{false};
        std::atomic<bool> failed{false};
        std::atomic<bool> opened{false};  // its first listing call has returned
        std::atomic<bool> found{false};   // a listing call found the directory
        size_t parent = SIZE_MAX;          // the slot of its parent, where ParentsFirst waits for it
    };

    static unsigned __stdcall WorkerMain(void* lister);
    // Lists the next directory nobody has taken; false when none is left or when stopping.
    bool ListNext();
    void FindParents();
    void List(size_t index);
    void ListByPattern(size_t index, std::vector<ListedFile>& files);
    // False when a name needs the listing pattern by pattern.
    bool ListByExtension(size_t index, std::vector<ListedFile>& files);
    void AwaitParentOpened(size_t index) const;
    void MarkOpened(size_t index);

    const std::vector<std::string> directories_;
    const std::vector<std::string> patterns_;
    std::vector<std::string> extensions_;  // ".c" for "*.c": empty unless every pattern is one
    std::vector<Slot> slots_;
    win::WakeEvent listed_;  // some directory has been listed
    win::WakeEvent opened_;  // some directory has been opened
    std::atomic<size_t> next_{0};
    std::atomic<bool> stopping_{false};
    win::WorkerThreads workers_;
};
