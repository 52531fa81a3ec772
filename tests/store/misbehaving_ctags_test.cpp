// A ctags that hangs, floods, crashes in the middle of its output or fails neither
// freezes the search nor leaves a child behind: the run is ended, the file it could not
// index is stored without tags, and the next search runs that file, and only that one,
// again.
#include "store/tag_update.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/project_fixture.h"
#include "store/block_file.h"
#include "query/tag_lookup.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

class MisbehavingCtagsTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        WriteSource("Src\\main.c", "int main(void) { return 0; }\n");
        WriteSource("Lib\\a.c", "int alpha(void) { return 1; }\n");
        WriteSource("Lib\\bad.c", "int bad_one;\nint bad_two;\nint bad_three;\nint bad_four;\n");
        for (int i = 0; i < 4; ++i) WriteSource("Lib\\more" + std::to_string(i) + ".c", "int more_" + std::to_string(i) + ";\n");
        // A hung run waits this long, and so does every search while ctags hangs; a normal
        // run of the bridge takes a fraction of it, and more than a second on a busy machine.
        limits_.ctags.timeBaseMs = 5000;
        limits_.ctags.timePerFileMs = 100;
        limits_.ctags.outputBytes = 1024 * 1024;
    }

    std::string Wrapper() const { return dir_ / "bin\\ctags.exe"; }
    // The tags of that name stored in the database now, without an update.
    std::vector<SearchResult> Stored(const std::string& dataDir, const std::string& label) const {
        UCBlockFile tagFile(kTagDataHeader);
        std::vector<SearchResult> results;
        EXPECT_TRUE(tagFile.Open(TagFile(dataDir)));
        SearchTags([](UpdatePhase, int, const std::string&) { return false; }, tagFile, results, label);
        return results;
    }
    bool BadRunStarted() const { return ReadBytes(dir_ / "ctags.log").find("bad.c") != std::string::npos; }
};

}  // namespace

TEST_F(MisbehavingCtagsTest, TheRunIsEndedAndTheNextSearchTriesTheFileAgain) {
    struct Case {
        const char* mode;
        const char* batch;  // CTAGS_BATCH, with four children
    };
    const Case cases[] = {
        {"hang", "1"}, {"hang", "3"}, {"flood", "1"}, {"flood", "3"},
        {"crash", "1"}, {"crash", "3"}, {"fail", "1"}, {"fail", "3"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string what = std::string(c.mode) + ", batch " + c.batch;
        const std::string dataDir = "data" + std::to_string(i);
        WriteSettings(dataDir, "4", c.batch);
        {
            ScopedCtags misbehaving(CtagsKind::Bridge, "bad.c", c.mode, dir_ / "bin\\");
            ASSERT_EQ(Find("alpha").size(), 1u) << what;
            EXPECT_EQ(ProcessesOf(Wrapper()), 0u) << what << ": a child outlived the search";
        }
        EXPECT_EQ(FileNames(dir_ / (dataDir + "\\"), "quivern.*.tmp"), "") << what;
        EXPECT_TRUE(Stored(dataDir, "bad_one").empty()) << what << ": some of the file's tags were stored";
        EXPECT_EQ(Stored(dataDir, "more_3").size(), 1u) << what;
        // With ctags well again, the next search runs that file alone and finds its tags;
        // the one after runs nothing.
        ScopedCtags wellBehaved(CtagsKind::Bridge, "", "crash", dir_ / "bin\\");
        const size_t files = CtagsFiles();
        EXPECT_EQ(Find("bad_one").size(), 1u) << what;
        EXPECT_EQ(CtagsFiles(), files + 1) << what;
        EXPECT_EQ(Find("alpha").size(), 1u) << what;
        EXPECT_EQ(CtagsFiles(), files + 1) << what;
    }
}

// A file that another program holds without sharing while the search runs: ctags says
// it cannot open it. The Debian ctags, a Linux program, does not see Wine's sharing.
TEST_F(MisbehavingCtagsTest, AFileHeldByAnotherProgramIsIndexedByTheNextSearch) {
    ScopedCtags windows(CtagsKind::Windows);
    if (!windows.available()) GTEST_SKIP() << "no Windows ctags on this machine";
    for (const char* batch : {"1", "3"}) {
        const std::string dataDir = std::string("held") + batch;
        WriteSettings(dataDir, "4", batch);
        {
            const win::FileHandle held(::CreateFileA(Tree("Lib\\bad.c").c_str(), GENERIC_READ, 0, nullptr,
                                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held.IsValid());
            ASSERT_EQ(Find("alpha").size(), 1u) << batch;
        }
        EXPECT_TRUE(Stored(dataDir, "bad_one").empty()) << batch;
        const size_t files = CtagsFiles();
        EXPECT_EQ(Find("bad_one").size(), 1u) << batch;
        EXPECT_EQ(CtagsFiles(), files + 1) << batch;
        EXPECT_EQ(Find("more_0").size(), 1u) << batch;
        EXPECT_EQ(CtagsFiles(), files + 1) << batch;
    }
}

// With the product's limits, a minute and more: only the cancel can end the wait.
TEST_F(MisbehavingCtagsTest, CancelEndsAHungRunAtOnce) {
    limits_.ctags = CtagsLimits();
    for (const char* batch : {"1", "3"}) {
        const std::string dataDir = std::string("cancel") + batch;
        WriteSettings(dataDir, "4", batch);
        DWORD cancelled = 0;
        {
            ScopedCtags hanging(CtagsKind::Bridge, "bad.c", "hang", dir_ / "bin\\");
            cancel_ = [&](UpdatePhase phase, int) {
                if (phase != UpdatePhase::Analysis || !BadRunStarted()) return false;
                if (cancelled == 0) cancelled = GetTickCount();
                return true;
            };
            std::vector<SearchResult> results;
            EXPECT_EQ(Find("alpha", results), SearchEnd::Cancelled) << batch;
            ASSERT_NE(cancelled, 0u) << batch;
            // Well within a second as a rule; the margin is for a loaded machine.
            EXPECT_LT(GetTickCount() - cancelled, 5000u) << batch;
            EXPECT_EQ(ProcessesOf(Wrapper()), 0u) << batch << ": a child outlived the cancel";
            EXPECT_EQ(FileNames(dir_ / (dataDir + "\\"), "quivern.*.tmp"), "") << batch;
        }
        cancel_ = nullptr;
        EXPECT_EQ(Find("bad_one").size(), 1u) << batch;
        EXPECT_EQ(Find("alpha").size(), 1u) << batch;
    }
}
