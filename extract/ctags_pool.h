// Runs ctags on a list of files with several children at once. The caller lets the
// files go one at a time, in list order, and takes their outcomes in the same order;
// each of a fixed number of worker threads takes the next file that was let go and runs
// one child for it. The workers share one StartLock, so that no child inherits another
// one's pipe.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "extract/capture.h"
#include "extract/tag_data.h"
#include "win/handle.h"

class CtagsPool {
public:
    enum class Outcome : int {
        Pending,     // let go and not finished, or never taken
        Tags,        // ctags ran; Tags() holds what it reported
        NotStarted,  // ctags could not be started; nothing is shown
        Failed,      // the worker ran out of memory or the like
    };

    // Starts min(jobs, number of paths) workers. Nothing runs until Release.
    CtagsPool(const std::string& options, std::vector<std::string> paths, uint32_t jobs);
    // Stop(0) unless Stop has run.
    ~CtagsPool();
    CtagsPool(const CtagsPool&) = delete;
    CtagsPool& operator=(const CtagsPool&) = delete;

    // False when not one worker could be started: the caller must do the work itself.
    bool IsRunning() const { return !workers_.empty(); }
    // Lets the next file of the list go.
    void Release();
    bool IsDone(size_t index) const { return Peek(index) != Outcome::Pending; }
    // Waits until file `index`, which must have been let go, has its outcome.
    Outcome Wait(size_t index);
    // The tags of a file whose outcome is Tags; the caller may empty the list.
    TagList& Tags(size_t index) { return slots_[index].tags; }
    // Starts no child for a file from `limit` on and waits for every child that runs.
    // Files before `limit` that were let go are all done when it returns.
    void Stop(size_t limit);

private:
    struct Slot {
        TagList tags;
        std::atomic<Outcome> outcome{Outcome::Pending};
    };

    static unsigned __stdcall WorkerMain(void* pool);
    void Work();
    void Run(size_t index);
    Outcome Peek(size_t index) const { return slots_[index].outcome.load(); }

    const std::string options_;
    const std::vector<std::string> paths_;
    std::vector<Slot> slots_;
    StartLock startLock_;
    win::KernelHandle released_;  // semaphore: one count per file let go, and one per worker at the stop
    win::KernelHandle finished_;  // auto-reset event: some file has its outcome
    std::atomic<size_t> next_{0};  // the next file a worker takes
    std::atomic<size_t> limit_;    // files from here on are not run
    bool stopped_ = false;
    std::vector<win::KernelHandle> workers_;
};
