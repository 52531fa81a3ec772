#include "index/index_format.h"

#include <cstring>

namespace {

const size_t kHeaderTextSize = 24;  // the header text and its padding
const size_t kHeaderChecksummed = 56;
const size_t kSegmentInfoSize = 4 * 24 + 16;

const uint64_t kMix = 0x9E3779B97F4A7C15ull;

uint64_t Mix(uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * kMix;
    return hash ^ (hash >> 29);
}

std::string HeaderText() {
    std::string text(kNameIndexHeader);
    text.resize(kHeaderTextSize, '\0');
    return text;
}

void AppendPart(std::string& out, const IndexPart& part) {
    AppendU64(out, part.offset);
    AppendU64(out, part.length);
    AppendU64(out, part.checksum);
}

IndexPart PartAt(std::string_view bytes, size_t at) {
    return IndexPart{U64At(bytes, at), U64At(bytes, at + 8), U64At(bytes, at + 16)};
}

bool PartFits(const IndexPart& part, uint64_t fileSize) {
    return part.offset <= fileSize && part.length <= fileSize - part.offset;
}

}  // namespace

uint64_t Checksum(std::string_view bytes, uint64_t seed) {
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
    return Mix(hash, uint64_t(timeHigh) << 32 | timeLow);
}

void AppendVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

bool ReadVarint(std::string_view bytes, size_t& at, uint64_t& value) {
    uint64_t result = 0;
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
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

uint64_t U64At(std::string_view bytes, size_t at) {
    return U32At(bytes, at) | (uint64_t(U32At(bytes, at + 4)) << 32);
}

std::string WriteHeader(const IndexHeader& header) {
    std::string bytes = HeaderText();
    AppendU32(bytes, header.version);
    AppendU32(bytes, static_cast<uint32_t>(header.state));
    AppendU64(bytes, header.catalogOffset);
    AppendU32(bytes, header.catalogLength);
    AppendU32(bytes, header.generation);
    AppendU64(bytes, header.catalogChecksum);
    AppendU64(bytes, Checksum(bytes));
    return bytes;
}

bool ParseHeader(std::string_view bytes, IndexHeader& header) {
    if (bytes.size() < kIndexHeaderSize || bytes.substr(0, kHeaderTextSize) != HeaderText()) return false;
    if (U64At(bytes, kHeaderChecksummed) != Checksum(bytes.substr(0, kHeaderChecksummed))) return false;
    header.version = U32At(bytes, 24);
    const uint32_t state = U32At(bytes, 28);
    if (header.version != kNameIndexVersion || state > static_cast<uint32_t>(IndexState::StoresPending)) return false;
    header.state = static_cast<IndexState>(state);
    header.catalogOffset = U64At(bytes, 32);
    header.catalogLength = U32At(bytes, 40);
    header.generation = U32At(bytes, 44);
    header.catalogChecksum = U64At(bytes, 48);
    return true;
}

std::string WriteCatalog(const std::vector<SegmentInfo>& segments) {
    std::string bytes;
    AppendU32(bytes, static_cast<uint32_t>(segments.size()));
    for (const SegmentInfo& segment : segments) {
        AppendPart(bytes, segment.blocks);
        AppendPart(bytes, segment.blockTable);
        AppendPart(bytes, segment.files);
        AppendPart(bytes, segment.paths);
        AppendU64(bytes, segment.nameCount);
        AppendU64(bytes, segment.tagCount);
    }
    return bytes;
}

bool ParseCatalog(std::string_view bytes, uint64_t fileSize, std::vector<SegmentInfo>& segments) {
    if (bytes.size() < 4) return false;
    const uint32_t count = U32At(bytes, 0);
    if (bytes.size() != 4 + uint64_t(count) * kSegmentInfoSize) return false;
    segments.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 4 + size_t(i) * kSegmentInfoSize;
        SegmentInfo segment;
        segment.blocks = PartAt(bytes, at);
        segment.blockTable = PartAt(bytes, at + 24);
        segment.files = PartAt(bytes, at + 48);
        segment.paths = PartAt(bytes, at + 72);
        segment.nameCount = U64At(bytes, at + 96);
        segment.tagCount = U64At(bytes, at + 104);
        for (const IndexPart* part : {&segment.blocks, &segment.blockTable, &segment.files, &segment.paths}) {
            if (!PartFits(*part, fileSize)) return false;
        }
        if (segment.blockTable.length % kBlockEntrySize != 0 || segment.files.length % kFileEntrySize != 0) return false;
        segments.push_back(segment);
    }
    return true;
}

void AppendFileEntry(std::string& out, const IndexedFile& file) {
    for (uint32_t value : {file.blockOffset, file.used, file.sizeLow, file.sizeHigh, file.timeLow, file.timeHigh,
                           file.pathOffset, file.tagCount}) {
        AppendU32(out, value);
    }
    AppendU64(out, file.fingerprint);
}

IndexedFile FileEntryAt(std::string_view table, size_t index) {
    const size_t at = index * kFileEntrySize;
    IndexedFile file;
    file.blockOffset = U32At(table, at);
    file.used = U32At(table, at + 4);
    file.sizeLow = U32At(table, at + 8);
    file.sizeHigh = U32At(table, at + 12);
    file.timeLow = U32At(table, at + 16);
    file.timeHigh = U32At(table, at + 20);
    file.pathOffset = U32At(table, at + 24);
    file.tagCount = U32At(table, at + 28);
    file.fingerprint = U64At(table, at + 32);
    return file;
}

void AppendBlockEntry(std::string& out, const BlockEntry& entry) {
    AppendU32(out, entry.offset);
    AppendU32(out, entry.namesLength);
    AppendU32(out, entry.length);
    AppendU32(out, entry.checksum);
}

BlockEntry BlockEntryAt(std::string_view table, size_t index) {
    const size_t at = index * kBlockEntrySize;
    return BlockEntry{U32At(table, at), U32At(table, at + 4), U32At(table, at + 8), U32At(table, at + 12)};
}
