/*
 * Collects the files that directory listings find, looks them up by full path, tracks which still
 * need indexing and sorts them for storing. A file's number is its position in files_; names_ and
 * directories_ hold its path, and slots_ leads from a path's hash to the number. Listings go in
 * first, then stored records are checked against them, and what is still pending remains to be
 * indexed. pending_ has to follow each change of a file's flag.
 */
#include "store/source_file_table.h"

#include <windows.h>

#include <algorithm>
#include <functional>

namespace {

// Serves the look-up in memory alone: the buckets that decide the store order come from HashPath.
uint32_t PathHash(std::string_view path) { return static_cast<uint32_t>(std::hash<std::string_view>()(path)); }

// Compares the texts a + b and c + d byte by byte, as std::string compares, without
// joining them.
int CompareJoined(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    for (;;) {
        if (a.empty()) std::swap(a, b);
        if (c.empty()) std::swap(c, d);
        if (a.empty() || c.empty()) return a.empty() ? (c.empty() ? 0 : -1) : 1;
        const size_t common = std::min(a.size(), c.size());
        const int order = a.substr(0, common).compare(c.substr(0, common));
        if (order != 0) return order;
        a.remove_prefix(common);
        c.remove_prefix(common);
    }
}

}  // namespace

// % keeps the sign of its left side, hence the second fold: with 21 buckets, -2 becomes 19, and 5
// goes through 26 back to 5.
int32_t HashBucket(int32_t hash) { return ((hash % kHashBuckets) + kHashBuckets) % kHashBuckets; }

void SourceFileTable::AddDirectory(const std::string& directory, const std::vector<ListedFile>& listed) {
    // Goes in before the loop, because Insert files each entry under the last directory.
    directories_.push_back(Dir{directory, HashBucket(HashPath(directory))});
    std::string path;
    for (const ListedFile& entry : listed) {
        if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        path.assign(directory).append(entry.name);
        if (path.size() < kRecordPathSize && Find(path) == npos) Insert(path, entry);
    }
}

// The path must not be in the table yet. Growing first keeps at least half the slots free, so that
// a probe in SlotOf comes to an end: the 513th file turns 1024 slots into 2048.
void SourceFileTable::Insert(const std::string& path, const ListedFile& listed) {
    if ((files_.size() + 1) * 2 > slots_.size()) GrowSlots();
    File file;
    file.directory = static_cast<uint32_t>(directories_.size() - 1);
    file.nameOffset = static_cast<uint32_t>(names_.size());
    file.nameLength = static_cast<uint16_t>(listed.name.size());
    file.pathBucket = static_cast<uint8_t>(HashBucket(HashPath(path)));
    file.pending = 1;
    file.hash = PathHash(path);
    file.sizeLow = listed.sizeLow;
    file.sizeHigh = listed.sizeHigh;
    file.writeTimeLow = listed.writeTime.dwLowDateTime;
    file.writeTimeHigh = listed.writeTime.dwHighDateTime;
    names_ += listed.name;
    slots_[SlotOf(path, file.hash)] = static_cast<uint32_t>(files_.size() + 1);
    files_.push_back(file);
    ++pending_;
}

bool SourceFileTable::HasPath(const File& file, std::string_view path) const {
    const std::string& directory = directories_[file.directory].path;
    return path.size() == directory.size() + file.nameLength && path.compare(0, directory.size(), directory) == 0 &&
           path.substr(directory.size()) == Name(file);
}

// The slot that holds the file of `path`, or the free slot where it would go.
size_t SourceFileTable::SlotOf(std::string_view path, uint32_t hash) const {
    // The slot count is a power of two, so the mask wraps the probe. slots_ must not be empty:
    // Find tests for that, and Insert grows it first.
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const uint32_t entry = slots_[at];
        if (entry == 0) return at;
        const File& file = files_[entry - 1];
        if (file.hash == hash && HasPath(file, path)) return at;
    }
}

void SourceFileTable::GrowSlots() {
    slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (size_t number = 0; number < files_.size(); ++number) {
        size_t at = files_[number].hash & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = static_cast<uint32_t>(number + 1);
    }
}

size_t SourceFileTable::Find(std::string_view path) const {
    if (slots_.empty()) return npos;
    const uint32_t entry = slots_[SlotOf(path, PathHash(path))];
    return entry == 0 ? npos : entry - 1;
}

bool SourceFileTable::MarkCurrent(const FindData& stored) {
    const size_t number = Find(RecordPath(stored));
    if (number == npos) return false;
    File& file = files_[number];
    const FindData found = Record(number);
    // A file that is no longer pending is refused, so a second block for the same path does not
    // count as current.
    if (!file.pending || found.dirHash != stored.dirHash || found.pathHash != stored.pathHash ||
        !IsCurrentBlock(found, stored)) {
        return false;
    }
    file.pending = 0;
    --pending_;
    return true;
}

void SourceFileTable::MarkAllCurrent() {
    for (File& file : files_) file.pending = 0;
    pending_ = 0;
}

void SourceFileTable::MarkAllPending() {
    for (File& file : files_) file.pending = 1;
    pending_ = files_.size();
}

std::string SourceFileTable::Path(size_t number) const {
    const File& file = files_[number];
    return directories_[file.directory].path + std::string(Name(file));
}

FindData SourceFileTable::Record(size_t number) const {
    const File& file = files_[number];
    FindData record;
    record.dirHash = directories_[file.directory].bucket;
    record.pathHash = file.pathBucket;
    SetRecordPath(record, Path(number));
    record.needsUpdate = file.pending;
    record.sizeLow = file.sizeLow;
    record.sizeHigh = file.sizeHigh;
    record.writeTimeLow = file.writeTimeLow;
    record.writeTimeHigh = file.writeTimeHigh;
    return record;
}

bool SourceFileTable::PrecedesInStore(const File& a, const File& b) const {
    const Dir& x = directories_[a.directory];
    const Dir& y = directories_[b.directory];
    if (x.bucket != y.bucket) return x.bucket < y.bucket;
    if (a.pathBucket != b.pathBucket) return a.pathBucket < b.pathBucket;
    if (a.directory == b.directory) return Name(a) < Name(b);
    return CompareJoined(x.path, Name(a), y.path, Name(b)) < 0;
}

std::vector<uint32_t> SourceFileTable::StoreOrder() const {
    std::vector<uint32_t> order(files_.size());
    for (size_t number = 0; number < order.size(); ++number) order[number] = static_cast<uint32_t>(number);
    // Full paths are unique in the table, so no two files tie and the unstable sort still gives
    // one order.
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return PrecedesInStore(files_[a], files_[b]); });
    return order;
}
