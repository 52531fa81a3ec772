#include "paths/unique_path.h"

#include "paths/path.h"

void UniquePathTextParser::HandleLine(std::string_view line) {
    if (lines_.Next(line) == 0) return;
    const std::vector<std::string_view> fields = SplitRecord(line);
    key_ = std::string(FieldAt(fields, 0));
    data_.path = std::string(FieldAt(fields, 1));
    data_.used = false;
    if (data_.path.empty() || !PathExists(data_.path)) return;
    table_.entries.emplace(key_, data_);
}

bool ResolveUniquePath(UniquePath& table, std::string& output, const std::string& key) {
    auto found = table.entries.find(key);
    if (found != table.entries.end()) {
        found->second.used = true;
        output = found->second.path;
        return true;
    }
    std::string canonical;
    if (!NormalizePath(canonical, key)) return false;
    table.entries.emplace(key, UniquePathData{canonical, true});
    output = canonical;
    return true;
}

void ReadUniquePath(UniquePath& table, const std::string& text) {
    table.entries.clear();
    UniquePathTextParser parser(table);
    SplitText(text, '\n', [&parser](std::string_view line) { parser.HandleLine(line); });
}

void WriteUniquePath(const UniquePath& table, std::string& text) {
    AppendRecord(text, {kUniquePathHeader});
    for (const auto& [key, data] : table.entries) {
        if (data.used) AppendRecord(text, {key, data.path});
    }
}
