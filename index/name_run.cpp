/*
 * Interns names into numbers and sorts them only when they are handed on. The bytes of the names
 * stand end to end in one string, a hash table with linear probing finds a name's number, and tags
 * refer to it. Intern gives the number that AddTag expects, and ForEachName joins the tags to the
 * sorted names.
 */
#include "index/name_run.h"

#include <algorithm>

#include "index/index_format.h"

namespace {

// The first eight bytes, most significant first, so that the numbers order as the bytes
// (a name holds no NUL, so a shorter name's padding orders it first).
uint64_t PrefixOf(std::string_view name) {
    uint64_t prefix = 0;
    // "ab" gives 0x6162000000000000: the bytes enter from the top and zeros fill up the eight.
    for (size_t i = 0; i < 8; ++i) prefix = (prefix << 8) | (i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    return prefix;
}

uint32_t HashOf(std::string_view name) { return static_cast<uint32_t>(Checksum(name)); }

}  // namespace

uint32_t NameRun::Intern(std::string_view name, uint32_t file, bool& firstInFile) {
    // At most half the slots are filled, so the probing below meets an empty slot and ends: with
    // 1024 slots, the table doubles before the 513th name goes in.
    if ((names_.size() + 1) * 2 > slots_.size()) Grow();
    const uint32_t hash = HashOf(name);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.name == 0) {
            slot = Slot{hash, static_cast<uint32_t>(names_.size()) + 1, file + 1};
            names_.push_back(Name{static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(name.size())});
            bytes_.append(name.data(), name.size());
            firstInFile = true;
            return slot.name - 1;
        }
        if (slot.hash == hash && NameAt(slot.name - 1) == name) {
            // Only the last file is remembered, so files must come one after another: a name met
            // in file 4, then 5, then 4 again would count as first once more.
            firstInFile = slot.lastFile != file + 1;
            slot.lastFile = file + 1;
            return slot.name - 1;
        }
    }
}

void NameRun::AddTag(uint32_t name, const NameTag& tag) { tags_.push_back(Tag{name, tag}); }

size_t NameRun::MemoryBytes() const {
    return bytes_.capacity() + names_.capacity() * sizeof(Name) + slots_.capacity() * sizeof(Slot) +
           tags_.capacity() * sizeof(Tag);
}

void NameRun::Clear() {
    // Swapping with an empty string gives up the capacity, which MemoryBytes counts and clear()
    // could keep.
    std::string().swap(bytes_);
    std::vector<Name>().swap(names_);
    std::vector<Slot>().swap(slots_);
    std::vector<Tag>().swap(tags_);
}

std::string_view NameRun::NameAt(uint32_t index) const {
    return std::string_view(bytes_).substr(names_[index].offset, names_[index].length);
}

void NameRun::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, 0, 0});
    // The size stays a power of two, which the mask needs; the stored hashes place the slots anew
    // without reading a name.
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.name == 0) continue;
        size_t at = slot.hash & mask;
        while (slots_[at].name != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

std::vector<uint32_t> NameRun::SortedNames() const {
    std::vector<std::pair<uint64_t, uint32_t>> keys(names_.size());
    for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = {PrefixOf(NameAt(i)), i};
    std::sort(keys.begin(), keys.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return NameAt(a.second) < NameAt(b.second);
    });
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].second;
    return order;
}

// The tags are grouped by name with one counting pass: where each name's tags begin in
// a list of tag numbers, which keeps them in the order added.
bool NameRun::ForEachName(const NameHandler& handler) const {
    std::vector<uint32_t> start(names_.size() + 1, 0);
    // Counts go one place up so that the sums become starts: tags of names 0, 2, 0 among three
    // names give 0, 2, 2, 3, and name 1 has none.
    for (const Tag& tag : tags_) ++start[tag.name + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    std::vector<uint32_t> byName(tags_.size());
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < tags_.size(); ++i) byName[next[tags_[i].name]++] = i;
    std::vector<NameTag> tags;
    for (uint32_t name : SortedNames()) {
        // A pool name that no tag uses finds nothing.
        if (start[name] == start[name + 1]) continue;
        tags.clear();
        for (uint32_t at = start[name]; at < start[name + 1]; ++at) tags.push_back(tags_[byName[at]].tag);
        if (!handler(NameAt(name), tags)) return false;
    }
    return true;
}
