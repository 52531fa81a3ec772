// Finds a label's definitions: brings the project's tag database up to date, then
// collects every stored tag whose name is exactly the label.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "config/tag_config.h"
#include "index/name_index.h"
#include "query/symbol_set.h"
#include "scan/progress.h"
#include "store/block_file.h"
#include "store/tag_records.h"
#include "store/tag_update.h"

// One stored tag whose name is the label.
struct SearchResult {
    std::string file;  // the stored path, then in the configured spelling
    int32_t line = 0;
    int32_t column = 1;
    uint32_t kind = 0;  // the kind character in the low byte
    std::string extension;
};

// How long a search waits for another one that holds the project's database: another
// editor window searching the same project holds it for a moment.
const DWORD kDatabaseBusyWaitMs = 10000;

// What a search waits for and what its ctags runs may take; tests shorten them.
struct SearchLimits {
    DWORD busyWaitMs = kDatabaseBusyWaitMs;
    CtagsLimits ctags;
};

// Opens the tag database (for reading only, without its table of blocks, when
// `forReading`); while another process holds it, retries for up to `busyWaitMs` (Cancel
// stays possible) rather than index everything into nothing. False when it cannot be
// opened. With `kept`, a database in the version it names takes its table of blocks.
bool OpenTagDatabase(const ProgressStep& step, UCBlockFile& tagFile, const std::string& path, DWORD busyWaitMs,
                     bool forReading = false, const UCBlockFile::KeptTable* kept = nullptr);

// How ctags runs for the project of `config`.
CtagsSettings ProjectCtags(const TagConfig& config, const SearchLimits& limits);

// Brings the project's tag database up to date: its source files enter `table`, the
// database is opened into `tagFile` (which must be fresh), stale blocks go and new or
// changed files are indexed; the name index follows. Tags that another ctags made, or
// made with other options, are all stale (tags_origin.h). Not Done on cancel, when ctags
// could not be started or was refused, when the database could not be opened or a
// block not stored.
SearchEnd UpdateProjectTags(const ProgressStep& step, const TagConfig& config, SourceFileTable& table,
                            UCBlockFile& tagFile, const SearchLimits& limits = SearchLimits());
// The same with the name index kept open in `index` (of this project, not yet opened),
// in step with the database when the update ran to its end.
SearchEnd UpdateProjectTags(const ProgressStep& step, const TagConfig& config, SourceFileTable& table,
                            UCBlockFile& tagFile, NameIndex& index, const SearchLimits& limits = SearchLimits());

// The FileFingerprint of a stored record's path and stamp, as the name index keeps it.
uint64_t RecordFingerprint(const FindData& record);

// Done when the update and the search ran to their end (the list may be empty);
// otherwise what stopped them.
SearchEnd FindLabel(const ProgressStep& step, const TagConfig& config, std::vector<SearchResult>& results,
                    const std::string& label, const SearchLimits& limits = SearchLimits());

// FindLabel with the hits in the order of RankDefinitions for `currentFile` (as the
// request names it).
SearchEnd FindNearestLabel(const ProgressStep& step, const TagConfig& config, std::vector<SearchResult>& results,
                           const std::string& label, const std::string& currentFile,
                           const SearchLimits& limits = SearchLimits());

// Brings the project's tags up to date, as FindLabel does, and reads all of them into
// `symbols`, the tags in the directory of `currentFile` marked, the files in their
// configured spelling. The update's table of files is released first. A name index that
// cannot be read whole is made anew first. Not Done on cancel, when the update failed,
// or when no name index could be had (Failed).
SearchEnd LoadSymbols(const ProgressStep& step, const TagConfig& config, const std::string& currentFile,
                      SymbolSet& symbols, const SearchLimits& limits = SearchLimits());

// The search over all stored blocks, in block-table order; false only on cancel.
bool SearchTags(const ProgressStep& step, UCBlockFile& tagFile, std::vector<SearchResult>& results,
                const std::string& label);
// The same hits through the name index: only the blocks it names are read, each checked
// against it. Where a part of the index or a block is not as it says, the index is
// distrusted and made anew, and the hits come from it; where it cannot be had, the
// search walks every block.
bool SearchTags(const ProgressStep& step, UCBlockFile& tagFile, NameIndex& index, std::vector<SearchResult>& results,
                const std::string& label);
