#include "ui/label_search.h"

#include <vector>

#include "query/tag_lookup.h"
#include "ui/listing.h"

namespace {

SelectData RowOfHit(const SearchResult& hit) {
    return SelectData{hit.file, hit.line, static_cast<char>(hit.kind), hit.extension};
}

CursorPos PlaceOfHit(const SearchResult& hit) {
    return CursorPos{hit.file, static_cast<uint32_t>(hit.line), 1};
}

}  // namespace

ResultCode RunLabelSearch(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                          const std::string& label, CursorPos& out) {
    std::vector<SearchResult> hits;
    const auto search = [&](const ProgressStep& step, const TagConfig& config) {
        return FindLabel(step, config, hits, label);
    };
    return RunListing(dialogs, {settingsPath, fileName, label}, search, hits, RowOfHit, PlaceOfHit, out);
}
