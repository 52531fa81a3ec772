// The output of a ctags run, line by line: the tag lines of the extended format, and
// the message ctags prints, into the same output, for a file it could not open. Every
// other line is dropped silently.
#pragma once

#include <string_view>

#include "extract/tag_data.h"
#include "win/temporary_file.h"

// What a run's output says, in output order.
class CtagsOutputHandler {
public:
    virtual ~CtagsOutputHandler() = default;
    virtual void Tag(const TagView& tag) = 0;
    // ctags could not open `file` (spelt as the message spells it): it has no tags of it.
    virtual void NotRead(std::string_view file) = 0;
};

// Appends each tag to a list, as a record of its own.
class TagListOutput : public CtagsOutputHandler {
public:
    explicit TagListOutput(TagList& tags) : tags_(tags) {}
    void Tag(const TagView& tag) override;
    void NotRead(std::string_view) override {}

private:
    TagList& tags_;
};

// The output file of a run, from its start. False when it could not be read to its end.
bool ReadCtagsOutput(win::TemporaryFile& output, CtagsOutputHandler& handler);
// The same for output in memory.
void ReadCtagsOutput(const char* begin, const char* end, CtagsOutputHandler& handler);

// Appends one record for each line of ctags output in [begin, end) that has the
// extended tag shape.
void ParseCtagsOutput(TagList& tags, const char* begin, const char* end);
