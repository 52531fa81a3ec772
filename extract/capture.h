// Runs a child process without a console window, with an empty standard input and
// its standard output and error joined into one pipe, and collects everything it
// writes until it closes that pipe.
#pragma once

#include <windows.h>

#include <vector>

// Held while a child is set up. From their creation until the parent has closed its
// copies, the child's pipe ends are inheritable, and a child that another thread starts
// in that time inherits them as well and keeps the pipe from ever ending. Whoever starts
// children on several threads owns one and hands it to each capture.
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
// the output is read outside it.
struct CaptureSettings {
    const char* applicationName = nullptr;
    StartLock* startLock = nullptr;
};

// Starts the child and appends every byte it writes to `output`, in the order written.
// `commandLine` is the whole command line, program name first; CreateProcessA may
// write into it. True once the child has started and its output has ended, whatever
// its exit code; when `exitCode` is given, the call also waits for the child to exit
// and stores its exit code there. False (output untouched) when a pipe or the child
// could not be set up.
bool RunAndCapture(char* commandLine, std::vector<char>& output, const CaptureSettings& settings = {},
                   DWORD* exitCode = nullptr);

// Where the text of a failed set-up step goes. It is deliberately dropped: the user
// sees only the caller's message for a false result.
void ReportDiagnostic(const char* text);
