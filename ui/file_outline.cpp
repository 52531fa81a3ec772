#include "ui/file_outline.h"

#include "query/file_tags.h"
#include "ui/listing.h"

namespace {

SelectData RowOfTag(const TagData& tag) {
    return SelectData{tag.name, tag.line, tag.kind, tag.extension};
}

}  // namespace

ResultCode RunFileOutline(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                          CursorPos& out) {
    TagList tags;
    const auto search = [&](const ProgressStep& step, const TagConfig& config) {
        return FileTags(step, config, fileName, tags);
    };
    // The tags are the file's own: each leads to a line of it.
    const auto place = [&fileName](const TagData& tag) {
        return CursorPos{fileName, static_cast<uint32_t>(tag.line), 1};
    };
    return RunListing(dialogs, {settingsPath, fileName, fileName, ConfigScope::CurrentDirectory}, search, tags,
                      RowOfTag, place, out);
}
