#include "query/reference_search.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <string_view>
#include <utility>

#include "query/file_tags.h"
#include "query/kept_projects.h"
#include "query/tag_lookup.h"
#include "scan/file_scanner.h"
#include "scan/word_filter.h"
#include "win/file.h"

namespace {

// A source file of the project: its canonical path, as the update's table holds it,
// the directory part of that path, and the stamp its filter needs.
struct SourceFile {
    std::string_view directory;  // the table's
    std::string path;
    FileStamp stamp;
    size_t entry;  // in the table
};

// Every source file the update found, in the order of its table.
std::vector<SourceFile> SourceFiles(const SourceFileTable& table) {
    std::vector<SourceFile> files;
    files.reserve(table.Count());
    table.ForEachInStoreOrder([&](size_t file) {
        const FindData found = table.Record(file);
        files.push_back({table.Directory(file), RecordPath(found),
                         {found.sizeLow, found.sizeHigh, found.writeTimeLow, found.writeTimeHigh}, file});
    });
    return files;
}

// The files a scan must read, in the order of the uses: directory by directory, by
// name within each (the paths are canonical, so the directory part orders them as the
// configuration's directories). Those are the files whose filter may hold the label,
// and those without a filter for their present state; `filtered` tells which of them
// have one. Only they are sorted: on a large tree a warm search reads a few hundred.
std::vector<size_t> FilesToScan(const std::vector<SourceFile>& files, WordFilterSet& filters,
                                const std::string& label, std::vector<char>& filtered) {
    const uint64_t wanted = HashWord(label);
    std::vector<size_t> scan;
    filtered.assign(files.size(), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        const WordFilter* filter = filters.Find(files[i].path, files[i].stamp);
        filtered[i] = filter != nullptr ? 1 : 0;
        if (filter == nullptr || filter->MayHold(wanted)) scan.push_back(i);
    }
    std::sort(scan.begin(), scan.end(), [&files](size_t a, size_t b) {
        const SourceFile& x = files[a];
        const SourceFile& y = files[b];
        return x.directory != y.directory ? x.directory < y.directory : x.path < y.path;
    });
    return scan;
}

// A list view cell shows a line best without its indentation and with blanks for TABs.
std::string ShownText(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    std::string text = start == std::string::npos ? std::string() : line.substr(start);
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

// The functions a file defines, by the lines of their names.
std::vector<FunctionStart> FunctionStarts(const TagList& tags) {
    std::vector<FunctionStart> starts;
    for (const TagData& tag : tags) {
        if (tag.kind == 'f') starts.push_back({static_cast<uint32_t>(tag.line), tag.name});
    }
    std::stable_sort(starts.begin(), starts.end(),
                     [](const FunctionStart& a, const FunctionStart& b) { return a.line < b.line; });
    return starts;
}

class ReferenceCollector {
public:
    ReferenceCollector(const TagConfig& config, const std::vector<SearchResult>& definitions) : config_(config) {
        // The definitions carry the stored (canonical) path, as the scanned files do.
        for (const SearchResult& definition : definitions) {
            kinds_.emplace(std::make_pair(definition.file, static_cast<uint32_t>(definition.line)),
                           static_cast<char>(definition.kind));
        }
    }

    void Take(size_t file, const std::string& path, FileScan scan) {
        if (scan.hits.empty()) return;
        std::string shown = path;
        config_.ToConfiguredPath(shown);
        found_.files.push_back(std::move(shown));
        withUses_.push_back({file, found_.uses.size(), std::move(scan.braces)});
        for (WordHit& hit : scan.hits) {
            const uint32_t line = static_cast<uint32_t>(hit.line);
            auto kind = kinds_.find(std::make_pair(path, line));
            found_.uses.push_back(ReferenceUse{&found_.files.back(), line, static_cast<uint32_t>(hit.column),
                                               kind == kinds_.end() ? kUseKind : kind->second, ShownText(hit.text),
                                               {}});
        }
    }

    // Names the function of every use, from the tags of its file that the database (opened
    // for reading) holds; a file whose tags cannot be had leaves its uses without.
    void NameFunctions(UCBlockFile& tagFile, const NameIndex& index, const SourceFileTable& table,
                       const std::vector<SourceFile>& files) {
        for (size_t i = 0; i < withUses_.size(); ++i) {
            const FileUses& uses = withUses_[i];
            TagList tags;
            if (uses.braces.empty() || !IndexedFileTags(tagFile, index, table.Record(files[uses.file].entry), tags)) {
                continue;
            }
            const size_t end = i + 1 < withUses_.size() ? withUses_[i + 1].firstUse : found_.uses.size();
            NameUses(FunctionSpans(uses.braces, FunctionStarts(tags)), uses.firstUse, end);
        }
    }

    References Found() { return std::move(found_); }

private:
    struct FileUses {
        size_t file;      // in the list of source files
        size_t firstUse;  // in found_.uses
        std::vector<BraceMark> braces;
    };

    void NameUses(const std::vector<FunctionSpan>& spans, size_t first, size_t end) {
        std::map<std::string_view, std::string_view> kept;  // a tag's name, its copy
        for (size_t use = first; use < end; ++use) {
            const std::string_view function = FunctionAt(spans, found_.uses[use].line);
            if (function.empty()) continue;
            auto copy = kept.find(function);
            if (copy == kept.end()) {
                found_.functions.emplace_back(function);
                copy = kept.emplace(function, found_.functions.back()).first;
            }
            found_.uses[use].function = copy->second;
        }
    }

    const TagConfig& config_;
    std::map<std::pair<std::string, uint32_t>, char> kinds_;  // first definition of a line
    std::vector<FileUses> withUses_;
    References found_;
};

// Scans the files the filters cannot rule out, hands their hits to the collector, and
// makes a filter for each file read whole that had none. Done when every file was
// scanned.
SearchEnd ScanForUses(const ProgressStep& step, const std::vector<SourceFile>& files, WordFilterSet& filters,
                      const std::string& label, ReferenceCollector& collector) {
    std::vector<char> filtered;
    const std::vector<size_t> scan = FilesToScan(files, filters, label, filtered);
    std::vector<std::string> paths;
    paths.reserve(scan.size());
    for (const size_t file : scan) paths.push_back(files[file].path);
    ScanSettings settings;
    settings.collectWords = true;
    settings.findBraces = true;
    std::atomic<bool> cancel{false};
    const SearchEnd end = ScanFiles(
        paths, label, settings, cancel,
        [&](size_t scanned, size_t total, const std::string& current) {
            const int percent = total == 0 ? 100 : Percent(scanned, total);
            if (step(UpdatePhase::LabelSearch, percent, current)) cancel.store(true);
        },
        [&](size_t index, FileScan found) {
            const size_t file = scan[index];
            if (found.wordsKnown && !filtered[file]) {
                filters.Put(files[file].path, files[file].stamp, std::move(found.words));
            }
            collector.Take(file, files[file].path, std::move(found));
        });
    step(UpdatePhase::LabelSearch, 100, "");
    return end;
}

}  // namespace

SearchEnd FindReferences(const ProgressStep& step, const TagConfig& config, const std::string& label,
                         References& found) {
    SourceFileTable table;
    std::vector<SearchResult> definitions;
    {
        UCBlockFile tagFile(kTagDataHeader);
        NameIndex index(config.PathOf(kNameIndexFile), KeptIndexOf(config));
        const SearchEnd updated = UpdateProjectTags(step, config, table, tagFile, index);
        if (updated != SearchEnd::Done) return updated;
        if (!SearchTags(step, tagFile, index, definitions, label)) return SearchEnd::Cancelled;
        // Closed before the scan: another search of the project may then go on.
        KeepDatabase(config, tagFile, index);
    }
    const std::vector<SourceFile> files = SourceFiles(table);
    ReferenceCollector collector(config, definitions);
    const std::string filterFile = config.PathOf(kWordFilterFile);
    WordFilterSet filters;
    std::string stored;
    if (win::ReadWholeFile(filterFile, stored)) filters.Read(std::move(stored));
    const SearchEnd scanned = ScanForUses(step, files, filters, label, collector);
    // The filters only spare reads: one that cannot be stored costs the next search time.
    if (filters.Changed()) win::ReplaceFileContent(filterFile, filters.Write());
    if (scanned == SearchEnd::Done) {
        UCBlockFile tagFile(kTagDataHeader);
        if (OpenTagDatabase(step, tagFile, config.PathOf(kTagDatabaseFile), kDatabaseBusyWaitMs, true)) {
            NameIndex index(config.PathOf(kNameIndexFile));
            index.Open(tagFile, IndexRebuild::ByTheNextUpdate);
            collector.NameFunctions(tagFile, index, table, files);
        }
        found = collector.Found();
    }
    // Only once the functions are named: keeping the table moves it away.
    KeepFiles(config, std::move(table));
    return scanned;
}
