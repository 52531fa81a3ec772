// Brings a project's tag database up to date: find the source files on disk, drop
// stored blocks of files that vanished or changed, index what is new or changed.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_data.h"
#include "extract/ctags.h"
#include "scan/kept_listings.h"
#include "scan/progress.h"
#include "store/block_file.h"
#include "store/run_store.h"
#include "store/source_file_table.h"
#include "store/tag_records.h"

// Enters every source file of the configured directories into a fresh table.
// False when cancelled.
bool CollectSourceFiles(const ProgressStep& step, const ConfigData& config, SourceFileTable& table);
// The same from listings kept between calls, which are first brought up to date. Where
// they list nothing anew, `earlier` (when given: the table they gave the last time) is
// taken as the table, its files all pending again.
bool CollectSourceFiles(const ProgressStep& step, KeptListings& kept, SourceFileTable& table,
                        SourceFileTable* earlier = nullptr);

// Enters the source files of one of the configured directories, as CollectSourceFiles
// enters them.
void CollectDirectoryFiles(const ConfigData& config, const std::string& directory, SourceFileTable& table);

// Keeps the blocks whose file is unchanged and marks those files current; deletes
// every other block, and every block at all unless `storedTagsHold` (the tags were
// made by another ctags or with other options). False when cancelled.
bool CheckTagFile(const ProgressStep& step, UCBlockFile& tagFile, SourceFileTable& table, bool storedTagsHold = true);

// Runs ctags on every file not marked current and stores its tags. However many
// children run and however many files each covers, the blocks are stored in the same
// order, and so with the same bytes, as with one child and one file at a time. A file
// that ctags did not read is stored without tags, to be run again by the next update.
// Not Done when cancelled, when ctags could not be started, or when a block could not
// be stored (a full disk); the files stored before stay.
// Each block stored is told to `watcher`, when there is one.
SearchEnd UpdateTagFile(const ProgressStep& step, const CtagsSettings& ctags, UCBlockFile& tagFile,
                        const SourceFileTable& table, StoredBlockWatcher* watcher = nullptr);
