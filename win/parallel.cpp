#include "win/parallel.h"

#include <windows.h>
#include <process.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "win/handle.h"

namespace win {

namespace {

// The rounds, taken one at a time by whichever thread is free.
struct Rounds {
    size_t count;
    const std::function<void(size_t)>& body;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};

    void Run() {
        try {
            for (size_t i = next.fetch_add(1); i < count && !failed.load(); i = next.fetch_add(1)) body(i);
        } catch (...) {
            failed.store(true);
        }
    }
    static unsigned __stdcall ThreadMain(void* rounds) {
        static_cast<Rounds*>(rounds)->Run();
        return 0;
    }
};

}  // namespace

void ParallelFor(size_t count, size_t threads, const std::function<void(size_t)>& body) {
    Rounds rounds{count, body};
    WorkerThreads workers;
    workers.Start(count == 0 ? 0 : std::min(threads, count - 1), Rounds::ThreadMain, &rounds);
    rounds.Run();
    workers.Join();
    if (rounds.failed.load()) throw std::bad_alloc();
}

void WorkerThreads::Start(size_t count, unsigned(__stdcall* procedure)(void*), void* param) {
    // Room first: a push_back that throws after a thread has started would leave that
    // thread running with nobody to wait for it.
    threads_.reserve(threads_.size() + count);
    for (size_t i = 0; i < count; ++i) {
        KernelHandle thread(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, procedure, param, 0, nullptr)));
        if (thread.IsValid()) threads_.push_back(std::move(thread));
    }
}

void WorkerThreads::Join() {
    for (const KernelHandle& thread : threads_) ::WaitForSingleObject(thread.Get(), INFINITE);
    threads_.clear();
}

}  // namespace win
