#include "tagdb/directory_lister.h"


#include <algorithm>
#include <new>

#include "win/file.h"

ListedFile ToListedFile(const WIN32_FIND_DATAA& entry) {
    ListedFile file;
    file.name = entry.cFileName;
    file.attributes = entry.dwFileAttributes;
    file.sizeLow = entry.nFileSizeLow;
    file.sizeHigh = entry.nFileSizeHigh;
    file.writeTime = entry.ftLastWriteTime;
    return file;
}

DirectoryLister::DirectoryLister(std::vector<std::string> directories, const std::set<std::string>& patterns,
                                 size_t threads)
    : directories_(std::move(directories)), patterns_(patterns.begin(), patterns.end()), slots_(directories_.size()) {
    // Without the event nobody could wait for a worker: the caller then lists alone.
    if (!listed_.IsValid()) return;
    workers_.Start(directories_.empty() ? 0 : std::min(threads, directories_.size() - 1), WorkerMain, this);
}

DirectoryLister::~DirectoryLister() {
    stopping_.store(true);
    workers_.Join();
}

std::vector<ListedFile>& DirectoryLister::Take(size_t index) {
    Slot& slot = slots_[index];
    // Lists directories further on while there are any; then a wake may stand for
    // another directory.
    while (!slot.listed.load() && ListNext()) {
    }
    win::WaitUntil(listed_, INFINITE, [&slot] { return slot.listed.load(); });
    if (slot.failed.load()) throw std::bad_alloc();
    return slot.files;
}

unsigned __stdcall DirectoryLister::WorkerMain(void* lister) {
    auto* self = static_cast<DirectoryLister*>(lister);
    while (self->ListNext()) {
    }
    return 0;
}

bool DirectoryLister::ListNext() {
    if (stopping_.load()) return false;
    const size_t index = next_.fetch_add(1);
    if (index >= directories_.size()) return false;
    List(index);
    return true;
}

// No exception leaves a thread, and the caller must never wait for ever: a listing that
// ran out of memory is marked, and Take fails for it as a listing of its own would.
void DirectoryLister::List(size_t index) {
    Slot& slot = slots_[index];
    try {
        for (const std::string& pattern : patterns_) {
            WIN32_FIND_DATAA entry;
            win::FindHandle find(win::FindFirstEntry(directories_[index] + pattern, entry));
            if (!find.IsValid()) continue;
            do {
                slot.files.push_back(ToListedFile(entry));
            } while (::FindNextFileA(find.Get(), &entry));
        }
    } catch (...) {
        slot.failed.store(true);
    }
    slot.listed.store(true);
    if (listed_.IsValid()) listed_.Wake();
}
