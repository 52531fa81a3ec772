#include "scan/word_filter.h"

#include <algorithm>
#include <cstring>

#include "config/data_files.h"
#include "paths/path.h"

namespace {

const uint64_t kFnvOffset = 0xcbf29ce484222325ull;
const uint64_t kFnvPrime = 0x100000001b3ull;
// About 12 bits a word and three probes: roughly one miss in fifty says "maybe".
const size_t kBitsPerWord = 12;
const int kProbes = 3;
// The words collected before duplicates are dropped, and the most a file may hold
// (4 MB of hashes) before its filter is not worth the memory.
const size_t kCompactAt = size_t(1) << 20;
const size_t kMostWords = size_t(1) << 19;

bool IsWordByte(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           byte == '_';
}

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

uint64_t HashWord(std::string_view word) {
    uint64_t hash = kFnvOffset;
    for (const char c : word) hash = (hash ^ static_cast<unsigned char>(c)) * kFnvPrime;
    return hash;
}

void WordCollector::Feed(const std::string& piece, size_t end, bool last) {
    for (size_t i = 0; i < end && usable_;) {
        const unsigned char byte = static_cast<unsigned char>(piece[i]);
        if (byte < 0x80) {
            if (IsWordByte(byte)) {
                hash_ = ((inRun_ ? hash_ : kFnvOffset) ^ byte) * kFnvPrime;
                inRun_ = true;
            } else {
                EndRun();
            }
            ++i;
            continue;
        }
        size_t length = std::min(CharLengthAt(piece, i), end - i);
        if (length == 2 && piece[i + 1] == '\n') length = 1;
        EndRun();
        i += length;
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

WordFilter::WordFilter(const std::vector<uint64_t>& wordHashes) {
    size_t bits = 64;
    while (bits < wordHashes.size() * kBitsPerWord) bits *= 2;
    bits_.assign(bits / 64, 0);
    for (const uint64_t word : wordHashes) {
        ForEachProbe(word, bits, [this](uint64_t bit) { bits_[bit / 64] |= uint64_t(1) << (bit % 64); });
    }
}

WordFilter WordFilter::FromBits(std::vector<uint64_t> bits) {
    WordFilter filter;
    filter.bits_ = std::move(bits);
    return filter;
}

bool WordFilter::MayHold(uint64_t wordHash) const {
    if (bits_.empty()) return false;
    bool all = true;
    ForEachProbe(wordHash, bits_.size() * 64,
                 [&](uint64_t bit) { all = all && (bits_[bit / 64] >> (bit % 64) & 1) != 0; });
    return all;
}

std::string WordFilterFileName(const std::string& tempDir, const std::string& projectName) {
    if (projectName.empty()) return tempDir + "ref_file";
    return tempDir + projectName + ".ref";
}

void WordFilterSet::Read(const std::string& bytes) {
    entries_.clear();
    changed_ = false;
    const std::string_view header(kWordFilterHeader);
    if (bytes.compare(0, header.size(), header) != 0) {
        changed_ = !bytes.empty();
        return;
    }
    ByteReader reader(std::string_view(bytes).substr(header.size()));
    while (reader.Good() && !reader.AtEnd()) {
        const std::string path(reader.Bytes(reader.U32()));
        Entry entry;
        reader.Copy(&entry.stamp, sizeof entry.stamp);
        const uint32_t words = reader.U32();
        // A count that is no power of two, or more than the bytes left, is damage.
        if (words == 0 || (words & (words - 1)) != 0 || words > bytes.size() / 8) break;
        std::vector<uint64_t> bits(words);
        reader.Copy(bits.data(), words * sizeof(uint64_t));
        entry.filter = WordFilter::FromBits(std::move(bits));
        if (reader.Good()) entries_[path] = std::move(entry);
    }
    if (!reader.Good() || !reader.AtEnd()) {
        entries_.clear();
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
    Entry& entry = entries_[file];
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
    std::string out(kWordFilterHeader);
    for (const auto& [path, entry] : entries_) {
        if (!entry.kept) continue;
        AppendU32(out, static_cast<uint32_t>(path.size()));
        out += path;
        out.append(reinterpret_cast<const char*>(&entry.stamp), sizeof entry.stamp);
        const std::vector<uint64_t>& bits = entry.filter.Bits();
        AppendU32(out, static_cast<uint32_t>(bits.size()));
        out.append(reinterpret_cast<const char*>(bits.data()), bits.size() * sizeof(uint64_t));
    }
    return out;
}
