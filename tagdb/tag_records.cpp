/*
 * Defines how one source file's tags are laid out in a block, and reads them back. A block holds
 * the file record, the name count, the name pool with its length, the entry count, the entries,
 * and the extension pool with its length. BlockPayload builds this whole in memory and
 * StoreFileTags writes it; the readers fetch single parts by offset. Entries refer to texts by
 * their offset in a pool. Numbers and structs are copied as raw memory, so changing a struct or
 * the order of parts changes the stored format.
 */
#include "tagdb/tag_records.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Distinct texts, each stored once with its NUL, in order of first use.
class StringPool {
public:
    // Adding "foo", "bar", "foo" returns 0, 4, 0: the repeated text gets its first offset and the
    // pool does not grow.
    uint32_t Offset(const std::string& text) {
        auto found = offsets.find(text);
        if (found != offsets.end()) return found->second;
        const uint32_t offset = static_cast<uint32_t>(bytes.size());
        bytes.append(text.c_str(), text.size() + 1);
        offsets.emplace(text, offset);
        return offset;
    }
    // Counts distinct texts, which can be fewer than the tags that use them.
    uint32_t Count() const { return static_cast<uint32_t>(offsets.size()); }
    const std::string& Bytes() const { return bytes; }

private:
    std::string bytes;
    std::map<std::string, uint32_t> offsets;
};

// Copies the bytes because the offset need not be aligned for a uint32_t. The caller must have
// checked that four bytes are there.
uint32_t U32At(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void AppendU32(std::string& payload, uint32_t value) {
    payload.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendPool(std::string& payload, const StringPool& pool) {
    // The length is in bytes and includes the NUL of each text.
    AppendU32(payload, static_cast<uint32_t>(pool.Bytes().size()));
    payload += pool.Bytes();
}

// The record as it is stored: path NUL-padded, needsUpdate 1, reserved bytes 0.
FindData StoredRecord(const FindData& record) {
    FindData stored = record;
    // The path is cut to leave room for its NUL, because SetRecordPath refuses a longer one and
    // would leave the field as it was.
    SetRecordPath(stored, RecordPath(record).substr(0, kRecordPathSize - 1));
    stored.needsUpdate = 1;
    std::memset(stored.reserved, 0, sizeof stored.reserved);
    return stored;
}

std::string BlockPayload(const FindData& record, const TagList& tags) {
    StringPool names;
    StringPool extensions;
    std::vector<sTagInfoSave> entries(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        entries[i].nameOffset = names.Offset(tags[i].name);
        entries[i].line = tags[i].line;
        entries[i].kind = tags[i].kind;
        entries[i].extensionOffset = extensions.Offset(tags[i].extension);
    }
    // From here the order of the appends is the block layout that the readers compute their
    // offsets from.
    const FindData stored = StoredRecord(record);
    std::string payload(reinterpret_cast<const char*>(&stored), sizeof stored);
    AppendU32(payload, names.Count());
    AppendPool(payload, names);
    AppendU32(payload, static_cast<uint32_t>(entries.size()));
    payload.append(reinterpret_cast<const char*>(entries.data()), entries.size() * sizeof(sTagInfoSave));
    AppendPool(payload, extensions);
    return payload;
}

}  // namespace

std::string TagFileName(const std::string& tempDir, const std::string& projectName) {
    if (projectName.empty()) return tempDir + "tag_file";
    return tempDir + projectName + ".tag";
}

// Bytes are added as signed values, so 0xE4 counts as -28. The remainder takes the sign of the sum
// and can therefore be negative.
int32_t HashPath(const std::string& text) {
    int64_t sum = 0;
    for (char c : text) sum += static_cast<signed char>(c);
    return static_cast<int32_t>(sum % kHashBuckets);
}

bool SetRecordPath(FindData& record, const std::string& path) {
    // A path that fills the whole field is refused too, as no NUL would fit; the record is then
    // unchanged.
    if (path.size() >= kRecordPathSize) return false;
    std::memset(record.path, 0, sizeof record.path);
    std::memcpy(record.path, path.data(), path.size());
    return true;
}

std::string RecordPath(const FindData& record) {
    // Works without a terminating NUL as well: the whole field is then the path.
    const void* end = std::memchr(record.path, '\0', sizeof record.path);
    const size_t length = end ? static_cast<const char*>(end) - record.path : sizeof record.path;
    return std::string(record.path, length);
}

// Failure is not reported to the caller; the file then simply has no committed block from this
// call.
void StoreFileTags(UCBlockFile& tagFile, const FindData& record, const TagList& tags) {
    const std::string payload = BlockPayload(record, tags);
    if (payload.size() > UINT32_MAX) return;
    const uint32_t length = static_cast<uint32_t>(payload.size());
    const int32_t block = tagFile.AllocBlock(length);
    if (block < 0) return;
    // A block whose bytes did not all reach the file stays uncommitted; the next load
    // turns it into free space.
    if (tagFile.WriteBlock(block, 0, payload.data(), length)) tagFile.CommitBlock(block);
}

bool ReadFileRecord(UCBlockFile& tagFile, int32_t block, FindData& record) {
    if (!tagFile.ReadBlock(block, 0, &record, sizeof record)) return false;
    // Forces an end to the path, whatever bytes the block held.
    record.path[kRecordPathSize - 1] = '\0';
    return true;
}

bool ReadCount(UCBlockFile& tagFile, int32_t block, uint32_t offset, uint32_t& value) {
    return tagFile.ReadBlock(block, offset, &value, sizeof value);
}

bool ReadTagEntries(UCBlockFile& tagFile, int32_t block, uint32_t offset, uint32_t count,
                    std::vector<sTagInfoSave>& entries) {
    // Multiplied in 64 bits, so that a damaged count cannot wrap around to a small length that
    // passes the check.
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

bool ReadBlockHead(UCBlockFile& tagFile, int32_t block, std::string& head, FindData& record) {
    // A block shorter than the usual head is read only as far as it is used.
    const uint32_t length = std::min(tagFile.UsedLength(block), kBlockHeadSize);
    if (!tagFile.ReadBlock(block, 0, head, length) || head.size() < sizeof record) return false;
    std::memcpy(&record, head.data(), sizeof record);
    record.path[kRecordPathSize - 1] = '\0';
    return true;
}

// Expects the head that ReadBlockHead filled, and lengthens it when the name pool reaches beyond
// it.
bool ReadBlockNames(UCBlockFile& tagFile, int32_t block, std::string& head, BlockNames& names) {
    if (head.size() < kNamePoolOffset) return false;
    const uint32_t poolLength = U32At(head, kNamePoolLengthOffset);
    // Through the entry count, which ends the part that every block must have.
    const uint64_t end = uint64_t(kNamePoolOffset) + poolLength + 4;
    // Checked before reading, so a damaged pool length never leads to a read past the block's used
    // part.
    if (end > tagFile.UsedLength(block)) return false;
    if (end > head.size()) {
        std::string rest;
        const uint32_t have = static_cast<uint32_t>(head.size());
        if (!tagFile.ReadBlock(block, have, rest, static_cast<uint32_t>(end - have))) return false;
        head += rest;
    }
    names.nameCount = U32At(head, kNameCountOffset);
    // This is a view into head, taken after the append that may move its bytes. The caller must
    // keep head alive and unchanged while using it.
    names.namePool = std::string_view(head).substr(kNamePoolOffset, poolLength);
    names.entryCount = U32At(head, kNamePoolOffset + poolLength);
    names.entriesOffset = kNamePoolOffset + poolLength + 4;
    return true;
}

// With "a" and "bc" in the pool, offset 2 gives "bc". An offset past the end gives an empty text,
// and a missing NUL gives all that remains.
std::string PoolText(const std::string& pool, uint32_t offset) {
    if (offset >= pool.size()) return std::string();
    const size_t end = pool.find('\0', offset);
    return pool.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
}
