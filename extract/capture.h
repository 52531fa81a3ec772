// Runs a child process without a console, with an empty standard input and its
// standard output and error joined into one temporary file of the run's own, which the
// caller reads once the child has ended. The child and everything it starts live in a
// job object that ends them all when the capture is over, so that nothing outlives it;
// a run that is cancelled, takes too long or writes too much is ended early.
//
// A file and not a pipe: a child such as ctags writes every line with a WriteFile of
// its own, and under Wine every write to a pipe and every wake of its reader is a
// request to the one server thread that all processes share (558 kernel files: 6.2 s
// through a pipe, 1.9 s to a file; fifteen such runs at once, 26.2 s against 2.5 s).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/sync.h"
#include "win/temporary_file.h"

// Held while a child is set up. From their creation until the parent has closed them,
// the child's ends of its standard handles are inheritable, and a child that another
// thread starts in that time inherits them as well and keeps them open. The list of
// handles a child may inherit keeps other programs out on Windows, but Wine ignores it.
// Whoever starts children on several threads owns one and hands it to each capture.
using StartLock = win::Lock;

// How a child is run. By default the program is the command line's first token, found
// by CreateProcessA's own search; with `applicationName` that file is run and the
// command line is passed unchanged. With `startLock` the set-up runs under that lock;
// the wait for the end runs outside it. Without a limit or a cancel flag a run may last
// as long as the child does.
struct CaptureSettings {
    const char* applicationName = nullptr;
    StartLock* startLock = nullptr;
    const char* currentDirectory = nullptr;  // null: the caller's current directory
    const char* outputDirectory = nullptr;   // for the output file; null: the system temporary directory
    DWORD timeLimitMs = INFINITE;
    size_t outputLimit = SIZE_MAX;            // bytes
    const std::atomic<bool>* cancel = nullptr;  // set by another thread to end the run
};

enum class CaptureEnd {
    Finished,       // the child ended by itself; its output and exit code are known
    NotStarted,     // the output file, the job or the child could not be set up
    Cancelled,      // the cancel flag was set while the child ran; it was ended
    TimedOut,       // the child outlived the time limit and was ended
    TooMuchOutput,  // the child wrote more than the output limit and was ended
    OutputLost,     // the child ended, but its output file's disk is full: some output may be missing
};

// Starts the child with its output going to a new temporary file in `output`, and waits
// for the child to end. `commandLine` is the whole command line, program name first;
// CreateProcessA may write into it. Only a finished run leaves `output` open, holding
// everything the child wrote, in the order written; the file goes when `output` is
// closed. When `exitCode` is given and the run finished, the child's exit code is
// stored there.
CaptureEnd RunAndCapture(char* commandLine, win::TemporaryFile& output, const CaptureSettings& settings = {},
                         DWORD* exitCode = nullptr);

// The same for output small enough to keep in memory: appended to `output`, which keeps
// what it held before; nothing is appended unless the run finished.
CaptureEnd RunAndCapture(char* commandLine, std::vector<char>& output, const CaptureSettings& settings = {},
                         DWORD* exitCode = nullptr);

// Where the text of a failed set-up step goes. It is deliberately dropped: the user
// sees only the caller's message for a failed start.
void ReportDiagnostic(const char* text);
