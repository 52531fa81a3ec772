#include "query/tag_lookup.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "extract/tags_origin.h"
#include "paths/path.h"
#include "query/definition_rank.h"
#include "query/kept_projects.h"
#include "win/parallel.h"
#include "win/phase_clock.h"
#include "store/tag_update.h"

namespace {

const DWORD kOpenRetryPauseMs = 100;

// Finds the label among the names of a pool. Most blocks do not hold it, and the
// search reads every block's pool: the searcher skips ahead by up to the label's length
// where a walk from name to name reads every byte.
class NameFinder {
public:
    explicit NameFinder(const std::string& label)
        : label_(label), needle_('\0' + label + '\0'), searcher_(needle_.data(), needle_.data() + needle_.size()) {}
    NameFinder(const NameFinder&) = delete;
    NameFinder& operator=(const NameFinder&) = delete;

    // The offset of the first of the first `nameCount` names that equals the label, or -1.
    // Each name occurs once in a pool; the last one may lack its NUL.
    int64_t Find(std::string_view pool, uint32_t nameCount) const {
        const size_t start = FirstMatch(pool);
        if (start == std::string_view::npos) return -1;
        // The names before it are as many as the NULs before it.
        if (static_cast<uint64_t>(std::count(pool.begin(), pool.begin() + start, '\0')) >= nameCount) return -1;
        return static_cast<int64_t>(start);
    }

private:
    size_t FirstMatch(std::string_view pool) const {
        if (pool.empty()) return std::string_view::npos;
        if (EndsName(pool, 0)) return 0;
        const char* found = std::search(pool.data(), pool.data() + pool.size(), searcher_);
        if (found != pool.data() + pool.size()) return static_cast<size_t>(found - pool.data()) + 1;
        const size_t last = pool.size() - std::min(pool.size(), label_.size());
        if (last > 0 && !label_.empty() && pool[last - 1] == '\0' && EndsName(pool, last)) return last;
        return std::string_view::npos;
    }

    // The label stands at `at`, followed by a NUL or the end of the pool.
    bool EndsName(std::string_view pool, size_t at) const {
        const size_t end = at + label_.size();
        return end <= pool.size() && pool.compare(at, label_.size(), label_) == 0 &&
               (end == pool.size() || pool[end] == '\0');
    }

    const std::string label_;
    const std::string needle_;  // NUL, label, NUL: a whole name after the first
    const std::boyer_moore_horspool_searcher<const char*> searcher_;
};

void SearchBlock(UCBlockFile& tagFile, int32_t block, const FindData& record, const BlockNames& names,
                 std::vector<SearchResult>& results, const NameFinder& label) {
    const int64_t labelOffset = label.Find(names.namePool, names.nameCount);
    if (labelOffset < 0) return;
    std::vector<sTagInfoSave> entries;
    std::string extensionPool;
    if (!ReadTagEntries(tagFile, block, names.entriesOffset, names.entryCount, entries) ||
        !ReadExtensionPool(tagFile, block, names, extensionPool)) {
        return;
    }
    const std::string file = RecordPath(record);
    for (const sTagInfoSave& entry : entries) {
        if (entry.nameOffset != static_cast<uint64_t>(labelOffset)) continue;
        SearchResult result;
        result.file = file;
        result.line = entry.line;
        result.column = 1;
        result.kind = static_cast<unsigned char>(entry.kind);
        result.extension = PoolText(extensionPool, entry.extensionOffset);
        results.push_back(result);
    }
}

// The sum of FileFingerprint over the listed files, those still to be indexed or all.
uint64_t SumFingerprints(const SourceFileTable& table, bool onlyToIndex) {
    uint64_t sum = 0;
    for (size_t file = 0; file < table.Count(); ++file) {
        if (onlyToIndex && !table.IsPending(file)) continue;
        sum += RecordFingerprint(table.Record(file));
    }
    return sum;
}

// The fingerprints of every listed file, summed on a thread of its own while the
// database is opened, which leaves the listing alone: a walk over every file is then
// no longer part of a warm call's wait.
class ListedFiles {
public:
    // With `known`, the sum of the table's fingerprints is that: the table is one that an
    // earlier call summed.
    ListedFiles(const SourceFileTable& table, const uint64_t* known) : table_(table) {
        if (known != nullptr) {
            sum_ = *known;
            return;
        }
        summing_.Start(1, &Sum, this);
        if (summing_.Count() == 0) Sum(this);
    }
    ListedFiles(const ListedFiles&) = delete;
    ListedFiles& operator=(const ListedFiles&) = delete;

    // Before the check, which marks the files it keeps.
    void Await() { summing_.Join(); }
    // Once awaited: the sum over every listed file.
    uint64_t AllFiles() const { return sum_; }
    // Once the check has run: the files it kept, as the name index must describe them.
    KeptFiles Kept() const {
        KeptFiles kept{true, sum_};
        if (table_.PendingCount() != 0) kept.fingerprint -= SumFingerprints(table_, true);
        return kept;
    }

private:
    static unsigned __stdcall Sum(void* param) {
        ListedFiles& self = *static_cast<ListedFiles*>(param);
        self.sum_ = SumFingerprints(self.table_, false);
        return 0;
    }

    const SourceFileTable& table_;
    uint64_t sum_ = 0;
    win::WorkerThreads summing_;
};

// Watches the steps of an update for the user's cancel.
class CancelWatch {
public:
    explicit CancelWatch(const ProgressStep& step)
        : watched_([this, &step](UpdatePhase phase, int percent, const std::string& text) {
              if (step(phase, percent, text)) cancelled_ = true;
              return cancelled_;
          }) {}
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;
    const ProgressStep& Step() const { return watched_; }
    bool Cancelled() const { return cancelled_; }

private:
    bool cancelled_ = false;
    ProgressStep watched_;
};

// The hits of the blocks the index names, each block first checked against its entry:
// its file's path and stamp, and as many tags of the label as the index counts. False
// when one is not as the index says.
bool SearchIndexedBlocks(UCBlockFile& tagFile, const std::vector<IndexedHit>& hits, const std::string& label,
                         std::vector<SearchResult>& results) {
    const NameFinder finder(label);
    std::string head;
    for (const IndexedHit& hit : hits) {
        FindData record;
        BlockNames names;
        if (!ReadBlockHead(tagFile, hit.block, head, record) || !ReadBlockNames(tagFile, hit.block, head, names)) {
            return false;
        }
        if (RecordFingerprint(record) != hit.file.fingerprint) return false;
        const size_t before = results.size();
        SearchBlock(tagFile, hit.block, record, names, results, finder);
        if (results.size() - before != hit.tags) return false;
    }
    return true;
}

}  // namespace

uint64_t RecordFingerprint(const FindData& record) {
    return FileFingerprint(RecordPath(record), record.sizeLow, record.sizeHigh, record.writeTimeLow,
                           record.writeTimeHigh);
}

bool OpenTagDatabase(const ProgressStep& step, UCBlockFile& tagFile, const std::string& path, DWORD busyWaitMs,
                     bool forReading, const UCBlockFile::KeptTable* kept) {
    for (DWORD waited = 0;; waited += kOpenRetryPauseMs) {
        DWORD error = ERROR_SUCCESS;
        if (forReading ? tagFile.OpenForReading(path, &error) : tagFile.Open(path, &error, kept)) return true;
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return false;
        if (waited >= busyWaitMs || step(UpdatePhase::Check, 0, path)) return false;
        ::Sleep(kOpenRetryPauseMs);
    }
}

bool SearchTags(const ProgressStep& step, UCBlockFile& tagFile, std::vector<SearchResult>& results,
                const std::string& label) {
    size_t done = 0;
    const NameFinder finder(label);
    std::string head;  // one buffer for all blocks
    for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1), ++done) {
        // A block that cannot be read is skipped; the blocks after it still count.
        FindData record;
        if (!ReadBlockHead(tagFile, block, head, record)) continue;
        const size_t stored = tagFile.BlockCount() - tagFile.FreeCount();
        if (step(UpdatePhase::LabelSearch, static_cast<int>(done * 100 / stored), record.path)) return false;
        BlockNames names;
        if (!ReadBlockNames(tagFile, block, head, names)) continue;
        SearchBlock(tagFile, block, record, names, results, finder);
    }
    step(UpdatePhase::LabelSearch, 100, "");
    return true;
}

bool SearchTags(const ProgressStep& step, UCBlockFile& tagFile, NameIndex& index, std::vector<SearchResult>& results,
                const std::string& label) {
    if (step(UpdatePhase::LabelSearch, 0, label)) return false;
    const bool indexed = index.Read([&](IndexSegments& segments) {
        results.clear();
        std::vector<IndexedHit> hits;
        return segments.FindName(label, hits) && SearchIndexedBlocks(tagFile, hits, label, results);
    });
    if (indexed) {
        step(UpdatePhase::LabelSearch, 100, "");
        return true;
    }
    results.clear();
    return SearchTags(step, tagFile, results, label);
}

CtagsSettings ProjectCtags(const TagConfig& config, const SearchLimits& limits) {
    CtagsSettings ctags;
    ctags.options = config.configData.ctagsOption;
    ctags.workingDirectory = config.dataDir;
    ctags.limits = limits.ctags;
    ctags.jobs = config.ctagsJobs;
    ctags.filesPerRun = config.ctagsBatch;
    return ctags;
}

SearchEnd UpdateProjectTags(const ProgressStep& step, const TagConfig& config, SourceFileTable& table,
                            UCBlockFile& tagFile, const SearchLimits& limits) {
    NameIndex index(config.PathOf(kNameIndexFile), KeptIndexOf(config));
    return UpdateProjectTags(step, config, table, tagFile, index, limits);
}

// The index and the record of what made the tags are read once the database is held;
// the index follows the stores from outside the update: it begins once the check has
// kept its blocks, and commits after the stores.
SearchEnd UpdateProjectTags(const ProgressStep& step, const TagConfig& config, SourceFileTable& table,
                            UCBlockFile& tagFile, NameIndex& index, const SearchLimits& limits) {
    const win::PhaseRecord record;
    KeptProject* kept = KeptProjectOf(config);
    std::unique_ptr<SourceFileTable> earlier;
    {
        const win::PhaseTimer timer("listing");
        bool collected = false;
        if (kept != nullptr) {
            kept->filesListed = false;
            earlier = std::move(kept->files);
            collected = CollectSourceFiles(step, *kept->listings, table, earlier.get());
        } else {
            collected = CollectSourceFiles(step, config.configData, table);
        }
        if (!collected) return SearchEnd::Cancelled;
    }
    // The tables the last call left, where nothing has been listed anew since; this call
    // shows again whether the next may take them.
    const bool sameFiles = kept != nullptr && kept->listings->Relisted() == 0;
    const bool unchanged = sameFiles && kept->allCurrent;
    if (sameFiles && earlier) win::PhaseClock::Add("kept_files", 1);
    if (kept != nullptr) kept->allCurrent = false;
    ListedFiles listed(table, sameFiles && earlier ? &kept->filesFingerprint : nullptr);
    {
        const win::PhaseTimer timer("open");
        if (!OpenTagDatabase(step, tagFile, config.PathOf(kTagDatabaseFile), limits.busyWaitMs, false,
                             unchanged ? &kept->database : nullptr)) {
            return SearchEnd::Failed;
        }
    }
    const TagsOriginCheck origin(config);
    if (origin.Refused()) return SearchEnd::CtagsRefused;
    StoredBlockWatcher* gathering = nullptr;
    {
        const win::PhaseTimer timer("check");
        index.Open(tagFile, IndexRebuild::WhileHeld);
        listed.Await();
        if (kept != nullptr) {
            kept->filesFingerprint = listed.AllFiles();
            kept->filesListed = true;
        }
        if (tagFile.TookKeptTable() && origin.StoredTagsHold()) {
            table.MarkAllCurrent();
        } else if (!CheckTagFile(step, tagFile, table, origin.StoredTagsHold())) {
            return SearchEnd::Cancelled;
        }
        // What the database holds now was made as the update makes its tags: a cancel
        // from here on keeps what was stored for the next search.
        origin.Record();
        gathering = index.Begin(table.PendingCount() != 0, listed.Kept());
    }
    const bool allCurrent = table.PendingCount() == 0;
    const CancelWatch watch(step);
    const SearchEnd updated = UpdateTagFile(watch.Step(), ProjectCtags(config, limits), tagFile, table, gathering);
    // After a cancel only a cheap catch-up: a rebuild is left to the next call.
    const win::PhaseTimer timer("index");
    index.Commit(!watch.Cancelled());
    if (kept != nullptr) kept->allCurrent = allCurrent && updated == SearchEnd::Done;
    return updated;
}

namespace {

// The hits with their stored paths: ranking compares those.
SearchEnd FindStoredLabel(const ProgressStep& step, const TagConfig& config, std::vector<SearchResult>& results,
                          const std::string& label, const SearchLimits& limits) {
    const win::PhaseRecord record;
    const win::PhaseTimer total("total");
    SearchEnd end = SearchEnd::Done;
    double closing = 0;  // from the end of the search: the database closed, the table let go
    {
        SourceFileTable table;
        UCBlockFile tagFile(kTagDataHeader);
        NameIndex index(config.PathOf(kNameIndexFile), KeptIndexOf(config));
        end = UpdateProjectTags(step, config, table, tagFile, index, limits);
        const double searched = win::PhaseClock::Now();
        if (end == SearchEnd::Done && !SearchTags(step, tagFile, index, results, label)) end = SearchEnd::Cancelled;
        closing = win::PhaseClock::Now();
        win::PhaseClock::Add("search", closing - searched);
        KeepDatabase(config, tagFile, index);
        KeepFiles(config, std::move(table));
    }
    win::PhaseClock::Add("closing", win::PhaseClock::Now() - closing);
    return end;
}

}  // namespace

SearchEnd FindLabel(const ProgressStep& step, const TagConfig& config, std::vector<SearchResult>& results,
                    const std::string& label, const SearchLimits& limits) {
    const SearchEnd end = FindStoredLabel(step, config, results, label, limits);
    if (end != SearchEnd::Done) return end;
    for (SearchResult& result : results) config.ToConfiguredPath(result.file);
    return SearchEnd::Done;
}

SearchEnd FindNearestLabel(const ProgressStep& step, const TagConfig& config, std::vector<SearchResult>& results,
                           const std::string& label, const std::string& currentFile, const SearchLimits& limits) {
    const SearchEnd end = FindStoredLabel(step, config, results, label, limits);
    if (end != SearchEnd::Done) return end;
    std::string canonical;
    if (!NormalizePath(canonical, currentFile)) canonical.clear();
    RankDefinitions(results, canonical);
    for (SearchResult& result : results) config.ToConfiguredPath(result.file);
    return SearchEnd::Done;
}

SearchEnd LoadSymbols(const ProgressStep& step, const TagConfig& config, const std::string& currentFile,
                      SymbolSet& symbols, const SearchLimits& limits) {
    // The database stays held while the index is read, so that no other search writes
    // it meanwhile; the update's table of files goes first.
    UCBlockFile tagFile(kTagDataHeader);
    NameIndex index(config.PathOf(kNameIndexFile), KeptIndexOf(config));
    {
        SourceFileTable table;
        const SearchEnd updated = UpdateProjectTags(step, config, table, tagFile, index, limits);
        KeepFiles(config, std::move(table));
        if (updated != SearchEnd::Done) return updated;
    }
    std::string directory;
    if (!NormalizePath(directory, DirectoryOf(currentFile))) directory.clear();
    const SymbolSet::Spelling spelling = [&config](const std::string& path) {
        std::string shown = path;
        config.ToConfiguredPath(shown);
        return shown;
    };
    const bool loaded = index.Read(
        [&](IndexSegments& segments) { return LoadKeptSymbols(config, segments, spelling, directory, symbols); });
    KeepDatabase(config, tagFile, index);
    return loaded ? SearchEnd::Done : SearchEnd::Failed;
}
