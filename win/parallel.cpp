#include "win/parallel.h"

#include <windows.h>
#include <process.h>

#include <atomic>
#include <new>
#include <vector>

#include "win/handle.h"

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
    std::vector<win::KernelHandle> workers;
    // Room first: a push_back that throws after a thread has started would leave that
    // thread running on `rounds` after it is gone.
    workers.reserve(threads);
    for (size_t i = 0; i < threads && i + 1 < count; ++i) {
        win::KernelHandle worker(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Rounds::ThreadMain, &rounds, 0, nullptr)));
        if (worker.IsValid()) workers.push_back(std::move(worker));
    }
    rounds.Run();
    for (const win::KernelHandle& worker : workers) ::WaitForSingleObject(worker.Get(), INFINITE);
    if (rounds.failed.load()) throw std::bad_alloc();
}
