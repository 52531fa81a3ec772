// One ctags run over several files, whose tags then go to the file each line names;
// where that run cannot be trusted, one run for each file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "extract/ctags.h"
#include "extract/file_field.h"
#include "extract/tag_data.h"

// The tags of several files: those of `paths[i]` go to the sink as file firstFile + i,
// exactly the tags a run on that file alone gives, a file ctags did not read is handed
// on as not read, and then the files are finished. One run covers them all; when that
// run ends abnormally, is ended, or prints a line that names none of them, every file
// is run again on its own. On NotStarted, Cancelled and Unreadable the sink may have
// taken tags of files it was not told to finish. Never NotRead: that is the sink's to
// know, file by file.
CtagsOutcome CaptureCtagsFiles(const CtagsSettings& settings, const std::vector<std::string>& paths,
                               size_t firstFile, TagSink& sink);

// The output of a run on several files, in memory, to the sink: each tag goes to the
// file its line names (firstFile + the file's index), each file ctags could not open is
// handed on as not read. False, with nothing handed on, when a line names none of them.
bool ParseBatchOutput(FileFieldIndex& files, const char* begin, const char* end, size_t firstFile, TagSink& sink);
