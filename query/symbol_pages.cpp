#include "query/symbol_pages.h"

#include <algorithm>
#include <cstring>

#include "index/name_blocks.h"
#include "query/name_scan.h"

namespace {

// The bytes of name blocks in one page: about the work of one thread's turn, and well
// below the size at which the heap gives a block memory of its own.
const uint64_t kPageBytes = 256 * 1024;

// The NameBytes of all of a block's names together; false at damage.
bool BlockNameBytes(std::string_view block, const SymbolBlock& entry, NameScanner& names, uint32_t& bytes) {
    names.Start(block.substr(entry.offset, entry.namesLength));
    uint32_t count = 0;
    bytes = 0;
    while (names.Next()) {
        bytes |= names.Bytes();
        ++count;
    }
    return count > 0;
}

// Takes the tags of files that are no longer live out of the blocks of one page, each
// block re-encoded in its place; a name left without tags keeps a count of 0, which the
// search passes over. One set of buffers serves all the page's blocks.
class DeadTagDropper {
public:
    explicit DeadTagDropper(const std::vector<char>& live) : live_(live) {}

    // False at damage; `dropped` says whether the block was re-encoded.
    bool Drop(std::string& bytes, SymbolBlock& block, bool& dropped) {
        dropped = false;
        if (!HasDeadTags(bytes, block)) return !decoder_.Damaged();
        dropped = true;
        decoder_.Start(std::string_view(bytes).substr(block.offset, block.length), block.namesLength);
        while (decoder_.Next()) {
            tags_.clear();
            if (!decoder_.ReadTags(tags_)) return false;
            tags_.erase(std::remove_if(tags_.begin(), tags_.end(), [this](const NameTag& tag) { return !IsLive(tag); }),
                        tags_.end());
            encoder_.Add(decoder_.Name(), tags_.data(), tags_.size());
        }
        if (decoder_.Damaged()) return false;
        uint32_t namesLength = 0;
        encoder_.TakeInto(shorter_, namesLength);
        std::memcpy(&bytes[block.offset], shorter_.data(), shorter_.size());
        block.namesLength = namesLength;
        block.length = static_cast<uint32_t>(shorter_.size());
        return true;
    }

private:
    bool IsLive(const NameTag& tag) const { return tag.file < live_.size() && live_[tag.file]; }

    bool HasDeadTags(const std::string& bytes, const SymbolBlock& block) {
        decoder_.Start(std::string_view(bytes).substr(block.offset, block.length), block.namesLength);
        while (decoder_.Next()) {
            tags_.clear();
            if (!decoder_.ReadTags(tags_)) return false;
            for (const NameTag& tag : tags_) {
                if (!IsLive(tag)) return true;
            }
        }
        return false;
    }

    const std::vector<char>& live_;
    NameBlockDecoder decoder_;
    NameBlockEncoder encoder_;
    std::vector<NameTag> tags_;
    std::string shorter_;
};

// Keeps the names part of each block of a page, and the tags part too where tags were
// dropped; for the others, where the tags stay in the index file.
void KeepNamesParts(SymbolSegment& segment, const std::vector<BlockEntry>& entries, uint64_t blocksOffset,
                    const std::vector<char>& dropped, SymbolPage& page) {
    std::string kept;
    kept.reserve(page.bytes.size() / 2);
    for (uint32_t i = page.firstBlock; i < page.firstBlock + page.blockCount; ++i) {
        SymbolBlock& block = segment.blocks[i];
        const size_t offset = kept.size();
        if (dropped[i - page.firstBlock]) {
            kept.append(page.bytes, block.offset, block.length);
        } else {
            kept.append(page.bytes, block.offset, block.namesLength);
            block.tagsAt = blocksOffset + entries[i].offset + entries[i].namesLength;
            block.tagsLength = entries[i].length - entries[i].namesLength;
            block.length = block.namesLength;
        }
        block.offset = static_cast<uint32_t>(offset);
    }
    page.bytes = std::string(kept.data(), kept.size());  // a string assigned to keeps its room
}

}  // namespace

bool PreparePage(const IndexFile& file, std::mutex& reading, SymbolSegment& segment,
                 const std::vector<BlockEntry>& entries, uint64_t blocksOffset, bool anyDead, SymbolPage& page) {
    const BlockEntry& last = entries[page.firstBlock + page.blockCount - 1];
    const uint64_t start = entries[page.firstBlock].offset;
    {
        const std::lock_guard<std::mutex> lock(reading);
        if (!file.ReadAt(blocksOffset + start, static_cast<size_t>(uint64_t(last.offset) + last.length - start),
                         page.bytes)) {
            return false;
        }
    }
    NameScanner names;
    DeadTagDropper dropper(segment.live);
    std::vector<char> dropped(page.blockCount, 0);
    for (uint32_t i = page.firstBlock; i < page.firstBlock + page.blockCount; ++i) {
        SymbolBlock& block = segment.blocks[i];
        bool droppedHere = false;
        if (uint64_t(block.offset) + block.length > page.bytes.size() ||
            static_cast<uint32_t>(Checksum(std::string_view(page.bytes).substr(block.offset, block.length))) !=
                entries[i].checksum ||
            (anyDead && !dropper.Drop(page.bytes, block, droppedHere))) {
            return false;
        }
        dropped[i - page.firstBlock] = droppedHere ? 1 : 0;
        if (!BlockNameBytes(page.bytes, block, names, block.nameBytes)) return false;
    }
    KeepNamesParts(segment, entries, blocksOffset, dropped, page);
    return true;
}

bool LayOutPages(const IndexSegment& stored, const std::vector<BlockEntry>& entries, SymbolSegment& segment) {
    for (uint32_t first = 0; first < entries.size();) {
        SymbolPage page;
        page.firstBlock = first;
        uint64_t length = 0;
        while (first + page.blockCount < entries.size() &&
               (page.blockCount == 0 || length + entries[first + page.blockCount].length <= kPageBytes)) {
            length += entries[first + page.blockCount++].length;
        }
        const BlockEntry& start = entries[first];
        if (start.offset + length > stored.info.blocks.length) return false;
        for (uint32_t i = first; i < first + page.blockCount; ++i) {
            segment.blocks.push_back(SymbolBlock{entries[i].offset - start.offset, entries[i].namesLength,
                                                 entries[i].length, 0, 0, 0, entries[i].checksum});
        }
        first += page.blockCount;
        segment.pages.push_back(std::move(page));
    }
    return true;
}
