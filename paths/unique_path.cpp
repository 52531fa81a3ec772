#include "paths/unique_path.h"

#include <process.h>

#include <atomic>

#include "paths/path.h"
#include "win/handle.h"

namespace {

// Most of a normalisation waits on the file system, so threads overlap well.
const size_t kResolveThreads = 8;
// Below this many new keys, threads cost more than they save.
const size_t kKeysWorthThreads = 32;

// The keys to normalise and their results, shared by the threads: each takes the next
// index, so that every key is done once and every result has one writer.
struct Normalisation {
    const std::vector<std::string>& keys;
    std::vector<std::string> results;
    std::vector<char> resolved;
    std::atomic<size_t> next{0};

    explicit Normalisation(const std::vector<std::string>& newKeys)
        : keys(newKeys), results(newKeys.size()), resolved(newKeys.size(), 0) {}

    void Run() {
        for (size_t i = next.fetch_add(1); i < keys.size(); i = next.fetch_add(1)) {
            resolved[i] = NormalizePath(results[i], keys[i]) ? 1 : 0;
        }
    }
    static unsigned __stdcall ThreadMain(void* work) {
        static_cast<Normalisation*>(work)->Run();
        return 0;
    }
};

}  // namespace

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

void PrepareUniquePaths(UniquePath& table, const std::vector<std::string>& keys) {
    std::vector<std::string> newKeys;
    for (const std::string& key : keys) {
        if (table.entries.count(key) == 0) newKeys.push_back(key);
    }
    if (newKeys.size() < kKeysWorthThreads) return;
    Normalisation work(newKeys);
    std::vector<win::KernelHandle> threads;
    // Room first: a push_back that throws after a thread has started would leave the
    // thread running on `work` after it is gone.
    threads.reserve(kResolveThreads);
    for (size_t i = 0; i < kResolveThreads; ++i) {
        win::KernelHandle thread(
            reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Normalisation::ThreadMain, &work, 0, nullptr)));
        if (thread.IsValid()) threads.push_back(std::move(thread));
    }
    work.Run();
    for (const win::KernelHandle& thread : threads) ::WaitForSingleObject(thread.Get(), INFINITE);
    for (size_t i = 0; i < newKeys.size(); ++i) {
        if (work.resolved[i]) table.entries.emplace(newKeys[i], UniquePathData{work.results[i], true});
    }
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
