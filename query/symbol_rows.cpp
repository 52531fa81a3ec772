/*
 * Turns the candidates a name scan kept into rows and defines their order. For each block with a
 * candidate inside the threshold, AddRows gets the bytes through ReadBlock and has AddBlockRows
 * decode them. All three walk forward only, so candidates must come in block order and, within a
 * block, in name order.
 */
#include "query/symbol_rows.h"

#include "index/name_match.h"

bool Better(const RankedRow& a, const RankedRow& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.length != b.length) return a.length < b.length;
    // When just one of the two is elsewhere, a goes first exactly if that one is b.
    if (a.elsewhere != b.elsewhere) return b.elsewhere;
    if (a.folded != b.folded) return a.folded < b.folded;
    if (a.row.name != b.row.name) return a.row.name < b.row.name;
    if (*a.row.file != *b.row.file) return *a.row.file < *b.row.file;
    return a.row.line < b.row.line;
}

void RowMaker::AddRows(const Chunk& chunk, const std::vector<Candidate>& candidates, size_t threshold,
                       std::vector<RankedRow>& ranked) {
    const SymbolSegment& segment = *chunk.segment;
    size_t pageIndex = chunk.firstPage;
    for (size_t next = 0; next < candidates.size();) {
        // Skipping here, before the block is looked up, spares a file read for blocks whose
        // candidates all rank too low.
        if (candidates[next].key > threshold) {
            ++next;
            continue;
        }
        const uint32_t block = candidates[next].block;
        while (block >= segment.pages[pageIndex].firstBlock + segment.pages[pageIndex].blockCount) ++pageIndex;
        std::string_view bytes;
        if (ReadBlock(segment.pages[pageIndex], segment.blocks[block], bytes)) {
            AddBlockRows(segment, bytes, segment.blocks[block].namesLength, candidates, threshold, next, ranked);
        } else {
            incomplete_ = true;
        }
        // Damage: what the block had left is not shown.
        while (next < candidates.size() && candidates[next].block == block) ++next;
    }
}

// The whole block: its names from the page, and its tags from the index file when they
// stayed there, the two checked against the block's checksum.
bool RowMaker::ReadBlock(const SymbolPage& page, const SymbolBlock& entry, std::string_view& bytes) {
    bytes = std::string_view(page.bytes).substr(entry.offset, entry.length);
    // Such a block was re-encoded without its dead tags, so the checksum of the stored block no
    // longer fits it.
    if (entry.tagsAt == 0) return true;
    if (!file_.ReadAt(entry.tagsAt, entry.tagsLength, tags_)) return false;
    whole_.assign(bytes.data(), bytes.size());
    whole_ += tags_;
    // The view now points into whole_, which the next block read from the file overwrites.
    bytes = whole_;
    return static_cast<uint32_t>(Checksum(whole_)) == entry.checksum;
}

void RowMaker::AddBlockRows(const SymbolSegment& segment, std::string_view bytes, uint32_t namesLength,
                            const std::vector<Candidate>& candidates, size_t threshold, size_t& next,
                            std::vector<RankedRow>& ranked) {
    const uint32_t block = candidates[next].block;
    NameBlockDecoder decoder(bytes, namesLength);
    // The candidate tests come before Next(), so decoding stops after the block's last candidate.
    // With candidates at positions 2 and 5, names 0 to 5 are decoded and only two have their tags
    // read.
    for (uint32_t position = 0; next < candidates.size() && candidates[next].block == block && decoder.Next();
         ++position) {
        const Candidate& candidate = candidates[next];
        if (candidate.position != position) continue;
        // Advancing before the threshold test lets a low-ranked candidate be passed over without
        // stalling the loop.
        ++next;
        tagList_.clear();
        if (candidate.key > threshold || !decoder.ReadTags(tagList_)) continue;
        const std::string name(decoder.Name());
        const std::string folded = FoldCase(name);
        for (const NameTag& tag : tagList_) {
            // The bounds check also covers inCurrentDirectory and shown, which have one entry per
            // file like live.
            if (tag.file >= segment.live.size() || !segment.live[tag.file]) continue;
            ranked.push_back(RankedRow{candidate.key, name.size(), !segment.inCurrentDirectory[tag.file], folded,
                                       SymbolRow{name, &files_[segment.shown[tag.file]], tag.line, tag.kind}});
        }
    }
}
