#include "paths/unique_path.h"

#include "paths/long_names.h"
#include "paths/path.h"
#include "win/parallel.h"

namespace {

// Most of a normalisation or an existence check waits on the file system, so threads
// overlap well.
const size_t kThreads = 8;
// Below this many paths, threads cost more than they save.
const size_t kPathsWorthThreads = 32;

size_t ThreadsFor(size_t paths) { return paths < kPathsWorthThreads ? 0 : kThreads; }

}  // namespace

void UniquePathTextParser::HandleLine(std::string_view line) {
    if (lines_.Next(line) == 0) return;
    const std::vector<std::string_view> fields = SplitRecord(line);
    key_ = std::string(FieldAt(fields, 0));
    data_.path = std::string(FieldAt(fields, 1));
    data_.used = false;
    if (!data_.path.empty()) records_.emplace_back(key_, data_);
}

// A project's table holds thousands of directories, each checked with a call to the
// file system: the checks run at once, and the records enter in file order after them.
void UniquePathTextParser::Finish() {
    std::vector<char> exists(records_.size(), 0);
    win::ParallelFor(records_.size(), ThreadsFor(records_.size()),
                [&](size_t i) { exists[i] = PathExists(records_[i].second.path) ? 1 : 0; });
    for (size_t i = 0; i < records_.size(); ++i) {
        if (exists[i]) table_.entries.emplace(records_[i].first, records_[i].second);
    }
    records_.clear();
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

void PrepareUniquePaths(UniquePath& table, const std::vector<std::string>& keys) {
    std::vector<std::string> newKeys;
    for (const std::string& key : keys) {
        if (table.entries.count(key) == 0) newKeys.push_back(key);
    }
    if (newKeys.size() < kPathsWorthThreads) return;
    std::vector<std::string> canonical;
    std::vector<char> resolved;
    NormalizePaths(newKeys, kThreads, canonical, resolved);
    for (size_t i = 0; i < newKeys.size(); ++i) {
        if (resolved[i]) table.entries.emplace(newKeys[i], UniquePathData{canonical[i], true});
    }
}

void ReadUniquePath(UniquePath& table, const std::string& text) {
    table.entries.clear();
    UniquePathTextParser parser(table);
    SplitText(text, '\n', [&parser](std::string_view line) { parser.HandleLine(line); });
    parser.Finish();
}

void WriteUniquePath(const UniquePath& table, std::string& text) {
    AppendRecord(text, {kUniquePathHeader});
    for (const auto& [key, data] : table.entries) {
        if (data.used) AppendRecord(text, {key, data.path});
    }
}
