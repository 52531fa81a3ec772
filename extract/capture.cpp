#include "extract/capture.h"

#include <windows.h>

#include "win/handle.h"

namespace {

// A run of ctags over many files writes megabytes; under Wine every read and every
// full pipe costs a round trip through the server.
const DWORD kReadSize = 65536;
const DWORD kPipeSize = 65536;

// Replaces the parent's end of a pipe with a non-inheritable duplicate, so that the
// child inherits only its own end and the pipe ends when the child's end is closed.
bool KeepPrivately(win::KernelHandle& end) {
    HANDLE self = ::GetCurrentProcess();
    HANDLE duplicate = nullptr;
    if (!::DuplicateHandle(self, end.Get(), self, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        ReportDiagnostic("DuplicateHandle failed");
        return false;
    }
    end.Reset(duplicate);
    return true;
}

bool CreateInheritablePipe(win::KernelHandle& read, win::KernelHandle& write, const char* failure) {
    SECURITY_ATTRIBUTES inheritable = {};
    inheritable.nLength = sizeof inheritable;
    inheritable.lpSecurityDescriptor = nullptr;
    inheritable.bInheritHandle = TRUE;
    if (!::CreatePipe(read.Receive(), write.Receive(), &inheritable, kPipeSize)) {
        ReportDiagnostic(failure);
        return false;
    }
    return true;
}

// A failed read is the normal end: the pipe breaks once the child's end is closed.
void ReadToEnd(HANDLE pipe, std::vector<char>& output) {
    std::vector<char> buffer(kReadSize);
    DWORD read = 0;
    while (::ReadFile(pipe, buffer.data(), kReadSize, &read, nullptr) && read > 0) {
        output.insert(output.end(), buffer.data(), buffer.data() + read);
    }
}

// The set-up: when it returns true, all the parent holds of the two pipes is its
// private read end of the output pipe, and it holds the child's process handle.
bool StartChild(char* commandLine, const char* applicationName, win::KernelHandle& outRead,
                win::KernelHandle& child) {
    win::KernelHandle outWrite, inRead, inWrite;
    if (!CreateInheritablePipe(outRead, outWrite, "Stdout pipe creation failed\n")) return false;
    if (!KeepPrivately(outRead)) return false;
    if (!CreateInheritablePipe(inRead, inWrite, "Stdin pipe creation failed\n")) return false;
    if (!KeepPrivately(inWrite)) return false;

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.Get();
    startup.hStdOutput = outWrite.Get();
    startup.hStdError = outWrite.Get();
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(applicationName, commandLine, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &process)) {
        ReportDiagnostic("Create process failed");
        return false;
    }
    child.Reset(process.hProcess);
    win::KernelHandle childThread(process.hThread);

    // While the parent holds a write end, the pipe never reports its end. Released
    // first so that a failed close is not tried a second time.
    if (!::CloseHandle(outWrite.Release())) {
        ReportDiagnostic("Closing handle failed");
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

}  // namespace

void ReportDiagnostic(const char*) {}

bool RunAndCapture(char* commandLine, std::vector<char>& output, const CaptureSettings& settings,
                   DWORD* exitCode) {
    win::KernelHandle outRead, child;
    {
        StartLockHolder held(settings.startLock);
        if (!StartChild(commandLine, settings.applicationName, outRead, child)) return false;
    }
    ReadToEnd(outRead.Get(), output);
    if (exitCode != nullptr) {
        // The output ends when the child closes its end, which it does as it exits.
        ::WaitForSingleObject(child.Get(), INFINITE);
        if (!::GetExitCodeProcess(child.Get(), exitCode)) *exitCode = STILL_ACTIVE;
    }
    return true;
}
