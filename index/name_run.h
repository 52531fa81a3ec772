// The names and tags of some stored files, gathered in memory and handed on in name
// order: one run of the index builder. The builder closes a run once it holds
// kRunBytes, so that a large tree never has all its names in memory at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "index/name_blocks.h"

class NameRun {
public:
    // The number of `name` in the run, added when new. `firstInFile` tells whether the
    // name is met for the first time in the file numbered `file`: a file's later copies
    // of a name are no names a search finds.
    uint32_t Intern(std::string_view name, uint32_t file, bool& firstInFile);
    // Tags are added file by file, in ctags order within a file.
    void AddTag(uint32_t name, const NameTag& tag);
    bool Empty() const { return tags_.empty(); }
    // About what the run holds in memory.
    size_t MemoryBytes() const;

    using NameHandler = std::function<bool(std::string_view name, const std::vector<NameTag>& tags)>;
    // Calls handler for every name that has tags, in ascending byte order, with its tags
    // in the order added; stops at the first false, which it returns.
    bool ForEachName(const NameHandler& handler) const;
    void Clear();

private:
    struct Name {
        uint32_t offset;
        uint32_t length;
    };
    // The slot keeps what a look-up needs, so that most look-ups touch nothing else.
    struct Slot {
        uint32_t hash;
        uint32_t name;      // the name's number + 1; 0 when the slot is empty
        uint32_t lastFile;  // the last file the name was met in, + 1
    };
    struct Tag {
        uint32_t name;
        NameTag tag;
    };

    std::string_view NameAt(uint32_t index) const;
    void Grow();
    std::vector<uint32_t> SortedNames() const;

    std::string bytes_;
    std::vector<Name> names_;
    std::vector<Slot> slots_;
    std::vector<Tag> tags_;
};
