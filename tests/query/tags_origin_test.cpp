// Tags made by another ctags, or with other options, are made anew: the searches of a
// small real tree, through the tests' wrapper around the Windows ctags (Debian's
// through the bridge where this machine has none), with another program named
// ctags.exe and with the options changed in between.
#include "extract/tags_origin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "query/file_tags.h"
#include "support/project_fixture.h"
#include "text/text_file.h"

using namespace testing_support;

namespace {

std::string SystemDirectory() {
    char buffer[MAX_PATH];
    const UINT length = ::GetSystemDirectoryA(buffer, MAX_PATH);
    return std::string(buffer, length);
}

class TagsOriginTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        WriteSource("Src\\main.c", "int main(void) { return counted(2); }\n");
        WriteSource("Lib\\counted.h", "int counted(int n);\nint defined_here(void) { return 1; }\n");
        WriteSource("Lib\\counted.c", "int counted(int n) { return n; }\n");
    }

    // The wrapper, from a copy of its own, around the ctags of this machine.
    std::unique_ptr<ScopedCtags> RealCtags() {
        const CtagsKind kind = WindowsCtagsProgram().empty() ? CtagsKind::Bridge : CtagsKind::Windows;
        return std::make_unique<ScopedCtags>(kind, "", "crash", dir_ / "bin\\");
    }
    // Another program under the name ctags.exe (tests/bridge/not_ctags.cpp) first on
    // the path: it names another ctags and writes no tag.
    std::unique_ptr<ScopedEnvironment> NotCtags() {
        return std::make_unique<ScopedEnvironment>("PATH", BuiltFile("tests\\not-ctags") + ";" + SystemDirectory());
    }
    size_t VersionQuestions() const {
        const std::string log = ReadBytes(dir_ / "versions.log");
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    }
    SearchEnd Outline(const std::string& file, TagList& tags) {
        const TagConfig config(Settings(), Tree(file));
        tags.clear();
        return FileTags([](UpdatePhase, int, const std::string&) { return false; }, config, Tree(file), tags, limits_);
    }
    TagsOrigin Recorded() const {
        TagsOrigin origin;
        EXPECT_TRUE(ReadTagsOrigin(ReadTextFile(dir_ / "data\\proj.ctg"), origin));
        return origin;
    }

    ScopedEnvironment versionLog_{"QUIVERN_VERSION_LOG", dir_ / "versions.log"};
};

}  // namespace

// The data used to be spoilt for good: every file stored as read, without tags, and
// never run again until it changed.
TEST_F(TagsOriginTest, AnotherProgramNamedCtagsSpoilsNothingOnceTheRightOneRuns) {
    {
        const auto path = NotCtags();
        EXPECT_TRUE(Find("defined_here").empty());
        EXPECT_EQ(Recorded().ctags.program, BuiltFile("tests\\not-ctags\\ctags.exe"));
        EXPECT_EQ(Recorded().ctags.version, "Exuberant Ctags 5.8, Copyright (C) 1996-2009 Darren Hiebert");
    }
    const auto ctags = RealCtags();
    ASSERT_TRUE(ctags->available());
    ASSERT_EQ(Find("defined_here").size(), 1u);
    EXPECT_EQ(CtagsFiles(), 3u) << "every file is indexed again";
    EXPECT_EQ(Recorded().ctags.program, dir_ / "bin\\ctags.exe");
    EXPECT_TRUE(IsUniversalCtags(Recorded().ctags.version)) << Recorded().ctags.version;
    EXPECT_EQ(VersionQuestions(), 1u);

    // A warm search runs ctags neither on a file nor for its version.
    ASSERT_EQ(Find("defined_here").size(), 1u);
    EXPECT_EQ(CtagsFiles(), 3u);
    EXPECT_EQ(VersionQuestions(), 1u);

    // The program file changed (an update of ctags): asked again, and everything again.
    SetWriteTime(dir_ / "bin\\ctags.exe", 133000000000000000ull);
    ASSERT_EQ(Find("defined_here").size(), 1u);
    EXPECT_EQ(VersionQuestions(), 2u);
    EXPECT_EQ(CtagsFiles(), 6u);
}

// A warm search does not look in the folders searched before the program again while
// none of them changed; a ctags.exe put into one of them changes it, and is found.
TEST_F(TagsOriginTest, AProgramPutIntoAFolderSearchedFirstIsFound) {
    MakeDirs(dir_ / "early");
    const auto ctags = RealCtags();
    char path[32768];
    const DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    ScopedEnvironment earlyFirst("PATH", dir_ / "early;" + std::string(path, length));
    ASSERT_EQ(Find("defined_here").size(), 1u);
    EXPECT_NE(ReadBytes(dir_ / "data\\proj.ctg").find("missed\t" + dir_ / "early\\\t"), std::string::npos);
    ASSERT_TRUE(::CopyFileA(BuiltFile("tests\\not-ctags\\ctags.exe").c_str(), (dir_ / "early\\ctags.exe").c_str(), FALSE));
    EXPECT_TRUE(Find("defined_here").empty());
    EXPECT_EQ(Recorded().ctags.program, dir_ / "early\\ctags.exe");
}

// An edited CTAGS_OPTION used to reach only files that changed afterwards.
TEST_F(TagsOriginTest, OtherCtagsOptionsMakeEveryFileAnew) {
    const auto ctags = RealCtags();
    TagList tags;
    ASSERT_EQ(Find("counted").size(), 1u);  // the definition; prototypes are no kind ctags reports by default
    ASSERT_EQ(Outline("Lib\\counted.h", tags), SearchEnd::Done);
    EXPECT_EQ(tags.size(), 1u);

    Configure({"Src", "Lib"}, "*.c;*.h", "--kinds-c=+p");
    // The outline, called first, makes its file anew as well.
    ASSERT_EQ(Outline("Lib\\counted.h", tags), SearchEnd::Done);
    EXPECT_EQ(tags.size(), 2u);
    const size_t before = CtagsFiles();
    EXPECT_EQ(Find("counted").size(), 2u);
    EXPECT_EQ(CtagsFiles(), before + 3) << "every file is indexed again";
    EXPECT_EQ(Recorded().options, "--kinds-c=+p");
    EXPECT_EQ(Find("counted").size(), 2u);
    EXPECT_EQ(CtagsFiles(), before + 3);
}

// A search cancelled while it makes everything anew keeps what it stored: the next one
// does the rest, and no more.
TEST_F(TagsOriginTest, ACancelWhileMakingEverythingAnewKeepsWhatWasStored) {
    const auto ctags = RealCtags();
    WriteSettings("data", "1", "1");  // one file after the other
    for (int i = 0; i < 6; ++i) WriteSource("Lib\\more" + std::to_string(i) + ".c", "int more_" + std::to_string(i) + ";\n");
    ASSERT_EQ(Find("defined_here").size(), 1u);
    Configure({"Src", "Lib"}, "*.c;*.h", "--kinds-c=+p");
    const size_t before = CtagsFiles();
    // Once the analysis is under way: a report is asked again while the update waits,
    // so the share of the files done tells how far it is.
    cancel_ = [](UpdatePhase phase, int percent) { return phase == UpdatePhase::Analysis && percent >= 40 && percent < 100; };
    std::vector<SearchResult> results;
    ASSERT_EQ(Find("counted", results), SearchEnd::Cancelled);
    cancel_ = nullptr;
    const size_t givenAtCancel = CtagsFiles() - before;
    const size_t stored = StoredBlocks();
    ASSERT_LT(givenAtCancel, 9u);
    ASSERT_GT(stored, 0u) << "the cancel came before anything was stored";
    EXPECT_EQ(Find("counted").size(), 2u);
    // Runs that the cancel ended stored nothing; those before it are not run again.
    EXPECT_EQ(CtagsFiles() - before - givenAtCancel, 9u - stored) << "the files stored before the cancel were indexed again";
}

// With CTAGS_UNIVERSAL_ONLY = 1 another program is refused before anything is stored,
// in the search and in the outline; Universal Ctags still indexes.
TEST_F(TagsOriginTest, UniversalCtagsOnlyRefusesAnotherProgramBeforeAnythingIsStored) {
    WriteBytes(Settings(), ReadBytes(Settings()) + "CTAGS_UNIVERSAL_ONLY = 1\r\n");
    {
        const auto ctags = RealCtags();
        ASSERT_EQ(Find("defined_here").size(), 1u);
    }
    const std::string stored = ReadBytes(TagFile());
    const std::string record = ReadBytes(dir_ / "data\\proj.ctg");
    const auto path = NotCtags();
    std::vector<SearchResult> results;
    EXPECT_EQ(Find("defined_here", results), SearchEnd::CtagsRefused);
    TagList tags;
    EXPECT_EQ(Outline("Lib\\counted.h", tags), SearchEnd::CtagsRefused);
    EXPECT_EQ(ReadBytes(TagFile()), stored);
    EXPECT_EQ(ReadBytes(dir_ / "data\\proj.ctg"), record);
}

// The record's fields, TABs in the version line and the options among them.
TEST(TagsOriginRecord, ReadsBackWhatItWrote) {
    TagsOrigin origin;
    origin.ctags = {"C:\\tools\\ctags.exe", 5637120, 133548237140000000ull, "Universal Ctags 6.1.0\t(x64)"};
    origin.options = "--langmap=c:.c.h\t--kinds-c=+p";
    TagsOrigin read;
    ASSERT_TRUE(ReadTagsOrigin(TagsOriginText(origin), read));
    EXPECT_TRUE(SameOrigin(read, origin));
    EXPECT_EQ(read.options, origin.options);
    EXPECT_EQ(read.ctags.version, origin.ctags.version);
    origin.search.missed = {{"C:\\Windows\\system32\\", 133548100000000000ull}, {"D:\\gone\\", 0}};
    ASSERT_TRUE(ReadTagsOrigin(TagsOriginText(origin), read));
    EXPECT_EQ(TagsOriginText(read), TagsOriginText(origin));
    const std::string partial[] = {
        "", "#Tags Origin Data\nprogram\tC:\\c.exe\t1\t2\nversion\tv\n",
        "#Tags Origin Data\nprogram\tC:\\c.exe\tbig\t2\nversion\tv\noptions\t\n",
    };
    for (const std::string& text : partial) {
        EXPECT_FALSE(ReadTagsOrigin(text, read)) << text;
        EXPECT_TRUE(read.ctags.version.empty() && read.ctags.program.empty()) << text;
    }
}
