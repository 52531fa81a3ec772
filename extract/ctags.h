// Runs ctags on source files and turns its output into tag records: one file per run,
// or several files in one run, whose tags then go to the file each line names.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "extract/capture.h"
#include "extract/file_field.h"
#include "extract/tag_data.h"

// How long a run of ctags may take and how much it may write: one that takes longer or
// writes more is ended. A minute and half a second a file is many times what a large
// file takes, so that only a ctags that hangs meets the limit; 256 MiB is far more
// than ctags writes for any run of source files.
struct CtagsLimits {
    DWORD timeBaseMs = 60000;
    DWORD timePerFileMs = 500;
    size_t outputBytes = size_t(256) * 1024 * 1024;
};

// How ctags runs. It runs in `workingDirectory`, never in the caller's current one: a
// source tree there could reconfigure it with option files of its own (.ctags.d).
// Setting `cancel` ends the runs under way.
struct CtagsRunSettings {
    std::string options;
    std::string workingDirectory;    // empty: the caller's current directory
    CtagsLimits limits;
    StartLock* startLock = nullptr;  // as for RunAndCapture, where runs start on several threads
    const std::atomic<bool>* cancel = nullptr;
};

enum class CtagsOutcome {
    Tags,        // ctags ran; what it reported is there (nothing, for a run that was ended or failed)
    NotStarted,  // ctags could not be started
    Cancelled,   // the cancel flag ended the run
    Unreadable,  // ctags ran, but its output did not all reach its file or could not be read back (a full disk)
};

// Runs `ctags <options> --excmd=number -f- "<path>"` and appends the tags it reports to
// `tags`, in output order. False (tags untouched) when ctags could not be started (the
// user has then been shown "ctags.exe error") or its output could not be read back.
bool RunCtags(const CtagsRunSettings& settings, const std::string& path, TagList& tags);
bool RunCtags(const std::string& options, const std::string& path, TagList& tags);

// RunCtags without the message, for callers that run several at once on threads of
// their own and must tell the user once: they call ReportCtagsFailure themselves. A
// run that ended abnormally, or was ended, gives no tags at all.
CtagsOutcome CaptureCtags(const CtagsRunSettings& settings, const std::string& path, TagList& tags);

// The tags of several files: those of `paths[i]` go to the sink as file firstFile + i,
// exactly the tags a run on that file alone gives, and then the files are finished.
// One run covers them all; when that run ends abnormally, is ended, or prints a tag
// line that names none of them, every file is run again on its own. On NotStarted,
// Cancelled and Unreadable the sink may have taken tags of files it was not told to
// finish.
CtagsOutcome CaptureCtagsFiles(const CtagsRunSettings& settings, const std::vector<std::string>& paths,
                               size_t firstFile, TagSink& sink);

// The message box "ctags.exe error"; returns when the user has closed it.
void ReportCtagsFailure();

// "ctags <options> --excmd=number -f-" followed by each path, quoted, after a blank.
std::string CtagsCommandLine(const std::string& options, const std::vector<std::string>& paths);

// Appends one record for each line of ctags output in [begin, end) that has the
// extended tag shape; every other line is dropped silently.
void ParseCtagsOutput(TagList& tags, const char* begin, const char* end);

// The same for the output of a run on several files: each tag goes to the sink as the
// file its line names (firstFile + the file's index). False, with nothing handed on,
// when a tag line names none of them.
bool ParseBatchOutput(FileFieldIndex& files, const char* begin, const char* end, size_t firstFile, TagSink& sink);

// The full path of the ctags.exe to run: the first one in the host program's
// directory, the system directories, the Windows directory, then each absolute PATH
// entry. The current directory is never searched: it is often the folder of the file
// being edited, and a source tree must not be able to ship the program that indexes
// it. False when there is none.
bool FindCtagsProgram(std::string& program);
