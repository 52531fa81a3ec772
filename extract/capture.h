// Runs a child process without a console window, with an empty standard input and
// its standard output and error joined into one pipe, and collects everything it
// writes until it closes that pipe. The child and everything it starts live in a job
// object that ends them all when the capture is over, so that nothing outlives it; a
// run that is cancelled, takes too long or writes too much is ended early.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Held while a child is set up. From their creation until the parent has closed its
// copies, the child's pipe ends are inheritable, and a child that another thread starts
// in that time inherits them as well and keeps the pipe from ever ending. The list of
// handles a child may inherit keeps other programs out on Windows, but Wine ignores it.
// Whoever starts children on several threads owns one and hands it to each capture.
class StartLock {
public:
    StartLock() { ::InitializeSRWLock(&lock_); }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

    void Acquire() { ::AcquireSRWLockExclusive(&lock_); }
    void Release() { ::ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK lock_;
};

// How a child is run. By default the program is the command line's first token, found
// by CreateProcessA's own search; with `applicationName` that file is run and the
// command line is passed unchanged. With `startLock` the set-up runs under that lock;
// the output is read outside it. Without a limit or a cancel flag a run may last as
// long as the child does.
struct CaptureSettings {
    const char* applicationName = nullptr;
    StartLock* startLock = nullptr;
    const char* currentDirectory = nullptr;  // null: the caller's current directory
    DWORD timeLimitMs = INFINITE;
    size_t outputLimit = SIZE_MAX;            // bytes
    const std::atomic<bool>* cancel = nullptr;  // set by another thread to end the run
};

enum class CaptureEnd {
    Finished,       // the child closed its output; the exit code is known
    NotStarted,     // a pipe, the job or the child could not be set up; output untouched
    Cancelled,      // the cancel flag was set while the child ran; it was ended
    TimedOut,       // the child outlived the time limit and was ended
    TooMuchOutput,  // the child wrote more than the output limit and was ended
};

// Starts the child and appends every byte it writes to `output`, in the order written,
// up to the end of the run. `commandLine` is the whole command line, program name
// first; CreateProcessA may write into it. When `exitCode` is given and the run
// finished, the call waits for the child to exit and stores its exit code there.
CaptureEnd RunAndCapture(char* commandLine, std::vector<char>& output, const CaptureSettings& settings = {},
                         DWORD* exitCode = nullptr);

// Where the text of a failed set-up step goes. It is deliberately dropped: the user
// sees only the caller's message for a failed start.
void ReportDiagnostic(const char* text);
