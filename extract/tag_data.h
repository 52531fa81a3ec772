// One tag as ctags reports it: what the output parser produces and the tag records
// store, as a record of its own (TagData) or as a view into the output (TagView).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TagData {
    std::string name;
    std::string file;  // never filled: the records keep the path of the indexed file instead
    int32_t line = 0;
    char kind = 0;
    std::string extension;
};

using TagList = std::vector<TagData>;

// A tag while its line is parsed: the texts point into ctags's output, the extension
// (its fields joined by blanks) into the parser; valid for the call it is handed to.
struct TagView {
    std::string_view name;
    std::string_view file;  // as ctags printed it
    int32_t line = 0;
    char kind = 0;
    std::string_view extension;
};

// Where the tags of ctags runs go: Take for each tag of file `file`, in the order ctags
// reported them, NotRead for a file that ctags did not read (whatever it took for that
// file goes: the file has no tags, and is to be run again by the next update), then
// Finish once files [first, first + count) have all their tags.
// The files of one run go to one thread; different runs may go to different threads.
class TagSink {
public:
    virtual ~TagSink() = default;
    virtual void Take(size_t file, const TagView& tag) = 0;
    virtual void NotRead(size_t file) = 0;
    virtual void Finish(size_t first, size_t count) = 0;
};
