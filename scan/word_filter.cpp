#include "scan/word_filter.h"

#include <algorithm>
#include <cstring>

#include "config/data_files.h"
#include "win/fnv1a.h"

namespace {

// 12 to 24 bits a word (a power of two in all) and three probes: at most about one
// word in a hundred that is not there says "maybe".
const size_t kBitsPerWord = 12;
const int kProbes = 3;
// The words collected before duplicates are dropped, and the most a file may hold
// (4 MB of hashes) before its filter is not worth the memory.
const size_t kCompactAt = size_t(1) << 20;
const size_t kMostWords = size_t(1) << 19;
// Follows the header. The filters of files without it were made when every file was
// read in the code page, and those of UTF-8 files can lack words they hold (a lead byte
// took a word's first letter): they are read as none.
const uint32_t kFilterFormat = 2;

uint64_t Mix(uint64_t hash) {
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    return hash ^ (hash >> 33);
}

// The bit positions of a word in a filter of `bits` bits (a power of two).
template <typename Visit>
void ForEachProbe(uint64_t wordHash, size_t bits, Visit visit) {
    const uint64_t mixed = Mix(wordHash);
    const uint64_t step = (mixed >> 32) | 1;
    for (int probe = 0; probe < kProbes; ++probe) visit((mixed + step * static_cast<uint64_t>(probe)) & (bits - 1));
}

void AppendU32(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

std::string FilterFileHead() {
    std::string head(kWordFilterHeader);
    AppendU32(head, kFilterFormat);
    return head;
}

// Reads the binary layout in order; any read past the end makes the reader bad.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    bool AtEnd() const { return at_ == bytes_.size(); }
    bool Good() const { return good_; }
    uint32_t U32() {
        uint32_t value = 0;
        Copy(&value, 4);
        return value;
    }
    std::string_view Bytes(size_t count) {
        if (!Has(count)) return {};
        const std::string_view part = bytes_.substr(at_, count);
        at_ += count;
        return part;
    }
    void Copy(void* out, size_t count) {
        if (Has(count)) std::memcpy(out, bytes_.data() + at_, count);
        if (good_) at_ += count;
    }

private:
    bool Has(size_t count) {
        if (bytes_.size() - at_ < count) good_ = false;
        return good_;
    }
    std::string_view bytes_;
    size_t at_ = 0;
    bool good_ = true;
};

}  // namespace

uint64_t HashWord(std::string_view word) { return win::Fnv1a<uint64_t>(word); }

// The piece holds whole characters: none of them goes on after `end`.
void WordCollector::Feed(const std::string& piece, size_t end, bool last) {
    for (size_t i = 0; i < end && usable_;) {
        const SourceChar character = CharAt(encoding_, piece, i, end, true);
        if (character.word) {
            hash_ = win::Fnv1aAdd(inRun_ ? hash_ : win::kFnv1aOffset<uint64_t>, static_cast<unsigned char>(piece[i]));
            inRun_ = true;
        } else {
            EndRun();
        }
        i += character.length;
    }
    if (last) EndRun();
}

std::vector<uint64_t> WordCollector::TakeWords() {
    Compact();
    return std::move(words_);
}

void WordCollector::EndRun() {
    if (!inRun_) return;
    inRun_ = false;
    words_.push_back(hash_);
    if (words_.size() >= kCompactAt) Compact();
}

void WordCollector::Compact() {
    std::sort(words_.begin(), words_.end());
    words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
    if (words_.size() > kMostWords) {
        usable_ = false;
        std::vector<uint64_t>().swap(words_);
    }
}

// Bit i of the filter is bit i % 64 of word i / 64, which on a little-endian machine is
// bit i % 8 of byte i / 8: the bytes are the file's layout as they are.
WordFilter::WordFilter(const std::vector<uint64_t>& wordHashes) {
    size_t bits = 64;
    while (bits < wordHashes.size() * kBitsPerWord) bits *= 2;
    own_.assign(bits / 64, 0);
    for (const uint64_t word : wordHashes) {
        ForEachProbe(word, bits, [this](uint64_t bit) { own_[bit / 64] |= uint64_t(1) << (bit % 64); });
    }
    bits_ = reinterpret_cast<const unsigned char*>(own_.data());
    byteCount_ = bits / 8;
}

WordFilter WordFilter::Viewing(const unsigned char* bits, size_t byteCount) {
    WordFilter filter;
    filter.bits_ = bits;
    filter.byteCount_ = byteCount;
    return filter;
}

bool WordFilter::MayHold(uint64_t wordHash) const {
    if (byteCount_ == 0) return false;
    bool all = true;
    ForEachProbe(wordHash, byteCount_ * 8, [&](uint64_t bit) { all = all && (bits_[bit / 8] >> (bit % 8) & 1) != 0; });
    return all;
}

void WordFilterSet::Read(std::string bytes) {
    entries_.clear();
    putPaths_.clear();
    bytes_ = std::move(bytes);
    changed_ = false;
    const std::string head = FilterFileHead();
    if (bytes_.compare(0, head.size(), head) != 0) {
        changed_ = !bytes_.empty();
        bytes_.clear();
        return;
    }
    ByteReader reader(std::string_view(bytes_).substr(head.size()));
    while (reader.Good() && !reader.AtEnd()) {
        const std::string_view path = reader.Bytes(reader.U32());
        Entry entry;
        reader.Copy(&entry.stamp, sizeof entry.stamp);
        const uint32_t words = reader.U32();
        // A count that is no power of two, or more than the bytes left, is damage.
        if (words == 0 || (words & (words - 1)) != 0 || words > bytes_.size() / 8) break;
        const std::string_view bits = reader.Bytes(words * sizeof(uint64_t));
        entry.filter = WordFilter::Viewing(reinterpret_cast<const unsigned char*>(bits.data()), bits.size());
        if (reader.Good()) entries_[path] = std::move(entry);
    }
    if (!reader.Good() || !reader.AtEnd()) {
        entries_.clear();
        bytes_.clear();
        changed_ = true;
    }
}

const WordFilter* WordFilterSet::Find(const std::string& file, const FileStamp& stamp) {
    auto found = entries_.find(file);
    if (found == entries_.end() || !(found->second.stamp == stamp)) return nullptr;
    found->second.kept = true;
    return &found->second.filter;
}

void WordFilterSet::Put(const std::string& file, const FileStamp& stamp, WordFilter filter) {
    auto found = entries_.find(file);
    if (found == entries_.end()) {
        putPaths_.push_back(file);
        found = entries_.emplace(putPaths_.back(), Entry()).first;
    }
    Entry& entry = found->second;
    entry.stamp = stamp;
    entry.filter = std::move(filter);
    entry.kept = true;
    changed_ = true;
}

bool WordFilterSet::Changed() const {
    if (changed_) return true;
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& entry) { return !entry.second.kept; });
}

std::string WordFilterSet::Write() const {
    std::string out = FilterFileHead();
    size_t size = out.size();
    for (const auto& [path, entry] : entries_) size += 24 + path.size() + entry.filter.ByteCount();
    out.reserve(size);
    for (const auto& [path, entry] : entries_) {
        if (!entry.kept) continue;
        AppendU32(out, static_cast<uint32_t>(path.size()));
        out += path;
        out.append(reinterpret_cast<const char*>(&entry.stamp), sizeof entry.stamp);
        AppendU32(out, static_cast<uint32_t>(entry.filter.ByteCount() / sizeof(uint64_t)));
        out.append(reinterpret_cast<const char*>(entry.filter.Bytes()), entry.filter.ByteCount());
    }
    return out;
}
