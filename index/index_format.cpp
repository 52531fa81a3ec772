/*
 * Converts the index's header, catalog and table entries between structs and little-endian bytes,
 * and computes the checksums and fingerprints stored with them. Each record has one layout
 * template, run with a FieldWriter to append or a FieldReader to take, so both directions share
 * one field order. The parse functions check sizes before they read fields and return false on a
 * mismatch, while the functions ending in At leave the bounds to the caller. Changing a layout,
 * Mix or Checksum makes existing index files unreadable.
 */
#include "index/index_format.h"

#include <cstring>

namespace {

const size_t kHeaderTextSize = 24;  // the header text and its padding
// The 24 bytes of text plus fields of 4, 4, 8, 4, 4 and 8 bytes; the header's own checksum is
// stored from here on.
const size_t kHeaderChecksummed = 56;
// Four parts of three u64 each and two u64 counts, 112 bytes; it must stay equal to what
// SegmentLayout writes.
const size_t kSegmentInfoSize = 4 * 24 + 16;

const uint64_t kMix = 0x9E3779B97F4A7C15ull;

// A product carries changes only towards the high bits; the shift brings them back down, so that
// they affect the low bits too before the next word comes in.
uint64_t Mix(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * kMix;
    return hash ^ (hash >> 29);
}

std::string HeaderText() {
    std::string text(kNameIndexHeader);
    text.resize(kHeaderTextSize, '\0');
    return text;
}

// The layouts of the records, each stated once for both ways: a cursor that writes
// appends each field, one that reads takes each from where it stands.
class FieldWriter {
public:
    explicit FieldWriter(std::string& out) : out_(out) {}
    // The field's declared type picks the overload, so widening a struct member also changes the
    // bytes in the file.
    void operator()(uint32_t value) { AppendU32(out_, value); }
    void operator()(uint64_t value) { AppendU64(out_, value); }
    void operator()(IndexState state) { AppendU32(out_, static_cast<uint32_t>(state)); }

private:
    std::string& out_;
};

class FieldReader {
public:
    // No bounds are checked here: the caller must already know that the whole record lies within
    // bytes.
    FieldReader(std::string_view bytes, size_t at) : bytes_(bytes), at_(at) {}
    void operator()(uint32_t& value) {
        value = U32At(bytes_, at_);
        at_ += 4;
    }
    void operator()(uint64_t& value) {
        value = U64At(bytes_, at_);
        at_ += 8;
    }
    // Any value: the caller checks it.
    void operator()(IndexState& state) {
        uint32_t value;
        (*this)(value);
        state = static_cast<IndexState>(value);
    }

private:
    const std::string_view bytes_;
    size_t at_;
};

// After the header text, up to its checksum.
template <typename Cursor, typename Header>
void HeaderLayout(Cursor& field, Header& header) {
    field(header.version);
    field(header.state);
    field(header.catalogOffset);
    field(header.catalogLength);
    field(header.generation);
    field(header.catalogChecksum);
}

template <typename Cursor, typename Part>
void PartLayout(Cursor& field, Part& part) {
    field(part.offset);
    field(part.length);
    field(part.checksum);
}

template <typename Cursor, typename Segment>
void SegmentLayout(Cursor& field, Segment& segment) {
    PartLayout(field, segment.blocks);
    PartLayout(field, segment.blockTable);
    PartLayout(field, segment.files);
    PartLayout(field, segment.paths);
    field(segment.nameCount);
    field(segment.tagCount);
}

// Eight u32 and one u64 give the 40 bytes of kFileEntrySize, the step FileEntryAt uses; change
// them together.
template <typename Cursor, typename File>
void FileEntryLayout(Cursor& field, File& file) {
    field(file.blockOffset);
    field(file.used);
    field(file.sizeLow);
    field(file.sizeHigh);
    field(file.timeLow);
    field(file.timeHigh);
    field(file.pathOffset);
    field(file.tagCount);
    field(file.fingerprint);
}

template <typename Cursor, typename Entry>
void BlockEntryLayout(Cursor& field, Entry& entry) {
    field(entry.offset);
    field(entry.namesLength);
    field(entry.length);
    field(entry.checksum);
}

bool PartFits(const IndexPart& part, uint64_t fileSize) {
    // Subtracting avoids the overflow that offset + length could have. In a file of 100 bytes, a
    // part at 90 fits with length 10 but not with 11.
    return part.offset <= fileSize && part.length <= fileSize - part.offset;
}

}  // namespace

uint64_t Checksum(std::string_view bytes, uint64_t seed) {
    // The length goes in first because the tail is padded with zeros: without it, "a" and "a"
    // followed by a zero byte would give the same checksum.
    uint64_t hash = Mix(seed ^ kMix, bytes.size());
    size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        hash = Mix(hash, word);
    }
    uint64_t tail = 0;
    if (at < bytes.size()) std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
    return Mix(hash, tail);
}

uint64_t FileFingerprint(std::string_view path, uint32_t sizeLow, uint32_t sizeHigh, uint32_t timeLow,
                         uint32_t timeHigh) {
    // Mixed in place: this runs for every file of the tree on every call.
    const uint64_t hash = Mix(Checksum(path), uint64_t(sizeHigh) << 32 | sizeLow);
    // Fingerprints are stored in the file table and compared with newly computed ones, so the
    // order of the words, size before time, is part of the format.
    return Mix(hash, uint64_t(timeHigh) << 32 | timeLow);
}

void AppendVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        // The high bit says that more bytes follow: 300 becomes 0xAC (its low seven bits, 0x2C,
        // with the flag) and then 0x02.
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

bool ReadVarint(std::string_view bytes, size_t& at, uint64_t& value) {
    uint64_t result = 0;
    // The shift limit stops the loop after ten bytes, so a run of continuation bytes cannot shift
    // by 64 or more; at and value are set only on success.
    for (size_t i = at, shift = 0; i < bytes.size() && shift < 64; ++i, shift += 7) {
        const uint8_t byte = static_cast<uint8_t>(bytes[i]);
        result |= uint64_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            value = result;
            at = i + 1;
            return true;
        }
    }
    return false;
}

void AppendU32(std::string& out, uint32_t value) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.append(bytes, 4);
}

void AppendU64(std::string& out, uint64_t value) {
    AppendU32(out, static_cast<uint32_t>(value));
    AppendU32(out, static_cast<uint32_t>(value >> 32));
}

uint32_t U32At(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    // Starts at the last byte, so 78 56 34 12 gives 0x12345678. The cast keeps a char of 0x80 or
    // more from being sign-extended over the higher bytes.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

uint64_t U64At(std::string_view bytes, size_t at) {
    return U32At(bytes, at) | (uint64_t(U32At(bytes, at + 4)) << 32);
}

std::string WriteHeader(const IndexHeader& header) {
    std::string bytes = HeaderText();
    FieldWriter field(bytes);
    HeaderLayout(field, header);
    // The checksum is computed before its 8 bytes are appended, so it covers exactly the first 56
    // and the result is 64 bytes long.
    AppendU64(bytes, Checksum(bytes));
    return bytes;
}

bool ParseHeader(std::string_view bytes, IndexHeader& header) {
    if (bytes.size() < kIndexHeaderSize || bytes.substr(0, kHeaderTextSize) != HeaderText()) return false;
    // The size test above keeps this read inside bytes.
    if (U64At(bytes, kHeaderChecksummed) != Checksum(bytes.substr(0, kHeaderChecksummed))) return false;
    IndexHeader read;
    FieldReader field(bytes, kHeaderTextSize);
    HeaderLayout(field, read);
    const bool knownState = static_cast<uint32_t>(read.state) <= static_cast<uint32_t>(IndexState::StoresPending);
    if (read.version != kNameIndexVersion || !knownState) return false;
    // Assigned only once everything has passed, so a failed parse leaves the caller's header as it
    // was.
    header = read;
    return true;
}

std::string WriteCatalog(const std::vector<SegmentInfo>& segments) {
    std::string bytes;
    AppendU32(bytes, static_cast<uint32_t>(segments.size()));
    FieldWriter field(bytes);
    for (const SegmentInfo& segment : segments) SegmentLayout(field, segment);
    return bytes;
}

bool ParseCatalog(std::string_view bytes, uint64_t fileSize, std::vector<SegmentInfo>& segments) {
    if (bytes.size() < 4) return false;
    const uint32_t count = U32At(bytes, 0);
    // The exact size is required before any segment is read, which bounds the loop: two segments
    // need 4 + 2 * 112 = 228 bytes. The 64-bit product cannot overflow for any u32 count.
    if (bytes.size() != 4 + uint64_t(count) * kSegmentInfoSize) return false;
    segments.clear();
    FieldReader field(bytes, 4);
    for (uint32_t i = 0; i < count; ++i) {
        SegmentInfo segment;
        SegmentLayout(field, segment);
        for (const IndexPart* part : {&segment.blocks, &segment.blockTable, &segment.files, &segment.paths}) {
            // From here on a failure can leave segments partly filled, so callers must discard it
            // on false.
            if (!PartFits(*part, fileSize)) return false;
        }
        // Tables must hold whole entries, because BlockCount and FileCount divide these lengths
        // and would silently drop a remainder.
        if (segment.blockTable.length % kBlockEntrySize != 0 || segment.files.length % kFileEntrySize != 0) return false;
        segments.push_back(segment);
    }
    return true;
}

void AppendFileEntry(std::string& out, const IndexedFile& file) {
    FieldWriter field(out);
    FileEntryLayout(field, file);
}

IndexedFile FileEntryAt(std::string_view table, size_t index) {
    IndexedFile file;
    // The index must be below the table's entry count; entry 3 starts at byte 120.
    FieldReader field(table, index * kFileEntrySize);
    FileEntryLayout(field, file);
    return file;
}

void AppendBlockEntry(std::string& out, const BlockEntry& entry) {
    FieldWriter field(out);
    BlockEntryLayout(field, entry);
}

BlockEntry BlockEntryAt(std::string_view table, size_t index) {
    BlockEntry entry;
    FieldReader field(table, index * kBlockEntrySize);
    BlockEntryLayout(field, entry);
    return entry;
}
