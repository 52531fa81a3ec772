#include "query/symbol_set.h"

#include <algorithm>
#include <unordered_map>

#include "paths/path.h"
#include "query/name_scan.h"
#include "query/symbol_rows.h"
#include "query/symbol_threads.h"

namespace {

// Pages a thread searches at one turn.
const size_t kPagesPerChunk = 4;

// The texts a trail keeps; each step takes a word per block of the set.
const size_t kTrailSteps = 16;

}  // namespace

bool SymbolSet::Load(IndexSegments& index, const Spelling& spelling, const std::string& currentDirectory) {
    segments_.clear();
    blockCount_ = 0;
    files_.clear();
    tagCount_ = 0;
    if (!index.ReadAllParts() || !file_.OpenForReading(index.Path())) return false;
    for (const IndexSegment& stored : index.Segments()) {
        if (!LoadSegment(stored, spelling, currentDirectory)) return false;
        tagCount_ += stored.info.tagCount;
    }
    return true;
}

bool SymbolSet::SameLiveFiles(const IndexSegments& index) const {
    const std::vector<IndexSegment>& stored = index.Segments();
    if (stored.size() != segments_.size()) return false;
    for (size_t s = 0; s < stored.size(); ++s) {
        const std::vector<int32_t>& blockOf = stored[s].blockOf;
        const std::vector<char>& live = segments_[s].live;
        if (blockOf.size() != live.size()) return false;
        for (size_t f = 0; f < live.size(); ++f) {
            if ((blockOf[f] >= 0) != (live[f] != 0)) return false;
        }
    }
    return true;
}

// Each directory is spelled once: its files need not stand together in the segment.
void SymbolSet::AddFiles(const IndexSegment& stored, const Spelling& spelling, const std::string& currentDirectory,
                         SymbolSegment& segment) {
    struct SpelledDirectory {
        std::string shown;
        bool current;
    };
    std::unordered_map<std::string_view, size_t> known;  // a stored directory: its place below
    std::vector<SpelledDirectory> spelled;
    const uint32_t count = stored.info.FileCount();
    files_.reserve(files_.size() + count);
    for (uint32_t f = 0; f < count; ++f) {
        const IndexedFile file = FileEntryAt(stored.files, f);
        const std::string_view path = file.pathOffset < stored.paths.size() ? stored.paths.c_str() + file.pathOffset : "";
        const size_t backslash = path.rfind('\\');
        const size_t directoryLength = backslash == std::string_view::npos ? 0 : backslash + 1;
        const auto [place, isNew] = known.emplace(path.substr(0, directoryLength), spelled.size());
        if (isNew) {
            // A spelling changes the directory only: the name ends the shown path.
            const std::string shown = spelling(std::string(path));
            const size_t nameLength = std::min(path.size() - directoryLength, shown.size());
            spelled.push_back(SpelledDirectory{shown.substr(0, shown.size() - nameLength),
                                               DirectoryOf(std::string(path)) == currentDirectory});
        }
        const SpelledDirectory& directory = spelled[place->second];
        segment.live.push_back(stored.blockOf[f] >= 0 ? 1 : 0);
        segment.inCurrentDirectory.push_back(directory.current ? 1 : 0);
        segment.shown.push_back(static_cast<uint32_t>(files_.size()));
        files_.push_back(directory.shown);
        files_.back().append(path.substr(directoryLength));
    }
}

// The blocks are laid out in pages; then each page is read, checked, rid of dead tags,
// given its names' bytes and cut down to its names on a thread of its own.
bool SymbolSet::LoadSegment(const IndexSegment& stored, const Spelling& spelling, const std::string& currentDirectory) {
    SymbolSegment segment;
    AddFiles(stored, spelling, currentDirectory, segment);
    const bool anyDead = std::count(segment.live.begin(), segment.live.end(), 0) != 0;
    std::vector<BlockEntry> entries;
    for (uint32_t i = 0; i < stored.info.BlockCount(); ++i) entries.push_back(BlockEntryAt(stored.blockTable, i));
    if (!LayOutPages(stored, entries, segment) ||
        !PreparePages(file_, entries, stored.info.blocks.offset, anyDead, segment)) {
        return false;
    }
    segment.firstBlock = blockCount_;
    blockCount_ += segment.blocks.size();
    segments_.push_back(std::move(segment));
    return true;
}

const uint64_t* MatchTrail::Begin(std::string folded, size_t blockCount) {
    while (!steps_.empty() && folded.compare(0, steps_.back().folded.size(), steps_.back().folded) != 0) {
        steps_.pop_back();
    }
    next_.folded = std::move(folded);
    next_.names.assign(blockCount, 0);
    return steps_.empty() ? nullptr : steps_.back().names.data();
}

void MatchTrail::End() {
    // The same text again (letter case aside) takes the place of its step.
    if (!steps_.empty() && steps_.back().folded == next_.folded) steps_.pop_back();
    // A long text keeps the steps of its last letters: taking many of them back then
    // searches every name again.
    if (steps_.size() == kTrailSteps) steps_.erase(steps_.begin());
    steps_.push_back(std::move(next_));
    next_ = Step();
}

SymbolMatches SymbolSet::Match(const std::string& text, size_t limit, MatchTrail* trail) const {
    SymbolMatches matches;
    if (text.empty() || limit == 0) return matches;
    NameBits bits{nullptr, nullptr};
    if (trail != nullptr) {
        bits.searched = trail->Begin(FoldCase(text), blockCount_);
        bits.matched = trail->Marks();
    }
    std::vector<Chunk> chunks;
    for (const SymbolSegment& segment : segments_) {
        for (size_t first = 0; first < segment.pages.size(); first += kPagesPerChunk) {
            chunks.push_back(Chunk{&segment, first, std::min(segment.pages.size(), first + kPagesPerChunk)});
        }
    }
    std::vector<ChunkResult> results;
    const size_t threshold = ScanChunks(chunks, text, limit, bits, blockCount_, results);
    for (const ChunkResult& result : results) {
        for (uint64_t count : result.counts) matches.matched += count;
    }
    std::vector<RankedRow> ranked;
    RowMaker maker(file_, files_);
    for (size_t i = 0; i < chunks.size(); ++i) maker.AddRows(chunks[i], results[i].candidates, threshold, ranked);
    matches.incomplete = maker.Incomplete();
    const size_t shown = std::min(limit, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + shown, ranked.end(), Better);
    for (size_t i = 0; i < shown; ++i) matches.rows.push_back(std::move(ranked[i].row));
    if (trail != nullptr) trail->End();
    return matches;
}
