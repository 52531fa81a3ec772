// What made a project's tags: the ctags program that ran, known by its path, size,
// write time and the first line of its --version, and the options it ran with. Tags
// made by another program or with other options are not what a search would make now
// (another program named ctags.exe may write no tags at all), so the next update
// indexes every file again. The record is a file of its own beside the tag database,
// whose bytes stay as they are:
//
//   #Tags Origin Data
//   program<TAB>c:\tools\ctags\ctags.exe<TAB>5637120<TAB>133548237140000000
//   version<TAB>Universal Ctags 6.1.0(v6.1.0), Copyright (C) 2015-2023 Universal Ctags Team
//   options<TAB>--langmap=c:.c.h
//   missed<TAB>C:\Windows\system32\<TAB>133548100000000000   <- a folder searched before
//
// The version line and the options are the rest of their line, TABs and all. The
// program line holds the size and the write time (a FILETIME as one number). While
// they stay the same, the version line is taken from the record: a warm search starts
// no ctags. The missed lines are the folders the program search looked in first, with
// their write times (ctags_program.h): while they hold, a warm search finds the program
// without looking in them again, which under Wine costs most of the check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/tag_config.h"
#include "extract/ctags_program.h"

struct CtagsIdentity {
    std::string program;  // the full path, as the program search found it
    uint64_t size = 0;
    uint64_t writeTime = 0;
    std::string version;  // the first line of its --version, trimmed
};

struct TagsOrigin {
    CtagsIdentity ctags;
    std::string options;
    ProgramSearch search;  // how the program was found; no part of what made the tags
};

// The record from the text of its file; false, with `origin` empty, when the text holds
// no whole record.
bool ReadTagsOrigin(const std::string& text, TagsOrigin& origin);
// The text of the record's file.
std::string TagsOriginText(const TagsOrigin& origin);

// Whether the origins are the same: the same program file (its path in any letter case,
// as the file system compares names), version line and options; the searches may differ.
bool SameOrigin(const TagsOrigin& a, const TagsOrigin& b);

// Whether a --version line says Universal Ctags, as it begins.
bool IsUniversalCtags(std::string_view version);

// The path, size and write time of the program file; false when it cannot be read.
bool ReadProgramFile(const std::string& program, CtagsIdentity& identity);

// The first line of what `ctags --version` writes, run by its path in
// `workingDirectory`; false when it did not run to its end.
bool ReadCtagsVersion(const std::string& program, const std::string& workingDirectory, std::string& version);

// The ctags that a search would run now, as FindCtagsProgram finds it, into the ctags
// and search of `current`. Where `known`'s search still holds and its program file is
// the same, that is `known`'s and nothing is searched again. Otherwise the version line
// is `known`'s when the program is the same file, and that of a --version run if not.
// False when there is none, or it gave no version answer.
bool IdentifyCtags(const TagsOrigin& known, const std::string& workingDirectory, TagsOrigin& current);

// The comparison that an update of the project of `config` makes, while it holds the
// tag database: the record against the ctags of now and the project's options.
class TagsOriginCheck {
public:
    explicit TagsOriginCheck(const TagConfig& config);

    // The settings ask for Universal Ctags only, and the ctags of now is another: the
    // update must store nothing.
    bool Refused() const { return refused_; }
    // The stored tags were made as the update would make them now. Where the ctags of
    // now cannot be told, they are taken as they are.
    bool StoredTagsHold() const { return !identified_ || (recorded_ && SameOrigin(stored_, current_)); }
    // Once the stored tags that do not hold are gone, and before any is stored: the
    // record names what made the tags.
    void Record() const;

private:
    const std::string recordFile_;
    TagsOrigin stored_;
    TagsOrigin current_;
    bool recorded_ = false;
    bool identified_ = false;
    bool refused_ = false;
};
