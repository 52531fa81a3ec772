#include "ui/label_search.h"

#include <vector>

#include "config/tag_config.h"
#include "tagdb/tag_lookup.h"
#include "ui/progress_dialog.h"
#include "ui/select_dialog.h"

namespace {

std::vector<SelectData> MakeRows(const std::vector<SearchResult>& hits) {
    std::vector<SelectData> rows;
    rows.reserve(hits.size());
    for (const SearchResult& hit : hits) {
        SelectData row;
        row.file = hit.file.c_str();
        row.line = hit.line;
        row.kind = static_cast<char>(hit.kind);
        row.extension = hit.extension.c_str();
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

ResultCode RunLabelSearch(UCProgressDialog* progress, UCSelectDialog* select, const std::string& settingsPath,
                          const std::string& fileName, const std::string& label, CursorPos& out) {
    if (progress == nullptr || select == nullptr) return ResultCode::Unusable;
    const TagConfig config(settingsPath, fileName);
    config.CleanUpDataFiles();
    std::vector<SearchResult> hits;
    const bool found = FindLabel(ProgressOf(*progress), config, hits, label);
    if (!EndSearch(*progress, *select, found)) return ResultCode::Failed;
    const std::vector<SelectData> rows = MakeRows(hits);
    SelectData chosen = {};
    const ResultCode code = OfferRows(*select, rows, label, chosen);
    if (code == ResultCode::Done) {
        out.file = chosen.file;
        out.line = static_cast<uint32_t>(chosen.line);
        out.column = 1;
    }
    return code;
}
