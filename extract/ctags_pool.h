// Runs ctags on a list of files with several children at once. The files are cut into
// runs of consecutive files, each one ctags process (one file a run gives the plain
// one-file runs). The caller lets the runs go one at a time, in list order, and takes
// their outcomes in the same order; each of a fixed number of worker threads takes the
// next run that was let go and hands its tags to that run's sink, on the worker's
// thread. The workers share one StartLock, so that no child inherits another one's
// standard handles.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "extract/capture.h"
#include "extract/ctags.h"
#include "extract/tag_data.h"
#include "win/parallel.h"
#include "win/sync.h"

// CreateProcess takes at most 32,767 characters; a run's command line stays well below.
const size_t kMaxRunCommandLine = 30000;

// The files a pool works on, in list order. Asked from several threads at once.
class CtagsFileList {
public:
    virtual ~CtagsFileList() = default;
    virtual size_t Count() const = 0;
    virtual std::string Path(size_t file) const = 0;
    // The file's size in bytes, as it was listed.
    virtual uint64_t Size(size_t file) const = 0;
};

// Where the tags of each run go: a sink of its own for every run, asked for on the
// worker that runs it. File i of the list is file i for every sink.
class RunSinks {
public:
    virtual ~RunSinks() = default;
    virtual TagSink& OfRun(size_t run) = 0;
};

// One run: files [first, end) of the list.
struct CtagsRun {
    size_t first = 0;
    size_t end = 0;
};

// Cuts the list into runs of consecutive files: at most `filesPerRun` files, fewer (but
// not very few) where that gives every one of `jobs` children a run, and no more source
// bytes than one child turns into tags quickly. A file too long or too large to share a
// run gets one of its own.
std::vector<CtagsRun> PlanCtagsRuns(const std::string& options, const CtagsFileList& files, size_t filesPerRun,
                                    uint32_t jobs);

// A run's outcome is Pending until a worker has ended it; then Tags (the run's sink has
// every file of the run, finished, and knows which of them ctags did not read),
// NotStarted (nothing is shown), Cancelled (Cancel ended it or it was never started),
// or Unreadable (the worker ran out of memory, or could not read ctags's output back).
class CtagsPool {
public:
    // Starts min(settings.jobs, number of runs) workers for the runs of PlanCtagsRuns.
    // Nothing runs until Release. The list and the sinks must outlive the pool.
    CtagsPool(const CtagsSettings& settings, const CtagsFileList& files, const std::vector<CtagsRun>& runs,
              RunSinks& sinks);
    // Stop(0) unless Stop has run.
    ~CtagsPool();
    CtagsPool(const CtagsPool&) = delete;
    CtagsPool& operator=(const CtagsPool&) = delete;

    // False when not one worker could be started: the caller must do the work itself.
    bool IsRunning() const { return workers_.Count() > 0; }
    size_t RunCount() const { return runs_.size(); }
    // The first file of run `run`; run RunCount() starts after the last file.
    size_t FirstFile(size_t run) const { return run < runs_.size() ? runs_[run].files.first : files_.Count(); }
    // Lets the next run go.
    void Release() { released_.Release(); }
    bool IsDone(size_t run) const { return Peek(run) != CtagsOutcome::Pending; }
    // Waits until run `run`, which must have been let go, has its outcome.
    CtagsOutcome Wait(size_t run) { return WaitFor(run, INFINITE); }
    // The same for at most `timeoutMs`; Pending when the run is not done by then.
    CtagsOutcome WaitFor(size_t run, DWORD timeoutMs);
    // Ends the runs under way at once and starts no other; their outcome is Cancelled.
    void Cancel() { cancel_.store(true); }
    // Starts no run from `limit` on and waits for every run under way. Runs before
    // `limit` that were let go are all done when it returns.
    void Stop(size_t limit);

private:
    struct Run {
        CtagsRun files;
        std::atomic<CtagsOutcome> outcome{CtagsOutcome::Pending};
    };

    static unsigned __stdcall WorkerMain(void* pool);
    void Work();
    void Execute(size_t run);
    CtagsOutcome Peek(size_t run) const { return runs_[run].outcome.load(); }

    CtagsSettings settings_;  // with this pool's start lock and cancel flag
    const CtagsFileList& files_;
    RunSinks& sinks_;
    std::vector<Run> runs_;
    StartLock startLock_;
    std::atomic<bool> cancel_{false};
    win::Semaphore released_;  // one count per run let go, and one per worker at the stop
    win::WakeEvent finished_;  // some run has its outcome
    std::atomic<size_t> next_{0};  // the next run a worker takes
    std::atomic<size_t> limit_;    // runs from here on are not started
    bool stopped_ = false;
    win::WorkerThreads workers_;
};
