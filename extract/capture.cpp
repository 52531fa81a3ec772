#include "extract/capture.h"

#include <windows.h>

#include "win/handle.h"

namespace {

// A run of ctags over many files writes megabytes; under Wine every read and every
// full pipe costs a round trip through the server.
const DWORD kReadSize = 65536;
const DWORD kPipeSize = 65536;
// How often a running child is checked for a cancel and for its time: a cancel ends
// it well within half a second.
const DWORD kWatchIntervalMs = 100;
// What an ended child's exit code says: that it was ended from outside.
const UINT kEndedExitCode = 1;

// The pipe ends are created non-inheritable; only the child's own two ends become
// inheritable, and only for its start.
bool CreatePrivatePipe(win::KernelHandle& read, win::KernelHandle& write, const char* failure) {
    if (!::CreatePipe(read.Receive(), write.Receive(), nullptr, kPipeSize)) {
        ReportDiagnostic(failure);
        return false;
    }
    return true;
}

bool AllowInheritance(HANDLE handle) {
    return ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != FALSE;
}

// The list of the handles a child may inherit, for STARTUPINFOEX.
class InheritedHandles {
public:
    InheritedHandles(HANDLE first, HANDLE second) : handles_{first, second} {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (size == 0 || !::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        initialised_ = true;
        if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, sizeof handles_,
                                        nullptr, nullptr)) {
            list_ = list;
        }
    }
    ~InheritedHandles() {
        if (initialised_) ::DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()));
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    // Null when the list could not be made: the child then inherits every inheritable
    // handle, as without a list.
    LPPROC_THREAD_ATTRIBUTE_LIST List() const { return list_; }

private:
    HANDLE handles_[2];
    std::vector<char> buffer_;
    bool initialised_ = false;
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
    win::KernelHandle outRead;  // the parent's end of the output pipe
    bool inJob = false;         // false where the system refused the job: then only the child itself is ended
};

bool CreateSuspended(char* commandLine, const CaptureSettings& settings, HANDLE input, HANDLE output,
                     PROCESS_INFORMATION& process) {
    InheritedHandles inherited(input, output);
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = output;
    startup.lpAttributeList = inherited.List();
    DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED;
    if (startup.lpAttributeList != nullptr) {
        startup.StartupInfo.cb = sizeof startup;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    return ::CreateProcessA(settings.applicationName, commandLine, nullptr, nullptr, TRUE, flags, nullptr,
                            settings.currentDirectory, &startup.StartupInfo, &process) != FALSE;
}

// The set-up: when it returns true, all the parent holds of the two pipes is its read
// end of the output pipe, and the child runs in its job.
bool StartChild(char* commandLine, const CaptureSettings& settings, Child& child) {
    win::KernelHandle outWrite, inRead, inWrite;
    if (!CreatePrivatePipe(child.outRead, outWrite, "Stdout pipe creation failed\n")) return false;
    if (!CreatePrivatePipe(inRead, inWrite, "Stdin pipe creation failed\n")) return false;
    if (!CreateEndingJob(child.job)) {
        ReportDiagnostic("Job creation failed");
        return false;
    }
    PROCESS_INFORMATION process = {};
    if (!AllowInheritance(inRead.Get()) || !AllowInheritance(outWrite.Get()) ||
        !CreateSuspended(commandLine, settings, inRead.Get(), outWrite.Get(), process)) {
        ReportDiagnostic("Create process failed");
        return false;
    }
    child.process.Reset(process.hProcess);
    win::KernelHandle thread(process.hThread);
    // A system that runs the caller in a job of its own may refuse a second one.
    child.inJob = ::AssignProcessToJobObject(child.job.Get(), child.process.Get()) != FALSE;
    ::ResumeThread(thread.Get());

    // While the parent holds a write end, the pipe never reports its end. Released
    // first so that a failed close is not tried a second time.
    if (!::CloseHandle(outWrite.Release())) {
        ReportDiagnostic("Closing handle failed");
        ::TerminateProcess(child.process.Get(), kEndedExitCode);
        return false;
    }
    // The child's standard input is empty and already at its end; inRead and inWrite
    // close on return.
    return true;
}

class StartLockHolder {
public:
    explicit StartLockHolder(StartLock* lock) : lock_(lock) {
        if (lock_ != nullptr) lock_->Acquire();
    }
    ~StartLockHolder() {
        if (lock_ != nullptr) lock_->Release();
    }
    StartLockHolder(const StartLockHolder&) = delete;
    StartLockHolder& operator=(const StartLockHolder&) = delete;

private:
    StartLock* lock_;
};

// Ends the child when the run is cancelled, outlives its time or writes too much. A
// timer of the system's thread pool looks every kWatchIntervalMs; the reader may end
// the child itself. The first reason to end it is the one that counts.
class Watchdog {
public:
    Watchdog(const Child& child, const CaptureSettings& settings)
        : child_(child), limitMs_(settings.timeLimitMs), cancel_(settings.cancel), start_(::GetTickCount()) {
        if (limitMs_ == INFINITE && cancel_ == nullptr) return;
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
    CaptureEnd Reason() const { return static_cast<CaptureEnd>(reason_.load()); }

private:
    static void CALLBACK Tick(void* self, BOOLEAN) { static_cast<Watchdog*>(self)->Check(); }
    void Check() {
        if (cancel_ != nullptr && cancel_->load()) End(CaptureEnd::Cancelled);
        if (limitMs_ != INFINITE && ::GetTickCount() - start_ >= limitMs_) End(CaptureEnd::TimedOut);
    }

    const Child& child_;
    const DWORD limitMs_;
    const std::atomic<bool>* const cancel_;
    const DWORD start_;
    HANDLE timer_ = nullptr;
    std::atomic<int> reason_{static_cast<int>(CaptureEnd::Finished)};
};

// A failed read is the normal end: the pipe breaks once the child's end is closed,
// also when the child was ended.
void ReadToEnd(HANDLE pipe, std::vector<char>& output, size_t limit, Watchdog& watchdog) {
    std::vector<char> buffer(kReadSize);
    DWORD read = 0;
    while (::ReadFile(pipe, buffer.data(), kReadSize, &read, nullptr) && read > 0) {
        if (read > limit - output.size()) {
            watchdog.End(CaptureEnd::TooMuchOutput);
            return;
        }
        output.insert(output.end(), buffer.data(), buffer.data() + read);
    }
}

}  // namespace

void ReportDiagnostic(const char*) {}

CaptureEnd RunAndCapture(char* commandLine, std::vector<char>& output, const CaptureSettings& settings,
                         DWORD* exitCode) {
    Child child;
    {
        StartLockHolder held(settings.startLock);
        if (!StartChild(commandLine, settings, child)) return CaptureEnd::NotStarted;
    }
    Watchdog watchdog(child, settings);
    const size_t before = output.size();
    ReadToEnd(child.outRead.Get(), output, settings.outputLimit == SIZE_MAX ? SIZE_MAX : before + settings.outputLimit,
              watchdog);
    const CaptureEnd end = watchdog.Reason();
    if (end != CaptureEnd::Finished) {
        // An ended run leaves nothing running, and nothing of what it wrote.
        ::WaitForSingleObject(child.process.Get(), INFINITE);
        output.resize(before);
        return end;
    }
    if (exitCode != nullptr) {
        // The output ends when the child closes its end, which it does as it exits.
        ::WaitForSingleObject(child.process.Get(), INFINITE);
        if (watchdog.Reason() != CaptureEnd::Finished) {
            output.resize(before);
            return watchdog.Reason();
        }
        if (!::GetExitCodeProcess(child.process.Get(), exitCode)) *exitCode = STILL_ACTIVE;
    }
    return CaptureEnd::Finished;
}
