#include "ui/reference_search.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "config/tag_config.h"
#include "paths/path.h"
#include "scan/file_scanner.h"
#include "tagdb/tag_lookup.h"
#include "ui/progress_dialog.h"
#include "ui/select_dialog.h"

namespace {

// One occurrence as the dialog shows it; the texts stay where they are while it does.
struct Use {
    const std::string* file;  // in the configured spelling
    uint32_t line;
    uint32_t column;
    char kind;
    std::string text;
};

// The project's source files directory by directory, by name within each: the paths
// are canonical, so the directory part orders them as the configuration's directories.
std::vector<std::string> FilesInOrder(const FindDataMaps& table) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& row : table.maps) {
        for (const FindDataMap& map : row) {
            for (const auto& entry : map) files.emplace_back(DirectoryOf(entry.first), entry.first);
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (auto& file : files) paths.push_back(std::move(file.second));
    return paths;
}

// A list view cell shows a line best without its indentation and with blanks for TABs.
std::string ShownText(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    std::string text = start == std::string::npos ? std::string() : line.substr(start);
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}

class ReferenceCollector {
public:
    ReferenceCollector(const TagConfig& config, const std::vector<std::string>& paths,
                       const std::vector<SearchResult>& definitions)
        : config_(config), paths_(paths) {
        // The definitions carry the stored (canonical) path, as the scanned files do.
        for (const SearchResult& definition : definitions) {
            kinds_.emplace(std::make_pair(definition.file, static_cast<uint32_t>(definition.line)),
                           static_cast<char>(definition.kind));
        }
    }

    void Take(size_t file, std::vector<WordHit> hits) {
        if (hits.empty()) return;
        std::string shown = paths_[file];
        config_.ToConfiguredPath(shown);
        names_.push_back(std::move(shown));
        for (WordHit& hit : hits) {
            const uint32_t line = static_cast<uint32_t>(hit.line);
            auto kind = kinds_.find(std::make_pair(paths_[file], line));
            uses_.push_back(Use{&names_.back(), line, static_cast<uint32_t>(hit.column),
                                kind == kinds_.end() ? kUseKind : kind->second, ShownText(hit.text)});
        }
    }

    const std::vector<Use>& Uses() const { return uses_; }

private:
    const TagConfig& config_;
    const std::vector<std::string>& paths_;
    std::map<std::pair<std::string, uint32_t>, char> kinds_;  // first definition of a line
    std::deque<std::string> names_;  // stays put while uses_ grows
    std::vector<Use> uses_;
};

std::vector<SelectData> MakeRows(const std::vector<Use>& uses) {
    std::vector<SelectData> rows;
    rows.reserve(uses.size());
    for (const Use& use : uses) {
        rows.push_back(SelectData{use.file->c_str(), static_cast<int32_t>(use.line), use.kind, use.text.c_str()});
    }
    return rows;
}

// The use of the chosen row: the only row whose remark text is the chosen one's.
const Use* ChosenUse(const std::vector<Use>& uses, const SelectData& chosen) {
    for (const Use& use : uses) {
        if (use.text.c_str() == chosen.extension) return &use;
    }
    return nullptr;
}

// Brings the tags up to date, so that the kinds are right, and scans every source file
// of the project. False on failure or cancel.
bool CollectUses(UCProgressDialog& progress, const TagConfig& config, const std::string& label,
                 std::vector<std::string>& paths, std::vector<SearchResult>& definitions,
                 std::unique_ptr<ReferenceCollector>& collector) {
    const ProgressStep step = ProgressOf(progress);
    FindDataMaps table;
    {
        UCBlockFile tagFile(kTagDataHeader);
        if (!UpdateProjectTags(step, config, table, tagFile) || !SearchTags(step, tagFile, definitions, label)) {
            return false;
        }
        // Closed before the scan: another search of the project may then go on.
    }
    paths = FilesInOrder(table);
    collector = std::make_unique<ReferenceCollector>(config, paths, definitions);
    std::atomic<bool> cancel{false};
    const ScanOutcome outcome = ScanFiles(
        paths, label, ScanSettings(), cancel,
        [&](size_t scanned, size_t total, const std::string& current) {
            const int percent = total == 0 ? 100 : static_cast<int>(scanned * 100ull / total);
            if (step(UpdatePhase::LabelSearch, percent, current)) cancel.store(true);
        },
        [&](size_t file, std::vector<WordHit> hits) { collector->Take(file, std::move(hits)); });
    step(UpdatePhase::LabelSearch, 100, "");
    return outcome == ScanOutcome::Done;
}

}  // namespace

ResultCode RunReferenceSearch(UCProgressDialog* progress, UCSelectDialog* select, const std::string& settingsPath,
                              const std::string& fileName, const std::string& label, CursorPos& out) {
    if (progress == nullptr || select == nullptr) return ResultCode::Unusable;
    const TagConfig config(settingsPath, fileName);
    std::vector<std::string> paths;
    std::vector<SearchResult> definitions;
    std::unique_ptr<ReferenceCollector> collector;
    const bool found = CollectUses(*progress, config, label, paths, definitions, collector);
    progress->Finish();
    if (!found) {
        select->Finish();
        return ResultCode::Failed;
    }
    const std::vector<Use>& uses = collector->Uses();
    const std::vector<SelectData> rows = MakeRows(uses);
    SelectData chosen = {};
    switch (select->OfferChoice(rows.data(), static_cast<unsigned>(rows.size()), label.c_str(), chosen)) {
        case ChoiceResult::Chosen:
            if (const Use* use = ChosenUse(uses, chosen)) {
                out.file = *use->file;
                out.line = use->line;
                out.column = use->column;
                return ResultCode::Done;
            }
            break;
        case ChoiceResult::NoRows:
            return ResultCode::NothingThere;
        case ChoiceResult::NoChoice:
            break;
    }
    return ResultCode::Failed;
}
