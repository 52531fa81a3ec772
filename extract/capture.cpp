#include "extract/capture.h"

#include <windows.h>

#include <optional>

#include "win/handle.h"

namespace {

// How often a running child is checked for a cancel, for its time and for the size of
// its output: a cancel ends it well within half a second.
const DWORD kWatchIntervalMs = 100;
// What an ended child's exit code says: that it was ended from outside.
const UINT kEndedExitCode = 1;
// A child cannot tell its parent that a write failed, and a program may well go on and
// exit normally when its standard output refuses its lines. A write that found the
// disk full leaves less room than it asked for, at most a few clusters: with less room
// than this left on the output file's disk after the run, the output is not trusted.
// A full disk must fail the search, not store files without their tags.
const uint64_t kOutputRoom = uint64_t(64) << 10;

#ifndef PROC_THREAD_ATTRIBUTE_JOB_LIST
#define PROC_THREAD_ATTRIBUTE_JOB_LIST ProcThreadAttributeValue(13, FALSE, TRUE, FALSE)
#endif

// What a child is created with, for STARTUPINFOEX: the list of the handles it may
// inherit, and the job it runs in from its first instant. Put into its job only after
// it was created, a child whose parent is ended in between (the editor killed while
// it starts ctags) would stay, suspended, for ever, holding its output file. Systems
// before Windows 10 know no job list: there the child joins the job after its start.
class ChildAttributes {
public:
    // Without `job` (null), the list holds the handles only.
    ChildAttributes(HANDLE input, HANDLE output, HANDLE job) : handles_{input, output}, job_(job) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 2, 0, &size);
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (size == 0 || !::InitializeProcThreadAttributeList(list, 2, 0, &size)) return;
        initialised_ = true;
        const bool handles = ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_,
                                                         sizeof handles_, nullptr, nullptr) != FALSE;
        createsInJob_ = job_ != nullptr && ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_,
                                                                       sizeof job_, nullptr, nullptr) != FALSE;
        if (handles || createsInJob_) list_ = list;
    }
    ~ChildAttributes() {
        if (initialised_) ::DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()));
    }
    ChildAttributes(const ChildAttributes&) = delete;
    ChildAttributes& operator=(const ChildAttributes&) = delete;

    // Null when the list could not be made: the child then inherits every inheritable
    // handle, as without a list.
    LPPROC_THREAD_ATTRIBUTE_LIST List() const { return list_; }
    bool CreatesInJob() const { return createsInJob_; }

private:
    HANDLE handles_[2];
    HANDLE job_;
    std::vector<char> buffer_;
    bool initialised_ = false;
    bool createsInJob_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A job that ends its processes when its last handle is closed.
bool CreateEndingJob(win::KernelHandle& job) {
    job.Reset(::CreateJobObjectA(nullptr, nullptr));
    if (!job.IsValid()) return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    return ::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) != FALSE;
}

// What the parent keeps of a started child.
struct Child {
    win::KernelHandle job;
    win::KernelHandle process;
    bool inJob = false;  // false where the system refused the job: then only the child itself is ended
};

// The child's ends of its standard handles: the read end of an empty pipe whose write
// end is already closed, and an inheritable duplicate of the output file's handle. The
// parent's copies close as soon as the child has started.
struct ChildEnds {
    win::KernelHandle input;
    win::KernelHandle output;
};

bool MakeChildEnds(HANDLE outputFile, ChildEnds& ends) {
    win::KernelHandle inWrite;
    if (!::CreatePipe(ends.input.Receive(), inWrite.Receive(), nullptr, 0)) {
        ReportDiagnostic("Stdin pipe creation failed\n");
        return false;
    }
    const HANDLE self = ::GetCurrentProcess();
    if (!::SetHandleInformation(ends.input.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
        !::DuplicateHandle(self, outputFile, self, ends.output.Receive(), 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        ReportDiagnostic("DuplicateHandle failed");
        return false;
    }
    return true;
}

// A child with no console at all: it writes to the handles it is given, and a console
// of its own would cost a console host process for every child (under Wine, 300 starts
// of ctags, fifteen at a time, took 8 to 10 s with CREATE_NO_WINDOW and 2.3 to 4.5 s
// with DETACHED_PROCESS).
bool CreateSuspended(char* commandLine, const CaptureSettings& settings, const ChildEnds& ends,
                     const ChildAttributes& attributes, PROCESS_INFORMATION& process) {
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = ends.input.Get();
    startup.StartupInfo.hStdOutput = ends.output.Get();
    startup.StartupInfo.hStdError = ends.output.Get();
    startup.lpAttributeList = attributes.List();
    DWORD flags = DETACHED_PROCESS | CREATE_SUSPENDED;
    if (startup.lpAttributeList != nullptr) {
        startup.StartupInfo.cb = sizeof startup;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    return ::CreateProcessA(settings.applicationName, commandLine, nullptr, nullptr, TRUE, flags, nullptr,
                            settings.currentDirectory, &startup.StartupInfo, &process) != FALSE;
}

// Creates the child suspended, inside the job where the system can; `inJob` tells
// whether it is in the job then.
bool CreateInJob(char* commandLine, const CaptureSettings& settings, const ChildEnds& ends, HANDLE job,
                 PROCESS_INFORMATION& process, bool& inJob) {
    {
        const ChildAttributes attributes(ends.input.Get(), ends.output.Get(), job);
        inJob = attributes.CreatesInJob() && CreateSuspended(commandLine, settings, ends, attributes, process);
        if (inJob) return true;
    }
    // No job list, or a system that runs the caller in a job of its own and refuses
    // the child a second one.
    const ChildAttributes attributes(ends.input.Get(), ends.output.Get(), nullptr);
    if (!CreateSuspended(commandLine, settings, ends, attributes, process)) return false;
    inJob = ::AssignProcessToJobObject(job, process.hProcess) != FALSE;
    return true;
}

// The set-up: when it returns true, the child runs (in its job, where the system
// allows one) and the parent holds nothing of its standard handles but the output file.
bool StartChild(char* commandLine, const CaptureSettings& settings, HANDLE outputFile, Child& child) {
    ChildEnds ends;
    if (!MakeChildEnds(outputFile, ends)) return false;
    if (!CreateEndingJob(child.job)) {
        ReportDiagnostic("Job creation failed");
        return false;
    }
    PROCESS_INFORMATION process = {};
    if (!CreateInJob(commandLine, settings, ends, child.job.Get(), process, child.inJob)) {
        ReportDiagnostic("Create process failed");
        return false;
    }
    child.process.Reset(process.hProcess);
    win::KernelHandle thread(process.hThread);
    ::ResumeThread(thread.Get());
    return true;
}

// Ends the child when the run is cancelled, outlives its time or writes too much. A
// timer of the system's thread pool looks every kWatchIntervalMs, at the output file's
// size too; the waiter looks at the size once more when the child has ended. The
// first reason to end the child is the one that counts.
class Watchdog {
public:
    Watchdog(const Child& child, const win::TemporaryFile& output, const CaptureSettings& settings)
        : child_(child),
          output_(output),
          limitMs_(settings.timeLimitMs),
          outputLimit_(settings.outputLimit),
          cancel_(settings.cancel),
          start_(::GetTickCount()) {
        if (limitMs_ == INFINITE && outputLimit_ == SIZE_MAX && cancel_ == nullptr) return;
        if (!::CreateTimerQueueTimer(&timer_, nullptr, Tick, this, kWatchIntervalMs, kWatchIntervalMs,
                                     WT_EXECUTEDEFAULT)) {
            timer_ = nullptr;
        }
    }
    // Waits for a check under way, so that none runs after the child's handles are gone.
    ~Watchdog() {
        if (timer_ != nullptr) ::DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void End(CaptureEnd why) {
        int expected = static_cast<int>(CaptureEnd::Finished);
        if (!reason_.compare_exchange_strong(expected, static_cast<int>(why))) return;
        if (child_.inJob) ::TerminateJobObject(child_.job.Get(), kEndedExitCode);
        ::TerminateProcess(child_.process.Get(), kEndedExitCode);
    }
    void CheckOutput() {
        if (outputLimit_ != SIZE_MAX && output_.Size() > outputLimit_) End(CaptureEnd::TooMuchOutput);
    }
    CaptureEnd Reason() const { return static_cast<CaptureEnd>(reason_.load()); }

private:
    static void CALLBACK Tick(void* self, BOOLEAN) { static_cast<Watchdog*>(self)->Check(); }
    void Check() {
        if (cancel_ != nullptr && cancel_->load()) End(CaptureEnd::Cancelled);
        if (limitMs_ != INFINITE && ::GetTickCount() - start_ >= limitMs_) End(CaptureEnd::TimedOut);
        CheckOutput();
    }

    const Child& child_;
    const win::TemporaryFile& output_;
    const DWORD limitMs_;
    const size_t outputLimit_;
    const std::atomic<bool>* const cancel_;
    const DWORD start_;
    HANDLE timer_ = nullptr;
    std::atomic<int> reason_{static_cast<int>(CaptureEnd::Finished)};
};

// Waits until the child has ended by itself or been ended. The output is complete then:
// whatever the child started is ended with the job, when the capture is over.
CaptureEnd WaitForEnd(const Child& child, const win::TemporaryFile& output, const CaptureSettings& settings,
                      DWORD* exitCode) {
    Watchdog watchdog(child, output, settings);
    ::WaitForSingleObject(child.process.Get(), INFINITE);
    watchdog.CheckOutput();  // what was written since the last look
    if (watchdog.Reason() != CaptureEnd::Finished) return watchdog.Reason();
    if (output.RoomLeft() < kOutputRoom) return CaptureEnd::OutputLost;
    if (exitCode != nullptr && !::GetExitCodeProcess(child.process.Get(), exitCode)) *exitCode = STILL_ACTIVE;
    return CaptureEnd::Finished;
}

// Appends the whole file to `output`; false, with `output` as it was, when a read fails.
bool AppendFile(win::TemporaryFile& file, std::vector<char>& output) {
    const size_t before = output.size();
    output.reserve(before + static_cast<size_t>(file.Size()));
    const bool read = file.ReadFromStart(
        [&output](std::string_view piece) { output.insert(output.end(), piece.begin(), piece.end()); });
    if (!read) output.resize(before);
    return read;
}

}  // namespace

void ReportDiagnostic(const char*) {}

CaptureEnd RunAndCapture(char* commandLine, win::TemporaryFile& output, const CaptureSettings& settings,
                         DWORD* exitCode) {
    if (!output.Create(settings.outputDirectory != nullptr ? settings.outputDirectory : "")) {
        ReportDiagnostic("Output file creation failed");
        return CaptureEnd::NotStarted;
    }
    Child child;
    bool started = false;
    {
        std::optional<win::Held> held;
        if (settings.startLock != nullptr) held.emplace(*settings.startLock);
        started = StartChild(commandLine, settings, output.Get(), child);
    }
    const CaptureEnd end = started ? WaitForEnd(child, output, settings, exitCode) : CaptureEnd::NotStarted;
    // A run that did not finish leaves nothing of what it wrote.
    if (end != CaptureEnd::Finished) output.Close();
    return end;
}

CaptureEnd RunAndCapture(char* commandLine, std::vector<char>& output, const CaptureSettings& settings,
                         DWORD* exitCode) {
    win::TemporaryFile file;
    const CaptureEnd end = RunAndCapture(commandLine, file, settings, exitCode);
    if (end != CaptureEnd::Finished || AppendFile(file, output)) return end;
    ReportDiagnostic("Reading the output failed");
    return CaptureEnd::NotStarted;
}
