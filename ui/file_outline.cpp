#include "ui/file_outline.h"

#include <vector>

#include "config/tag_config.h"
#include "tagdb/file_tags.h"
#include "ui/progress_dialog.h"
#include "ui/select_dialog.h"

namespace {

std::vector<SelectData> MakeRows(const TagList& tags) {
    std::vector<SelectData> rows;
    rows.reserve(tags.size());
    for (const TagData& tag : tags) {
        SelectData row;
        row.file = tag.name.c_str();
        row.line = tag.line;
        row.kind = tag.kind;
        row.extension = tag.extension.c_str();
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

ResultCode RunFileOutline(UCProgressDialog* progress, UCSelectDialog* select, const std::string& settingsPath,
                          const std::string& fileName, CursorPos& out) {
    if (progress == nullptr || select == nullptr) return ResultCode::Unusable;
    const TagConfig config(settingsPath, fileName);
    config.CleanUpDataFiles();
    TagList tags;
    const bool found = FileTags(ProgressOf(*progress), config, fileName, tags);
    if (!EndSearch(*progress, *select, found)) return ResultCode::Failed;
    const std::vector<SelectData> rows = MakeRows(tags);
    SelectData chosen = {};
    const ResultCode code = OfferRows(*select, rows, fileName, chosen);
    if (code == ResultCode::Done) {
        out.file = fileName;
        out.line = static_cast<uint32_t>(chosen.line);
        out.column = 1;
    }
    return code;
}
