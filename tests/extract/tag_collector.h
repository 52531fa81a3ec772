// A TagSink that keeps what it is handed, file by file, as name|line|kind|extension.
#pragma once

#include <string>
#include <vector>

#include "extract/tag_data.h"

inline std::string DescribeTag(const std::string& name, int32_t line, char kind, const std::string& extension) {
    return name + "|" + std::to_string(line) + "|" + std::string(1, kind) + "|" + extension;
}

class TagCollector : public TagSink {
public:
    explicit TagCollector(size_t files) : tags(files), notRead(files, 0), finished(files, 0) {}

    void Take(size_t file, const TagView& tag) override {
        tags.at(file).push_back(
            DescribeTag(std::string(tag.name), tag.line, tag.kind, std::string(tag.extension)));
    }
    void NotRead(size_t file) override {
        tags.at(file).clear();
        ++notRead.at(file);
    }
    void Finish(size_t first, size_t count) override {
        for (size_t file = first; file < first + count; ++file) ++finished.at(file);
    }

    std::vector<std::vector<std::string>> tags;
    std::vector<int> notRead;   // how often each file was handed on as not read
    std::vector<int> finished;  // how often each file was finished
};

inline std::vector<std::string> Describe(const TagList& tags) {
    std::vector<std::string> described;
    for (const TagData& tag : tags) described.push_back(DescribeTag(tag.name, tag.line, tag.kind, tag.extension));
    return described;
}
