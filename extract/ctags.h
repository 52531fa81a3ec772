// Runs ctags on source files and turns its output into tag records: one file per run,
// or several files in one run, whose tags then go to the file each line names.
#pragma once

#include <string>
#include <vector>

#include "extract/capture.h"
#include "extract/file_field.h"
#include "extract/tag_data.h"

// Runs `ctags <options> --excmd=number -f- "<path>"` and appends the tags it reports to
// `tags`, in output order. False (tags untouched) when ctags could not be started; the
// user has then been shown "ctags.exe error".
bool RunCtags(const std::string& options, const std::string& path, TagList& tags);

// RunCtags without the message, for callers that run several at once on threads of
// their own and must tell the user once: they call ReportCtagsFailure themselves.
// `startLock` as for RunAndCapture.
bool CaptureCtags(const std::string& options, const std::string& path, TagList& tags, StartLock* startLock);

// The tags of several files: those of `paths[i]` go to the sink as file firstFile + i,
// exactly the tags a run on that file alone reports, and then the files are finished. One
// run covers them all; when that run ends abnormally, or prints a tag line that names
// none of them, every file is run again on its own. False when ctags could not be
// started; the sink may then have taken tags of files it was not told to finish.
bool CaptureCtagsFiles(const std::string& options, const std::vector<std::string>& paths, size_t firstFile,
                       TagSink& sink, StartLock* startLock);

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
