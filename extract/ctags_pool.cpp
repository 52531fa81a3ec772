#include "extract/ctags_pool.h"


#include <algorithm>
#include <climits>

#include "extract/ctags.h"

namespace {

// Starting a ctags costs as much as reading this many files.
const size_t kFilesWorthARun = 16;

// Consecutive files, at most `filesPerRun` of them, whose command line stays short
// enough. A file too long to share a run gets one of its own.
std::vector<std::pair<size_t, size_t>> PlanRuns(const std::string& options, const std::vector<std::string>& paths,
                                                size_t filesPerRun) {
    const size_t fixed = CtagsCommandLine(options, {}).size();
    std::vector<std::pair<size_t, size_t>> runs;
    size_t first = 0;
    size_t length = fixed;
    for (size_t i = 0; i < paths.size(); ++i) {
        const size_t quoted = paths[i].size() + 3;
        if (i > first && (i - first == filesPerRun || length + quoted > kMaxRunCommandLine)) {
            runs.emplace_back(first, i);
            first = i;
            length = fixed;
        }
        length += quoted;
    }
    if (first < paths.size()) runs.emplace_back(first, paths.size());
    return runs;
}

}  // namespace

CtagsPool::CtagsPool(const CtagsRunSettings& settings, std::vector<std::string> paths, size_t filesPerRun,
                     uint32_t jobs, TagSink& sink)
    : settings_(settings), paths_(std::move(paths)), sink_(sink) {
    settings_.startLock = &startLock_;
    settings_.cancel = &cancel_;
    // A short list is spread over all the children rather than left to a few long runs,
    // but a run of a few files costs little more than a run of one.
    const size_t spread = (paths_.size() + std::max<uint32_t>(jobs, 1) - 1) / std::max<uint32_t>(jobs, 1);
    const size_t perRun = std::min(filesPerRun, std::max(spread, kFilesWorthARun));
    const auto plan = PlanRuns(settings_.options, paths_, std::max<size_t>(perRun, 1));
    runs_ = std::vector<Run>(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        runs_[i].first = plan[i].first;
        runs_[i].end = plan[i].second;
    }
    limit_.store(runs_.size());
    released_.Reset(::CreateSemaphoreA(nullptr, 0, LONG_MAX, nullptr));
    finished_.Reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!released_.IsValid() || !finished_.IsValid()) return;
    const size_t count = std::min<size_t>(jobs, runs_.size());
    workers_.Start(count, WorkerMain, this);
}

CtagsPool::~CtagsPool() { Stop(0); }

void CtagsPool::Release() { ::ReleaseSemaphore(released_.Get(), 1, nullptr); }

CtagsPool::Outcome CtagsPool::Wait(size_t run) { return WaitFor(run, INFINITE); }

CtagsPool::Outcome CtagsPool::WaitFor(size_t run, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    // The event may stand for another run: look again after every wake.
    while (Peek(run) == Outcome::Pending) {
        DWORD wait = INFINITE;
        if (timeoutMs != INFINITE) {
            const DWORD waited = ::GetTickCount() - start;
            if (waited >= timeoutMs) break;
            wait = timeoutMs - waited;
        }
        ::WaitForSingleObject(finished_.Get(), wait);
    }
    return Peek(run);
}

// Every count of the semaphore makes a worker take one run, in ascending order. The
// counts added here outnumber what is left below the limit by one per worker, so each
// worker at last takes a run at or past the limit and ends.
void CtagsPool::Stop(size_t limit) {
    if (stopped_) return;
    stopped_ = true;
    limit_.store(std::min(limit, limit_.load()));
    if (workers_.Count() == 0) return;
    ::ReleaseSemaphore(released_.Get(), static_cast<LONG>(workers_.Count()), nullptr);
    workers_.Join();
}

unsigned __stdcall CtagsPool::WorkerMain(void* pool) {
    static_cast<CtagsPool*>(pool)->Work();
    return 0;
}

void CtagsPool::Work() {
    while (::WaitForSingleObject(released_.Get(), INFINITE) == WAIT_OBJECT_0) {
        const size_t run = next_.fetch_add(1);
        if (run >= limit_.load()) return;
        if (cancel_.load()) {
            runs_[run].outcome.store(Outcome::Cancelled);
        } else {
            Execute(run);
        }
        ::SetEvent(finished_.Get());
    }
}

// No exception leaves a thread: a run that could not be handled fails the update.
void CtagsPool::Execute(size_t run) {
    Outcome outcome = Outcome::Failed;
    try {
        const Run& files = runs_[run];
        const std::vector<std::string> paths(paths_.begin() + files.first, paths_.begin() + files.end);
        switch (CaptureCtagsFiles(settings_, paths, files.first, sink_)) {
            case CtagsOutcome::Tags:
                outcome = Outcome::Finished;
                break;
            case CtagsOutcome::NotStarted:
                outcome = Outcome::NotStarted;
                break;
            case CtagsOutcome::Cancelled:
                outcome = Outcome::Cancelled;
                break;
            case CtagsOutcome::Unreadable:
                break;
        }
    } catch (...) {
    }
    runs_[run].outcome.store(outcome);
}
