// A loop whose rounds run on several threads at once: for work that mostly waits on the
// file system, which many threads overlap well, under Wine too.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "win/handle.h"

namespace win {

// Calls body(i) once for every i below `count`, on the caller's thread and on up to
// `threads` more, and returns when every call has returned. When a call throws, the
// calls still to come are not made, and once all have ended the caller gets
// std::bad_alloc (an exception cannot cross threads whole).
void ParallelFor(size_t count, size_t threads, const std::function<void(size_t)>& body);

// Threads that run one procedure on one object and are waited for together. The
// object tells its threads to end before it joins them; it must outlive them.
class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads() { Join(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts up to `count` threads of procedure(param); fewer when the system refuses.
    void Start(size_t count, unsigned(__stdcall* procedure)(void*), void* param);
    // Waits until every thread has ended; then there are none.
    void Join();
    size_t Count() const { return threads_.size(); }

private:
    std::vector<KernelHandle> threads_;
};

}  // namespace win
