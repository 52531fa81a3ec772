// The tags of one source file on their own, for an outline of the file: its block is
// first brought up to date as the update would store it, with one ctags run when the
// file is new or has changed, and none otherwise.
#pragma once

#include <string>

#include "config/tag_config.h"
#include "extract/tag_data.h"
#include "query/tag_lookup.h"
#include "scan/progress.h"

// Every tag of `file`, ordered by line (tags of one line in the order ctags reported
// them). A file that the project's update does not index (it matches none of the
// patterns) is run through ctags all the same, and nothing is stored for it. While
// ctags runs, `step` is asked every few hundredths of a second; Cancel ends the run.
// A stored block made by another ctags or with other options is made anew. Failed
// when the file does not exist, ctags did not read it, the database could not be opened
// or the block could not be stored; CtagsRefused as for the update.
SearchEnd FileTags(const ProgressStep& step, const TagConfig& config, const std::string& file, TagList& tags,
                   const SearchLimits& limits = SearchLimits());

// The tags of the file of `record`, from the current block that the name index names,
// read without the database's table of blocks (`tagFile` opened for reading). False,
// with `tags` empty, when the index names no such block or the block is not as it says.
bool IndexedFileTags(UCBlockFile& tagFile, const NameIndex& index, const FindData& record, TagList& tags);

// The record the update makes for `file`, when it indexes the file at all: its folder is
// one of the project's and its name matches one of the patterns.
bool RecordOfIndexedFile(const TagConfig& config, const std::string& file, FindData& record);
