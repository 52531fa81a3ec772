// How a list of files is cut into ctags runs: consecutive files, no more than a run may
// take by count, by command-line length and by the bytes it reads, and spread over the
// children when the list is short.
#include "extract/ctags_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class Files : public CtagsFileList {
public:
    Files(std::vector<std::string> paths, std::vector<uint64_t> sizes) : paths_(std::move(paths)), sizes_(std::move(sizes)) {}
    size_t Count() const override { return paths_.size(); }
    std::string Path(size_t file) const override { return paths_[file]; }
    uint64_t Size(size_t file) const override { return sizes_[file]; }

private:
    std::vector<std::string> paths_;
    std::vector<uint64_t> sizes_;
};

// `count` files of `size` bytes each, with names of `length` characters.
Files Uniform(size_t count, uint64_t size, size_t length = 20) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i) paths.push_back(std::string(length, 'a' + i % 26));
    return Files(paths, std::vector<uint64_t>(count, size));
}

// The number of files of each run, checking that the runs follow each other.
std::vector<size_t> RunSizes(const std::vector<CtagsRun>& runs, size_t files) {
    std::vector<size_t> sizes;
    size_t next = 0;
    for (const CtagsRun& run : runs) {
        EXPECT_EQ(run.first, next);
        EXPECT_GT(run.end, run.first);
        sizes.push_back(run.end - run.first);
        next = run.end;
    }
    EXPECT_EQ(next, files);
    return sizes;
}

const uint64_t kMiB = uint64_t(1) << 20;

}  // namespace

TEST(PlanCtagsRuns, CutsTheListIntoRunsOfConsecutiveFiles) {
    struct Case {
        const char* what;
        Files files;
        size_t filesPerRun;
        uint32_t jobs;
        std::vector<size_t> runs;
    };
    std::vector<uint64_t> mixed(40, 1000);
    mixed[5] = 10 * kMiB;  // larger than a run may read: alone
    const Case cases[] = {
        {"by count", Uniform(300, 1000), 128, 2, {128, 128, 44}},
        {"spread over the children", Uniform(100, 1000), 128, 4, {25, 25, 25, 25}},
        {"never very few files a run", Uniform(40, 1000), 128, 15, {16, 16, 8}},
        {"one file a run", Uniform(3, 1000), 1, 4, {1, 1, 1}},
        {"by the bytes read", Uniform(10, kMiB + 1), 128, 1, {3, 3, 3, 1}},
        {"a large file alone", Files(std::vector<std::string>(40, "a.c"), mixed), 128, 1, {5, 1, 34}},
        {"by the command line", Uniform(20, 10, 10000), 128, 1, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"nothing to do", Uniform(0, 0), 128, 4, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSizes(PlanCtagsRuns("--langmap=c:.c.h", c.files, c.filesPerRun, c.jobs), c.files.Count()), c.runs)
            << c.what;
    }
}
