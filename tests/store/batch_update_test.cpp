// The update with many files to a ctags run stores exactly the bytes that one run per
// file stores, with Debian's ctags through the bridge and with the Windows ctags where
// this machine has it, on a tree that shows what makes attributing a run's lines hard.
#include "store/tag_update.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/project_fixture.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

const std::string kHyouDir = kHyou;            // a directory named 表
const std::string kSoFile = kHyou + "\\" + kSo + ".c";  // 表\ソ.c

class BatchUpdateTest : public ProjectFixture, public ::testing::WithParamInterface<CtagsKind> {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        ctags_ = std::make_unique<ScopedCtags>(GetParam());
        if (!ctags_->available()) GTEST_SKIP() << "no Windows ctags on this machine";
        for (const std::string& sub : {kHyouDir, std::string("my src")}) MakeDirs(Tree(sub));
        // `common` in several files: ctags, sorting by name, interleaves their lines.
        WriteSource("Src\\main.c",
                    "int common(void) { return 1; }\nint main(void) { return common(); }\n"
                    "struct shape { int sides; };\n");
        WriteSource("Lib\\a.c", "static int common;\nint Alpha;\nint alpha(int x) { return x; }\n");
        WriteSource("Lib\\b.h", "#define common 3\n#define BETA(x) ((x) + 1)\n");
        WriteSource("Lib\\empty.c", "/* no tags here */\n");
        WriteSource("Lib\\locked.c", "int locked_one;\n");
        WriteSource(kSoFile, "int hyou_so;\nint common;\n");
        WriteSource("my src\\with blank.c", "int blank_one;\nint common_blank;\n");
        for (int i = 0; i < 6; ++i) WriteSource("Lib\\more" + std::to_string(i) + ".c", "int more_" + std::to_string(i) + ";\n");
    }

    void ConfigureOptions(const std::string& options) {
        Configure({"Src", "Lib", kHyouDir, "my src"}, "*.c;*.h", options);
    }

    // Indexes the tree into a data directory of its own and gives the database's bytes.
    // `runs` and `files`: how many ctags runs there were, and how many files they read.
    std::string Index(const std::string& dataDir, const std::string& jobs, const std::string& batch,
                      size_t& runs, size_t& files) {
        WriteSettings(dataDir, jobs, batch);
        const size_t runsBefore = CtagsRuns(), filesBefore = CtagsFiles();
        EXPECT_EQ(Find("common").size(), 4u) << dataDir;
        runs = CtagsRuns() - runsBefore;
        files = CtagsFiles() - filesBefore;
        return ReadBytes(TagFile(dataDir));
    }

    // One ctags at a time, one file a run, against several at a time over runs of three
    // files and against the defaults: the same bytes. Gives the batched runs' count.
    size_t ExpectTheBytesOfOneFilePerRun(const std::string& name) {
        size_t runs = 0, files = 0;
        const std::string reference = Index(name + "-one", "1", "1", runs, files);
        EXPECT_EQ(runs, files) << name;
        EXPECT_GT(reference.size(), 31u) << name;
        const std::string batched = Index(name + "-batched", "4", "3", runs, files);
        EXPECT_EQ(files, 13u) << name;
        EXPECT_TRUE(batched == reference) << name << ": the batched database differs";
        const size_t batchedRuns = runs;
        EXPECT_TRUE(Index(name + "-default", "", "", runs, files) == reference) << name << ": the default differs";
        return batchedRuns;
    }

    std::unique_ptr<ScopedCtags> ctags_;
};

}  // namespace

TEST_P(BatchUpdateTest, StoresTheBytesOfOneFilePerRun) {
    // The Windows ctags cannot open a file that another process holds without sharing;
    // the bridge's Debian ctags does not see such locks and reads it.
    win::FileHandle lock(CreateFileA(Tree("Lib\\locked.c").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock.IsValid());
    struct Case {
        const char* name;
        const char* options;
        bool crlf;  // the bridge ends lines in CR LF as the Windows ctags does
    };
    const Case cases[] = {
        {"plain", "", false},
        {"crlf", "", true},
        {"sort-no", "--sort=no", false},
        {"sort-foldcase", "--sort=foldcase", true},
    };
    for (const Case& c : cases) {
        ConfigureOptions(c.options);
        std::unique_ptr<ScopedEnvironment> crlf;
        if (c.crlf) crlf = std::make_unique<ScopedEnvironment>("QUIVERN_BRIDGE_CRLF", "1");
        // 13 files in five runs of three, one of which may be done again file by file if
        // the locked file makes it end abnormally.
        EXPECT_LE(ExpectTheBytesOfOneFilePerRun(c.name), 5u + 3u) << c.name << ": runs did not cover several files";
    }
}

// A run that ends as a crashed program ends, or that names a file it was not given, is
// done again one file at a time: every file of it is stored as a run of its own gives it.
TEST_P(BatchUpdateTest, ARunThatCannotBeTrustedIsDoneAgainFileByFile) {
    struct Case {
        const char* name;
        const char* options;
        std::string file;  // the file whose run misbehaves
        std::string text;
        std::string misbehaveOn;
    };
    const Case cases[] = {
        {"crash", "", "Lib\\crashing.c", "int crash_one;\nint crash_two;\nint crash_three;\n", "crashing"},
        {"line directive", "--line-directives=yes", "Lib\\directed.c",
         "int before_line;\n#line 40 \"elsewhere.c\"\nint after_line(void) { return 0; }\n", ""},
    };
    for (const Case& c : cases) {
        ConfigureOptions(c.options);
        WriteSource(c.file, c.text);
        std::unique_ptr<ScopedCtags> misbehaving;
        if (!c.misbehaveOn.empty()) misbehaving = std::make_unique<ScopedCtags>(GetParam(), c.misbehaveOn);
        size_t runs = 0, files = 0;
        const std::string reference = Index(std::string(c.name) + "-one", "1", "1", runs, files);
        const std::string batched = Index(std::string(c.name) + "-batched", "4", "3", runs, files);
        EXPECT_TRUE(batched == reference) << c.name << ": the batched database differs";
        // 14 files in five runs; one of them, and then each of its files alone.
        const size_t redone = files - 14;
        EXPECT_GE(redone, 2u) << c.name;
        EXPECT_EQ(runs, 5u + redone) << c.name;
        DeleteFileA(Tree(c.file).c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Ctags, BatchUpdateTest, ::testing::Values(CtagsKind::Bridge, CtagsKind::Windows),
                         [](const ::testing::TestParamInfo<CtagsKind>& kind) {
                             return kind.param == CtagsKind::Bridge ? std::string("Bridge") : std::string("Windows");
                         });
