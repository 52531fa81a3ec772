/*
 * Turns the tags of one source file into the payload of a database block, and reads such blocks
 * back. A payload is the file's record, the count and byte length of the name pool, the pool, the
 * entry count, the entries, and the extension pool behind its length; entries refer to texts by
 * pool offset. BlockBuilder gathers tags and lays them out, and StoreBlockPayload writes the
 * result. The readers come in two sets over the same layout, one fetching pieces from the block
 * file and one looking into a payload in memory; both go from record to names to entries to
 * extensions, as each part's place follows from the lengths before it.
 */
#include "store/tag_records.h"

#include <algorithm>
#include <cstring>

#include "win/fnv1a.h"

namespace {

// Copies the bytes because a count behind a pool of odd length is not aligned. The caller has to
// make sure that four bytes are there.
uint32_t U32At(std::string_view bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void AppendU32(std::string& payload, uint32_t value) {
    payload.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The record as it is stored: path NUL-padded, needsUpdate 1, reserved bytes 0.
FindData StoredRecord(const FindData& record) {
    FindData stored = record;
    // Cutting the path to one character less than the field makes SetRecordPath succeed even for a
    // record without a NUL, and its refill clears stale bytes behind the path, so equal files give
    // equal bytes.
    SetRecordPath(stored, RecordPath(record).substr(0, kRecordPathSize - 1));
    stored.needsUpdate = 1;
    std::memset(stored.reserved, 0, sizeof stored.reserved);
    return stored;
}

// A block's reads succeed for an empty range anywhere, and otherwise only for a range
// that starts within its used length and ends by its end.
bool PayloadHolds(std::string_view payload, uint64_t offset, uint64_t length) {
    // Subtracting after the offset test avoids a sum that could wrap. Of 100 bytes, offset 96 with
    // length 4 holds and with length 5 does not.
    return length == 0 || (offset < payload.size() && length <= payload.size() - offset);
}

}  // namespace

// Adds the bytes as signed values, whatever the compiler's plain char is, and leaves the
// remainder's sign for HashBucket to fold. With 21 buckets "ab" gives 195 and so 6, as does "ba";
// a lone byte 0xE9 counts as -23 and gives -2, bucket 19.
int32_t HashPath(const std::string& text) {
    int64_t sum = 0;
    for (char c : text) sum += static_cast<signed char>(c);
    return static_cast<int32_t>(sum % kHashBuckets);
}

bool SetRecordPath(FindData& record, const std::string& path) {
    // One byte stays for the NUL; a path that is too long leaves the record as it was.
    if (path.size() >= kRecordPathSize) return false;
    std::memset(record.path, 0, sizeof record.path);
    std::memcpy(record.path, path.data(), path.size());
    return true;
}

// The search stops at the end of the field, so a path that fills it without a NUL comes back
// whole.
std::string RecordPath(const FindData& record) {
    const void* end = std::memchr(record.path, '\0', sizeof record.path);
    const size_t length = end ? static_cast<const char*>(end) - record.path : sizeof record.path;
    return std::string(record.path, length);
}

// Gives the record a write time that does not match the file's real one, so that MarkCurrent
// leaves the file pending at a later check instead of taking the block for current.
FindData NotReadRecord(FindData record) {
    record.writeTimeLow = UINT32_MAX;
    record.writeTimeHigh = UINT32_MAX;
    return record;
}

// The buckets and needsUpdate are left out: MarkCurrent compares the buckets itself, and the flag
// is stored as 1 whatever the file's state.
bool IsCurrentBlock(const FindData& found, const FindData& stored) {
    return RecordPath(found) == RecordPath(stored) && found.sizeLow == stored.sizeLow &&
           found.sizeHigh == stored.sizeHigh && found.writeTimeLow == stored.writeTimeLow &&
           found.writeTimeHigh == stored.writeTimeHigh;
}

// Returns where the text starts in the pool and adds it only if it is new. "main", "x", "main"
// give 0, 5 and 0, with a count of 2 and 7 bytes, each text ending in a NUL. Growing before the
// probe keeps free slots, on which the loop relies to end.
uint32_t BlockBuilder::Pool::Offset(std::string_view text) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const uint32_t hash = win::Fnv1a<uint32_t>(text);  // short texts, mostly identifiers
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (!slot.used) {
            slot = Slot{static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(text.size()), hash, true};
            bytes_.append(text.data(), text.size());
            bytes_ += '\0';
            ++count_;
            return slot.offset;
        }
        // The length has to match as well, or a text could be taken for a longer one that begins
        // with it.
        if (slot.hash == hash && slot.length == text.size() &&
            std::string_view(bytes_).substr(slot.offset, slot.length) == text) {
            return slot.offset;
        }
    }
}

void BlockBuilder::Pool::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot());
    const size_t mask = slots_.size() - 1;
    // Slots move with their hash and offset, so no text is read again and offsets already handed
    // out stay valid.
    for (const Slot& slot : old) {
        if (!slot.used) continue;
        size_t at = slot.hash & mask;
        while (slots_[at].used) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

void BlockBuilder::Add(std::string_view name, int32_t line, char kind, std::string_view extension) {
    sTagInfoSave entry;
    entry.nameOffset = names_.Offset(name);
    entry.line = line;
    entry.kind = kind;
    entry.extensionOffset = extensions_.Offset(extension);
    entries_.push_back(entry);
}

// Appends without clearing, and leaves the builder as it is. The 16 bytes reserved are the four
// counts and lengths.
void BlockBuilder::AppendPayload(const FindData& record, std::string& payload) const {
    const FindData stored = StoredRecord(record);
    payload.reserve(payload.size() + sizeof stored + 16 + names_.Bytes().size() +
                    entries_.size() * sizeof(sTagInfoSave) + extensions_.Bytes().size());
    payload.append(reinterpret_cast<const char*>(&stored), sizeof stored);
    // Counts distinct names, not tags: three tags named main, x and main store 2 here and 3 as the
    // entry count.
    AppendU32(payload, names_.Count());
    AppendU32(payload, static_cast<uint32_t>(names_.Bytes().size()));
    payload += names_.Bytes();
    AppendU32(payload, static_cast<uint32_t>(entries_.size()));
    payload.append(reinterpret_cast<const char*>(entries_.data()), entries_.size() * sizeof(sTagInfoSave));
    AppendU32(payload, static_cast<uint32_t>(extensions_.Bytes().size()));
    payload += extensions_.Bytes();
}

void FileTagsPayload(const FindData& record, const TagList& tags, std::string& payload) {
    BlockBuilder block;
    for (const TagData& tag : tags) block.Add(tag.name, tag.line, tag.kind, tag.extension);
    payload.clear();
    block.AppendPayload(record, payload);
}

bool StoreFileTags(UCBlockFile& tagFile, const FindData& record, const TagList& tags) {
    std::string payload;
    FileTagsPayload(record, tags, payload);
    return StoreBlockPayload(tagFile, payload);
}

bool StoreBlockPayload(UCBlockFile& tagFile, std::string_view payload, int32_t* stored) {
    // Block lengths are 32 bits wide; without this test the cast below would cut a longer payload
    // short.
    if (payload.size() > UINT32_MAX) return false;
    const uint32_t length = static_cast<uint32_t>(payload.size());
    const int32_t block = tagFile.AllocBlock(length);
    if (block < 0) return false;
    // A block whose bytes did not all reach the file stays uncommitted; the next load
    // turns it into free space.
    if (!tagFile.WriteBlock(block, 0, payload.data(), length) || !tagFile.CommitBlock(block)) return false;
    // Set only after the commit, so on failure the caller's value stays as it was.
    if (stored != nullptr) *stored = block;
    return true;
}

bool ReadFileRecord(UCBlockFile& tagFile, int32_t block, FindData& record) {
    if (!tagFile.ReadBlock(block, 0, &record, sizeof record)) return false;
    // Ends the path within its field whatever the block holds.
    record.path[kRecordPathSize - 1] = '\0';
    return true;
}

bool ReadCount(UCBlockFile& tagFile, int32_t block, uint32_t offset, uint32_t& value) {
    return tagFile.ReadBlock(block, offset, &value, sizeof value);
}

bool ReadTagEntries(UCBlockFile& tagFile, int32_t block, uint32_t offset, uint32_t count,
                    std::vector<sTagInfoSave>& entries) {
    // Multiplied in 64 bits, so that a huge count from the file is refused below and does not wrap
    // to a small length. The entries are resized only once the read has succeeded.
    const uint64_t length = uint64_t(count) * sizeof(sTagInfoSave);
    std::string bytes;
    if (length > UINT32_MAX ||
        !tagFile.ReadBlock(block, offset, bytes, static_cast<uint32_t>(length))) {
        return false;
    }
    entries.resize(count);
    if (count != 0) std::memcpy(entries.data(), bytes.data(), bytes.size());
    return true;
}

// Follows the counts from part to part and wants the last part to end exactly at the used length.
// Each name takes at least its NUL, so more names than pool bytes cannot be right. Offsets inside
// the entries are not looked at; PoolText copes with those beyond a pool.
bool BlockLayoutHolds(UCBlockFile& tagFile, int32_t block) {
    const uint64_t used = tagFile.UsedLength(block);
    uint32_t nameCount = 0, namePool = 0, entries = 0, extensionPool = 0;
    if (!ReadCount(tagFile, block, kNameCountOffset, nameCount) ||
        !ReadCount(tagFile, block, kNamePoolLengthOffset, namePool) || nameCount > namePool) {
        return false;
    }
    const uint64_t entriesAt = uint64_t(kNamePoolOffset) + namePool;
    // The comparison with the used length comes before the cast, so the offset is known to fit 32
    // bits.
    if (entriesAt + 4 > used || !ReadCount(tagFile, block, static_cast<uint32_t>(entriesAt), entries)) return false;
    const uint64_t extensionsAt = entriesAt + 4 + uint64_t(entries) * sizeof(sTagInfoSave);
    if (extensionsAt + 4 > used || !ReadCount(tagFile, block, static_cast<uint32_t>(extensionsAt), extensionPool)) {
        return false;
    }
    return extensionsAt + 4 + extensionPool == used;
}

// Fetches the start of the block in one read, the whole block if it is short. The same head then
// goes to ReadBlockNames, which reads on only if the names reach past it.
bool ReadBlockHead(UCBlockFile& tagFile, int32_t block, std::string& head, FindData& record) {
    const uint32_t length = std::min(tagFile.UsedLength(block), kBlockHeadSize);
    if (!tagFile.ReadBlock(block, 0, head, length) || head.size() < sizeof record) return false;
    std::memcpy(&record, head.data(), sizeof record);
    record.path[kRecordPathSize - 1] = '\0';
    return true;
}

bool ReadBlockNames(UCBlockFile& tagFile, int32_t block, std::string& head, BlockNames& names) {
    if (head.size() < kNamePoolOffset) return false;
    const uint32_t poolLength = U32At(head, kNamePoolLengthOffset);
    // Through the entry count, which ends the part that every block must have.
    const uint64_t end = uint64_t(kNamePoolOffset) + poolLength + 4;
    if (end > tagFile.UsedLength(block)) return false;
    // With a head of 1000 bytes and an end at 1500, the 500 bytes from 1000 on are read and added.
    if (end > head.size()) {
        std::string rest;
        const uint32_t have = static_cast<uint32_t>(head.size());
        if (!tagFile.ReadBlock(block, have, rest, static_cast<uint32_t>(end - have))) return false;
        head += rest;
    }
    names.nameCount = U32At(head, kNameCountOffset);
    // Taken after the head has grown, since growing may move its bytes. The view points into head,
    // which must stay unchanged for as long as names is used.
    names.namePool = std::string_view(head).substr(kNamePoolOffset, poolLength);
    names.entryCount = U32At(head, kNamePoolOffset + poolLength);
    names.entriesOffset = kNamePoolOffset + poolLength + 4;
    return true;
}

bool ReadExtensionPool(UCBlockFile& tagFile, int32_t block, const BlockNames& names, std::string& pool) {
    const uint64_t at = names.entriesOffset + uint64_t(names.entryCount) * sizeof(sTagInfoSave);
    uint32_t length = 0;
    return at + 4 <= UINT32_MAX && ReadCount(tagFile, block, static_cast<uint32_t>(at), length) &&
           tagFile.ReadBlock(block, static_cast<uint32_t>(at + 4), pool, length);
}

bool PayloadRecord(std::string_view payload, FindData& record) {
    if (payload.size() < sizeof record) return false;
    std::memcpy(&record, payload.data(), sizeof record);
    record.path[kRecordPathSize - 1] = '\0';
    return true;
}

bool PayloadNames(std::string_view payload, BlockNames& names) {
    // Limits the size as ReadBlockHead limits the head, so that this and ReadBlockNames refuse the
    // same payloads at this step.
    if (std::min<size_t>(payload.size(), kBlockHeadSize) < kNamePoolOffset) return false;
    const uint32_t poolLength = U32At(payload, kNamePoolLengthOffset);
    if (uint64_t(kNamePoolOffset) + poolLength + 4 > payload.size()) return false;
    names.nameCount = U32At(payload, kNameCountOffset);
    names.namePool = payload.substr(kNamePoolOffset, poolLength);
    names.entryCount = U32At(payload, kNamePoolOffset + poolLength);
    names.entriesOffset = kNamePoolOffset + poolLength + 4;
    return true;
}

bool PayloadEntries(std::string_view payload, const BlockNames& names, std::vector<sTagInfoSave>& entries) {
    const uint64_t length = uint64_t(names.entryCount) * sizeof(sTagInfoSave);
    if (length > UINT32_MAX || !PayloadHolds(payload, names.entriesOffset, length)) return false;
    entries.resize(names.entryCount);
    if (length != 0) std::memcpy(entries.data(), payload.data() + names.entriesOffset, length);
    return true;
}

// Each range is tested before it is read, the length first and then the pool it announces. The
// view handed back is good only while the payload's bytes stay in place.
bool PayloadExtensionPool(std::string_view payload, const BlockNames& names, std::string_view& pool) {
    const uint64_t at = names.entriesOffset + uint64_t(names.entryCount) * sizeof(sTagInfoSave);
    if (at + 4 > UINT32_MAX || !PayloadHolds(payload, at, 4)) return false;
    const uint32_t length = U32At(payload, at);
    if (!PayloadHolds(payload, at + 4, length)) return false;
    pool = length == 0 ? std::string_view() : payload.substr(at + 4, length);
    return true;
}

// Adds to the tags already in the list. Everything is read before the first tag is added, so a
// failed read leaves the list untouched.
bool ReadBlockTags(UCBlockFile& tagFile, int32_t block, TagList& tags) {
    std::string head, extensions;
    FindData record;
    BlockNames names;
    std::vector<sTagInfoSave> entries;
    if (!ReadBlockHead(tagFile, block, head, record) || !ReadBlockNames(tagFile, block, head, names) ||
        !ReadTagEntries(tagFile, block, names.entriesOffset, names.entryCount, entries) ||
        !ReadExtensionPool(tagFile, block, names, extensions)) {
        return false;
    }
    const std::string namePool(names.namePool);
    for (const sTagInfoSave& entry : entries) {
        TagData tag;
        tag.name = PoolText(namePool, entry.nameOffset);
        tag.line = entry.line;
        tag.kind = entry.kind;
        tag.extension = PoolText(extensions, entry.extensionOffset);
        tags.push_back(std::move(tag));
    }
    return true;
}

// Reads up to the next NUL, or to the pool's end if there is none; an offset past the pool gives
// an empty text. In the 7 bytes of "main" and "x", offset 5 gives "x" and offset 7 nothing.
std::string PoolText(const std::string& pool, uint32_t offset) {
    if (offset >= pool.size()) return std::string();
    const size_t end = pool.find('\0', offset);
    return pool.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}
