/*
 * Keeps, from the uses FindReferences gives, the first fitting one per file and function.
 */
#include "query/caller_search.h"

#include <set>
#include <utility>

SearchEnd FindCallers(const ProgressStep& step, const TagConfig& config, const std::string& label, Callers& found) {
    References references;
    const SearchEnd end = FindReferences(step, config, label, references);
    if (end != SearchEnd::Done) return end;
    Callers callers;
    std::set<std::pair<const std::string*, std::string_view>> seen;
    for (const ReferenceUse& use : references.uses) {
        // The insertion comes last: a use of another kind must not mark its function as seen.
        if (use.function.empty() || use.kind != kUseKind || !seen.emplace(use.file, use.function).second) continue;
        callers.callers.push_back({use.function, use.file, use.line, use.column, use.text});
    }
    // The callers' names and file pointers lead into references, so both leave together.
    callers.uses = std::move(references);
    found = std::move(callers);
    return SearchEnd::Done;
}
