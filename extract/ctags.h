// Runs ctags on one source file, or gives the run of several files its command line,
// and says how the run ended. Nothing here tells the user anything: the caller gets
// the outcome and decides.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "extract/capture.h"
#include "extract/ctags_output.h"
#include "extract/tag_data.h"
#include "win/temporary_file.h"

// How long a run of ctags may take and how much it may write: one that takes longer or
// writes more is ended. A minute and half a second a file is many times what a large
// file takes, so that only a ctags that hangs meets the limit; 256 MiB is far more
// than ctags writes for any run of source files.
struct CtagsLimits {
    DWORD timeBaseMs = 60000;
    DWORD timePerFileMs = 500;
    size_t outputBytes = size_t(256) * 1024 * 1024;
};

// How ctags runs: the project's options, the directory it runs in, its limits, and for
// a pool, how many children may run at once and how many files one run may cover (one
// child and one file a run is the plain update). It runs in `workingDirectory` (the
// data folder), never in the caller's current one: a source tree there could
// reconfigure it with option files of its own (.ctags.d). Setting `cancel` ends the
// runs under way.
struct CtagsSettings {
    std::string options;
    std::string workingDirectory;    // empty: the caller's current directory
    CtagsLimits limits;
    uint32_t jobs = 1;
    uint32_t filesPerRun = 1;
    StartLock* startLock = nullptr;  // as for RunAndCapture, where runs start on several threads
    const std::atomic<bool>* cancel = nullptr;
};

// How a ctags run came out, for one file or, in the pool, for a run of several.
enum class CtagsOutcome {
    Pending,     // a run of the pool let go and not ended yet, or never taken
    Tags,        // ctags read the file; what it reported is there
    // ctags did not read the file: it said it could not open it (another program held
    // it locked), or its run was ended for its time or output, crashed or failed. It
    // gives no tags, and the file is to be run again by the next update.
    NotRead,
    NotStarted,  // ctags could not be started
    Cancelled,   // the cancel flag ended the run
    // ctags ran, but its output did not all reach its file or could not be read back (a
    // full disk), or the run could not be handled (memory ran out)
    Unreadable,
};

// The spelling in which ctags is given `path`: the path itself, or for a file whose
// name is a device name (aux.c), the literal form that opens the file and not the
// device. ctags names the file in its output as it was given.
std::string CtagsPathArgument(const std::string& path);

// "ctags <options> --excmd=number -f-" followed by each path, quoted, after a blank.
// The paths are taken as they stand: give each as CtagsPathArgument spells it.
std::string CtagsCommandLine(const std::string& options, const std::vector<std::string>& arguments);

// How a run ended by itself, and for one that finished, its exit code.
struct CtagsRunEnd {
    CaptureEnd end = CaptureEnd::NotStarted;
    DWORD exitCode = 0;
    // It ran to its end and said it succeeded: only then is its output whole.
    bool Succeeded() const { return end == CaptureEnd::Finished && exitCode == 0; }
};

// Runs the command line, trying a second time when the start fails. The output goes to
// a file in the directory ctags runs in; `files` is how many files the run covers.
CtagsRunEnd RunCtagsCommand(const CtagsSettings& settings, const std::string& commandLine, size_t files,
                            win::TemporaryFile& output);

// The outcome of a run that did not succeed: NotStarted, Cancelled, Unreadable, or for
// a run that was ended or failed, NotRead.
CtagsOutcome FailedRunOutcome(const CtagsRunEnd& run);

// Runs `ctags <options> --excmd=number -f- "<path>"` and hands what it reports to
// `handler`, in output order. Tags reach the handler only when the run succeeded; on
// any outcome but Tags the handler must drop those it took.
CtagsOutcome CaptureCtagsFile(const CtagsSettings& settings, const std::string& path, CtagsOutputHandler& handler);

// The same, appending the tags to `tags`; on any outcome but Tags, `tags` is untouched.
CtagsOutcome CaptureCtags(const CtagsSettings& settings, const std::string& path, TagList& tags);
