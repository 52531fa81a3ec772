#include "extract/ctags_pool.h"

#include <process.h>

#include <algorithm>
#include <climits>

#include "extract/ctags.h"

CtagsPool::CtagsPool(const std::string& options, std::vector<std::string> paths, uint32_t jobs)
    : options_(options), paths_(std::move(paths)), slots_(paths_.size()), limit_(paths_.size()) {
    released_.Reset(::CreateSemaphoreA(nullptr, 0, LONG_MAX, nullptr));
    finished_.Reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!released_.IsValid() || !finished_.IsValid()) return;
    const size_t count = std::min<size_t>(jobs, paths_.size());
    for (size_t i = 0; i < count; ++i) {
        win::KernelHandle worker(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WorkerMain, this, 0, nullptr)));
        if (worker.IsValid()) workers_.push_back(std::move(worker));
    }
}

CtagsPool::~CtagsPool() { Stop(0); }

void CtagsPool::Release() { ::ReleaseSemaphore(released_.Get(), 1, nullptr); }

CtagsPool::Outcome CtagsPool::Wait(size_t index) {
    // The event may stand for an earlier file: look again after every wake.
    while (Peek(index) == Outcome::Pending) ::WaitForSingleObject(finished_.Get(), INFINITE);
    return Peek(index);
}

// Every count of the semaphore makes a worker take one index, in ascending order. The
// counts added here outnumber what is left below the limit by one per worker, so each
// worker at last takes an index at or past the limit and ends.
void CtagsPool::Stop(size_t limit) {
    if (stopped_) return;
    stopped_ = true;
    limit_.store(std::min(limit, limit_.load()));
    if (workers_.empty()) return;
    ::ReleaseSemaphore(released_.Get(), static_cast<LONG>(workers_.size()), nullptr);
    for (win::KernelHandle& worker : workers_) ::WaitForSingleObject(worker.Get(), INFINITE);
    workers_.clear();
}

unsigned __stdcall CtagsPool::WorkerMain(void* pool) {
    static_cast<CtagsPool*>(pool)->Work();
    return 0;
}

void CtagsPool::Work() {
    while (::WaitForSingleObject(released_.Get(), INFINITE) == WAIT_OBJECT_0) {
        const size_t index = next_.fetch_add(1);
        if (index >= limit_.load()) return;
        Run(index);
        ::SetEvent(finished_.Get());
    }
}

// No exception leaves a thread: a file that could not be handled fails the update.
void CtagsPool::Run(size_t index) {
    Outcome outcome = Outcome::Failed;
    try {
        outcome = CaptureCtags(options_, paths_[index], slots_[index].tags, &startLock_) ? Outcome::Tags
                                                                                        : Outcome::NotStarted;
    } catch (...) {
    }
    slots_[index].outcome.store(outcome);
}
