// Which file of a ctags run a tag line belongs to. Every line names its file in its
// second field, and ctags builds spell that name in their own ways: as it was given,
// with "/" for every "\", in UTF-8 where the program runs with the UTF-8 code page,
// and in any letter case, since the file system ignores case. All of them name the
// same file here.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FileFieldIndex {
public:
    // `paths` in the ANSI code page, as they were given to ctags.
    explicit FileFieldIndex(const std::vector<std::string>& paths);
    FileFieldIndex(const FileFieldIndex&) = delete;
    FileFieldIndex& operator=(const FileFieldIndex&) = delete;

    // False when two paths cannot be told apart, or one cannot be read as text: then no
    // line can be attributed safely.
    bool IsUsable() const { return usable_; }
    // The index of the path that `field` names, or -1.
    int Find(std::string_view field);

private:
    int Lookup(std::string_view field, unsigned codePage) const;

    bool usable_ = true;
    std::unordered_map<std::wstring, int> keys_;   // the comparable form of each path
    // Field spellings already looked up, keyed by views of their copies in `spellings_`,
    // so that a look-up copies nothing.
    std::deque<std::string> spellings_;
    std::unordered_map<std::string_view, int> seen_;
};
