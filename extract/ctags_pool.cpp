#include "extract/ctags_pool.h"

#include <algorithm>
#include <cassert>

#include "extract/ctags_batch.h"
#include "win/phase_clock.h"

namespace {

// Starting a ctags costs as much as reading this many files.
const size_t kFilesWorthARun = 16;
// What one run may read: the tags of a run wait in memory until they are built into
// blocks, and a run over a directory of headers that are nothing but definitions
// (drivers/gpu/drm/amd/include/asic_reg: 380 MB) would otherwise make one child read
// hundreds of megabytes while the others are long done.
const uint64_t kRunSourceBytes = uint64_t(4) << 20;

// The number of files a run may take: `filesPerRun`, or fewer where that spreads a
// short list over every child; a run of a few files costs little more than one of one.
size_t FilesPerRun(size_t files, size_t filesPerRun, uint32_t jobs) {
    const size_t children = std::max<uint32_t>(jobs, 1);
    const size_t spread = (files + children - 1) / children;
    return std::max<size_t>(std::min(filesPerRun, std::max(spread, kFilesWorthARun)), 1);
}

}  // namespace

std::vector<CtagsRun> PlanCtagsRuns(const std::string& options, const CtagsFileList& files, size_t filesPerRun,
                                    uint32_t jobs) {
    const size_t count = files.Count();
    const size_t perRun = FilesPerRun(count, filesPerRun, jobs);
    const size_t fixed = CtagsCommandLine(options, {}).size();
    std::vector<CtagsRun> runs;
    CtagsRun run;
    size_t length = fixed;
    uint64_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t quoted = CtagsPathArgument(files.Path(i)).size() + 3;
        const uint64_t size = files.Size(i);
        if (i > run.first &&
            (i - run.first == perRun || length + quoted > kMaxRunCommandLine || bytes + size > kRunSourceBytes)) {
            run.end = i;
            runs.push_back(run);
            run.first = i;
            length = fixed;
            bytes = 0;
        }
        length += quoted;
        bytes += size;
    }
    if (run.first < count) runs.push_back(CtagsRun{run.first, count});
    return runs;
}

CtagsPool::CtagsPool(const CtagsSettings& settings, const CtagsFileList& files, const std::vector<CtagsRun>& runs,
                     RunSinks& sinks)
    : settings_(settings), files_(files), sinks_(sinks), runs_(runs.size()) {
    settings_.startLock = &startLock_;
    settings_.cancel = &cancel_;
    for (size_t i = 0; i < runs.size(); ++i) runs_[i].files = runs[i];
    limit_.store(runs_.size());
    if (!released_.IsValid() || !finished_.IsValid()) return;
    workers_.Start(std::min<size_t>(settings_.jobs, runs_.size()), WorkerMain, this);
}

CtagsPool::~CtagsPool() { Stop(0); }

CtagsOutcome CtagsPool::WaitFor(size_t run, DWORD timeoutMs) {
    win::WaitUntil(finished_, timeoutMs, [this, run] { return IsDone(run); });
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
    released_.Release(static_cast<LONG>(workers_.Count()));
    workers_.Join();
}

unsigned __stdcall CtagsPool::WorkerMain(void* pool) {
    static_cast<CtagsPool*>(pool)->Work();
    return 0;
}

void CtagsPool::Work() {
    while (released_.Take()) {
        const size_t run = next_.fetch_add(1);
        if (run >= limit_.load()) return;
        if (cancel_.load()) {
            runs_[run].outcome.store(CtagsOutcome::Cancelled);
        } else {
            Execute(run);
        }
        finished_.Wake();
    }
}

// No exception leaves a thread: a run that could not be handled fails the update. A
// run over several files is never NotRead: which files ctags did not read, the sink
// knows.
void CtagsPool::Execute(size_t run) {
    const win::PhaseTimer timer("run_busy", "longest_run");
    CtagsOutcome outcome = CtagsOutcome::Unreadable;
    try {
        const CtagsRun& files = runs_[run].files;
        std::vector<std::string> paths;
        paths.reserve(files.end - files.first);
        for (size_t file = files.first; file < files.end; ++file) paths.push_back(files_.Path(file));
        outcome = CaptureCtagsFiles(settings_, paths, files.first, sinks_.OfRun(run));
        assert(outcome != CtagsOutcome::NotRead && outcome != CtagsOutcome::Pending);
    } catch (...) {
    }
    runs_[run].outcome.store(outcome);
}
