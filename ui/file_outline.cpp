/*
 * Gives RunListing a search that fills a local vector with one file's tags, a row builder, and a
 * mapping from the chosen tag to a cursor position.
 */
#include "ui/file_outline.h"

#include "query/file_tags.h"
#include "scan/code_lines.h"
#include "ui/listing.h"

namespace {

// A tag of the file, with its line of code.
struct OutlineTag {
    TagData tag;
    std::string code;
};

SelectData RowOfTag(const OutlineTag& shown) {
    const TagData& tag = shown.tag;
    return SelectData{tag.name, tag.line, tag.kind, tag.extension, {}, shown.code};
}

}  // namespace

ResultCode RunFileOutline(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                           CursorPos& out) {
    // Filled by reference inside `search`; RunListing reads it only after that call has returned.
    std::vector<OutlineTag> shown;
    const auto search = [&](const ProgressStep& step, const TagConfig& config) {
        TagList tags;
        const SearchEnd end = FileTags(step, config, fileName, tags);
        std::vector<uint32_t> lines;
        for (const TagData& tag : tags) lines.push_back(static_cast<uint32_t>(tag.line));
        std::vector<std::string> codes = ReadCodeLines(fileName, lines);
        // Pairs by index, so `codes` needs one entry per requested line, in the same order, even
        // where two tags share a line.
        for (size_t i = 0; i < tags.size(); ++i) shown.push_back({std::move(tags[i]), std::move(codes[i])});
        // With an end other than Done, RunListing returns Failed and offers none of the rows
        // gathered here.
        return end;
    };
    // The tags are the file's own: each leads to a line of it.
    const auto place = [&fileName](const OutlineTag& shownTag) {
        return CursorPos{fileName, static_cast<uint32_t>(shownTag.tag.line), 1};
    };
    return RunListing(dialogs, {settingsPath, fileName, fileName, ConfigScope::CurrentDirectory}, search, shown,
                      RowsOf(RowOfTag, FixedLayout(kOutlineLayout), place), out);
}
