// Runs ctags on one source file and turns its output into tag records.
#pragma once

#include <string>

#include "extract/capture.h"
#include "extract/tag_data.h"

// Runs `ctags <options> --excmd=number -f- "<path>"` and appends the tags it reports to
// `tags`, in output order. False (tags untouched) when ctags could not be started; the
// user has then been shown "ctags.exe error".
bool RunCtags(const std::string& options, const std::string& path, TagList& tags);

// RunCtags without the message, for callers that run several at once on threads of
// their own and must tell the user once: they call ReportCtagsFailure themselves.
// `startLock` as for RunAndCapture.
bool CaptureCtags(const std::string& options, const std::string& path, TagList& tags, StartLock* startLock);

// The message box "ctags.exe error"; returns when the user has closed it.
void ReportCtagsFailure();

// Appends one record for each line of ctags output in [begin, end) that has the
// extended tag shape; every other line is dropped silently.
void ParseCtagsOutput(TagList& tags, const char* begin, const char* end);

// The full path of the ctags.exe to run: the first one in the host program's
// directory, the system directories, the Windows directory, then each absolute PATH
// entry. The current directory is never searched: it is often the folder of the file
// being edited, and a source tree must not be able to ship the program that indexes
// it. False when there is none.
bool FindCtagsProgram(std::string& program);
