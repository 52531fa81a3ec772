#include "paths/unique_path.h"

#include <atomic>

#include "paths/long_names.h"
#include "paths/path.h"
#include "win/parallel.h"

namespace {

// Most of a normalisation waits on the file system, so threads overlap well.
const size_t kThreads = 8;
// The existence checks of a table's directories overlap less: Wine serves most of each
// one at a time, and each thread takes it a millisecond to start. They run beside the
// reading of the configuration, which they should not slow down.
const size_t kCheckThreads = 4;
// Below this many paths, threads cost more than they save.
const size_t kPathsWorthThreads = 32;

size_t ThreadsFor(size_t paths, size_t threads) { return paths < kPathsWorthThreads ? 0 : threads; }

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
    win::ParallelFor(records_.size(), ThreadsFor(records_.size(), kCheckThreads),
                [&](size_t i) { exists[i] = PathExists(records_[i].second.path) ? 1 : 0; });
    for (size_t i = 0; i < records_.size(); ++i) {
        if (exists[i]) table_.entries.emplace(records_[i].first, records_[i].second);
    }
    records_.clear();
}

bool ResolveKnownPath(UniquePath& table, std::string& output, const std::string& key) {
    auto found = table.entries.find(key);
    if (found == table.entries.end()) return false;
    found->second.used = true;
    output = found->second.path;
    return true;
}

bool ResolveUniquePath(UniquePath& table, std::string& output, const std::string& key) {
    if (ResolveKnownPath(table, output, key)) return true;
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

struct UniquePathReading::Checks {
    std::vector<std::pair<std::string, UniquePathData>> records;
    std::vector<char> exists;
    std::atomic<size_t> next{0};
    win::WorkerThreads threads;  // last, so that it joins them before the rest goes

    static unsigned __stdcall Run(void* raw) {
        auto* checks = static_cast<Checks*>(raw);
        for (size_t i = checks->next++; i < checks->records.size(); i = checks->next++) {
            checks->exists[i] = PathExists(checks->records[i].second.path) ? 1 : 0;
        }
        return 0;
    }
};

UniquePathReading::UniquePathReading(UniquePath& table, const std::string& text)
    : table_(table), checks_(std::make_unique<Checks>()) {
    table_.entries.clear();
    UniquePathTextParser parser(table_);
    SplitText(text, '\n', [&parser](std::string_view line) { parser.HandleLine(line); });
    checks_->records = parser.TakeRecords();
    checks_->exists.assign(checks_->records.size(), 0);
    // The checks take longest: they start before the table is built. The file holds its
    // keys in ascending order, so each goes in at the end (a repeated key keeps the first).
    checks_->threads.Start(ThreadsFor(checks_->records.size(), kCheckThreads), Checks::Run, checks_.get());
    for (const auto& [key, data] : checks_->records) table_.entries.emplace_hint(table_.entries.end(), key, data);
}

UniquePathReading::~UniquePathReading() = default;

bool UniquePathReading::Confirm() {
    Checks::Run(checks_.get());
    checks_->threads.Join();
    const auto& records = checks_->records;
    // Per key of the text: its first record that exists, or null when none does.
    std::map<std::string_view, const UniquePathData*> kept;
    for (size_t i = 0; i < records.size(); ++i) {
        const UniquePathData* data = checks_->exists[i] ? &records[i].second : nullptr;
        auto found = kept.emplace_hint(kept.end(), records[i].first, data);
        if (found->second == nullptr) found->second = data;
    }
    bool same = true;
    for (const auto& [key, data] : table_.entries) {
        auto found = kept.find(key);
        if (!data.used || found == kept.end()) continue;
        if (found->second == nullptr || found->second->path != data.path) same = false;
    }
    if (same) return true;
    table_.entries.clear();
    for (const auto& [key, data] : kept) {
        if (data != nullptr) table_.entries.emplace(std::string(key), *data);
    }
    return false;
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
