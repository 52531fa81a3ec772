/*
 * Encodes sorted names and their tags into blocks and decodes them again. A block is two runs of
 * bytes: the names part holds each name's shared prefix length, suffix and tag count, and the tags
 * part holds the tags in the same order. The decoder moves through both with separate positions,
 * so tags passed over must still be parsed before later ones can be read. Damage found on the way
 * is remembered and ends the reading until Start.
 */
#include "index/name_blocks.h"

#include <algorithm>

#include "index/index_format.h"

namespace {

size_t SharedPrefix(std::string_view a, std::string_view b) {
    const size_t limit = std::min(a.size(), b.size());
    size_t shared = 0;
    while (shared < limit && a[shared] == b[shared]) ++shared;
    return shared;
}

}  // namespace

void AppendTags(std::string& out, const NameTag* tags, size_t count) {
    uint32_t file = 0;
    for (size_t i = 0; i < count; ++i) {
        // Files must not descend, since the difference is unsigned: file 3 after 5 would give
        // 4294967294, which ReadTag refuses. Files 2, 2, 7 are stored as 2, 0, 5.
        AppendVarint(out, tags[i].file - file);
        AppendVarint(out, static_cast<uint32_t>(tags[i].line));
        out += tags[i].kind;
        file = tags[i].file;
    }
}

void NameBlockEncoder::Add(std::string_view name, const NameTag* tags, size_t count) {
    // The first name of a block is stored whole, so a block decodes without the one before. After
    // "park", "parse" becomes 3, 2, "se" and its tag count.
    const size_t shared = count_ == 0 ? 0 : SharedPrefix(previous_, name);
    AppendVarint(names_, shared);
    AppendVarint(names_, name.size() - shared);
    names_.append(name.data() + shared, name.size() - shared);
    AppendVarint(names_, count);
    AppendTags(tags_, tags, count);
    previous_.assign(name.data(), name.size());
    ++count_;
}

bool NameBlockEncoder::Full() const { return count_ >= kNamesPerBlock; }

std::string NameBlockEncoder::Take(uint32_t& namesLength) {
    namesLength = static_cast<uint32_t>(names_.size());
    std::string block = std::move(names_);
    block += tags_;
    names_.clear();
    tags_.clear();
    previous_.clear();
    count_ = 0;
    return block;
}

void NameBlockEncoder::TakeInto(std::string& block, uint32_t& namesLength) {
    namesLength = static_cast<uint32_t>(names_.size());
    // Copying instead of moving leaves names_ its capacity for the next block.
    block.assign(names_);
    block += tags_;
    names_.clear();
    tags_.clear();
    previous_.clear();
    count_ = 0;
}

void NameBlockDecoder::Start(std::string_view block, uint32_t namesLength) {
    namesAt_ = tagsAt_ = 0;
    name_.clear();
    tagCount_ = pendingTags_ = 0;
    // No name is current yet, so the first Next must not count tags as pending.
    tagsRead_ = true;
    damaged_ = namesLength > block.size();
    names_ = damaged_ ? std::string_view() : block.substr(0, namesLength);
    tags_ = damaged_ ? std::string_view() : block.substr(namesLength);
}

bool NameBlockDecoder::Next() {
    if (damaged_ || namesAt_ == names_.size()) return false;
    if (!tagsRead_) pendingTags_ += tagCount_;
    uint64_t shared = 0, suffix = 0, count = 0;
    // A prefix longer than the previous name would make resize below pad it with zero bytes.
    if (!ReadVarint(names_, namesAt_, shared) || shared > name_.size() || !ReadVarint(names_, namesAt_, suffix) ||
        suffix > names_.size() - namesAt_) {
        damaged_ = true;
        return false;
    }
    name_.resize(static_cast<size_t>(shared));
    name_.append(names_.data() + namesAt_, static_cast<size_t>(suffix));
    namesAt_ += static_cast<size_t>(suffix);
    // Each tag takes at least one byte, so a larger count cannot be true.
    if (!ReadVarint(names_, namesAt_, count) || count > tags_.size()) {
        damaged_ = true;
        return false;
    }
    tagCount_ = count;
    tagsRead_ = false;
    return true;
}

bool NameBlockDecoder::ReadTags(std::vector<NameTag>& tags) {
    // A second call for the same name returns false without marking damage.
    if (damaged_ || tagsRead_ || !SkipPendingTags()) return false;
    uint32_t file = 0;
    for (uint64_t i = 0; i < tagCount_; ++i) {
        NameTag tag;
        if (!ReadTag(file, tag)) return false;
        tags.push_back(tag);
    }
    tagsRead_ = true;
    return true;
}

// Only the places of skipped tags matter, not their files.
bool NameBlockDecoder::SkipPendingTags() {
    NameTag ignored;
    for (; pendingTags_ > 0; --pendingTags_) {
        uint32_t file = 0;
        if (!ReadTag(file, ignored)) return false;
    }
    return true;
}

bool NameBlockDecoder::ReadTag(uint32_t& file, NameTag& tag) {
    uint64_t delta = 0, line = 0;
    // The file sum is checked by subtraction, before the addition could wrap.
    if (!ReadVarint(tags_, tagsAt_, delta) || !ReadVarint(tags_, tagsAt_, line) || tagsAt_ >= tags_.size() ||
        delta > UINT32_MAX - file || line > UINT32_MAX) {
        damaged_ = true;
        return false;
    }
    file += static_cast<uint32_t>(delta);
    tag.file = file;
    tag.line = static_cast<int32_t>(static_cast<uint32_t>(line));
    tag.kind = tags_[tagsAt_++];
    return true;
}
