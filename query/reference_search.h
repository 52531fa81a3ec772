// Every whole-word use of a label in a project's source files, with the kinds of those
// that are definitions. The tags are brought up to date first, so that the kinds are
// right and the files scanned are the ones the tags were made from; the project's
// word filters spare the scan every file that cannot hold the label, and the filters
// of the files it reads whole are stored for the next search.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "config/tag_config.h"
#include "scan/progress.h"

// The kind of an occurrence that is no definition.
const char kUseKind = '-';

// One occurrence of the label.
struct ReferenceUse {
    const std::string* file;  // in the configured spelling, one of References::files
    uint32_t line;
    uint32_t column;
    char kind;         // the kind of the definition on this line, or kUseKind
    std::string text;  // its line as a list shows it: no indentation, blanks for TABs
    // The function whose body holds the line (one of References::functions), from the
    // file's tags and its braces; empty outside functions.
    std::string_view function;
};

struct References {
    std::deque<std::string> files;      // each file with uses once; they stay where they are
    std::deque<std::string> functions;  // the functions of the uses, once for each file
    // Directory by directory as configured, by name within each, by position in a file.
    std::vector<ReferenceUse> uses;
};

// The uses of `label` in the project of `config` into `found`, reporting to `step`; not
// Done (and `found` untouched) when the user cancelled, ctags could not be started, the
// tag database could not be opened or updated, or the scan failed.
SearchEnd FindReferences(const ProgressStep& step, const TagConfig& config, const std::string& label,
                         References& found);
