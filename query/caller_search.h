// The functions that use a label, found without a compiler: every use of the label, as
// the reference search finds it, that lies in a function's body names that function;
// each function comes once, with its first use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "query/reference_search.h"

// One function that uses the label.
struct Caller {
    std::string_view function;  // one of References::functions
    const std::string* file;    // one of References::files
    uint32_t line;              // of its first use
    uint32_t column;
    std::string text;           // the line of its first use, as ReferenceUse::text
};

struct Callers {
    References uses;  // where the callers' texts are
    // In the order of their first uses. A function of the same name in another file is
    // another function.
    std::vector<Caller> callers;
};

// The callers of `label` in the project of `config`; not Done (and `found` untouched)
// where FindReferences is not. A line that defines the label is no use of it.
SearchEnd FindCallers(const ProgressStep& step, const TagConfig& config, const std::string& label, Callers& found);
