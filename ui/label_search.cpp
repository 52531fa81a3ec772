#include "ui/label_search.h"

#include <vector>

#include "query/tag_lookup.h"
#include "scan/code_lines.h"
#include "ui/listing.h"

namespace {

// A definition as the list shows it: ranked, with its line of code.
struct ShownHit {
    SearchResult hit;
    std::string code;
};

SelectData RowOfHit(const ShownHit& shown) {
    const SearchResult& hit = shown.hit;
    return SelectData{hit.file, hit.line, static_cast<char>(hit.kind), hit.extension, {}, shown.code};
}

CursorPos PlaceOfHit(const ShownHit& shown) {
    return CursorPos{shown.hit.file, static_cast<uint32_t>(shown.hit.line), 1};
}

// The hits as they are; ranked, each with its line of code.
std::vector<ShownHit> ShownHits(std::vector<SearchResult> hits, bool ranked) {
    std::vector<CodePlace> places;
    if (ranked) {
        for (const SearchResult& hit : hits) places.push_back({hit.file, static_cast<uint32_t>(hit.line)});
    }
    std::vector<std::string> codes = ReadCodeLines(places);
    std::vector<ShownHit> shown;
    shown.reserve(hits.size());
    for (size_t i = 0; i < hits.size(); ++i) shown.push_back({std::move(hits[i]), ranked ? std::move(codes[i]) : ""});
    return shown;
}

}  // namespace

ResultCode RunLabelSearch(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                           const std::string& label, CursorPos& out) {
    std::vector<ShownHit> shown;
    // Without RANKED_LIST the list is as it always was: the search's order, four columns.
    const auto search = [&](const ProgressStep& step, const TagConfig& config) {
        std::vector<SearchResult> hits;
        const SearchEnd end = config.rankedList ? FindNearestLabel(step, config, hits, label, fileName)
                                                : FindLabel(step, config, hits, label);
        shown = ShownHits(std::move(hits), config.rankedList);
        return end;
    };
    const auto layoutOf = [](const TagConfig& config) -> const SelectLayout& {
        return config.rankedList ? kRankedDefinitionLayout : kDefinitionLayout;
    };
    return RunListing(dialogs, {settingsPath, fileName, label}, search, shown,
                      RowsOf(RowOfHit, layoutOf, PlaceOfHit), out);
}
