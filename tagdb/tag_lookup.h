// Finds a label's definitions: brings the project's tag database up to date, then
// collects every stored tag whose name is exactly the label.
#pragma once

#include <string>
#include <vector>

#include "config/tag_config.h"
#include "tagdb/block_file.h"
#include "tagdb/progress.h"
#include "tagdb/tag_records.h"

// True when the update and the search ran to their end (the list may be empty);
// false on cancel, when ctags could not be started, or when the tag database could
// not be opened.
bool FindLabel(const ProgressStep& step, const TagConfig& config, std::vector<SearchResult>& results,
               const std::string& label);

// The search over all stored blocks, in block-table order; false only on cancel.
bool SearchTags(const ProgressStep& step, UCBlockFile& tagFile, std::vector<SearchResult>& results,
                const std::string& label);
