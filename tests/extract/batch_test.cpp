// CaptureCtagsFiles: one ctags run for several files gives each file exactly the tags
// of a run on that file alone, with the ctags on the program search path.
#include "extract/ctags_batch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "paths/path.h"
#include "support/test_support.h"
#include "tag_collector.h"
#include "win/handle.h"

using namespace testing_support;

TEST(CaptureCtagsFiles, OneRunGivesEachFileItsOwnTags) {
    TempDir dir;
    const std::vector<std::string> paths = {dir / "a.c", dir / "b b.c", dir / "c.c"};
    WriteBytes(paths[0], "int common(void) { return 1; }\nint alpha;\n");
    WriteBytes(paths[1], "static int common;\n#define BETA 2\n");
    WriteBytes(paths[2], "/* nothing */\n");
    TagCollector sink(5 + paths.size());
    {
        ScopedEnvironment log("QUIVERN_CTAGS_LOG", dir / "ctags.log");
        ASSERT_EQ(CaptureCtagsFiles(CtagsSettings(), paths, 5, sink), CtagsOutcome::Tags);
    }
    EXPECT_EQ(ReadBytes(dir / "ctags.log"), paths[0] + "\t" + paths[1] + "\t" + paths[2] + "\r\n");
    EXPECT_EQ(sink.finished, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1}));
    for (size_t i = 0; i < paths.size(); ++i) {
        TagList alone;
        ASSERT_EQ(CaptureCtags(CtagsSettings(), paths[i], alone), CtagsOutcome::Tags);
        EXPECT_EQ(sink.tags[5 + i], Describe(alone)) << paths[i];
    }
    EXPECT_EQ(sink.tags[5].size(), 2u);
}

namespace {

size_t LogLines(const std::string& log) {
    const std::string text = ReadBytes(log);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// ctags is given a file named like a device in the form that opens the file, and names
// it so in its lines: they still go to that file, from the one run.
TEST(CaptureCtagsFiles, FilesNamedLikeDevicesKeepTheirTags) {
    for (const CtagsKind kind : {CtagsKind::Bridge, CtagsKind::Windows}) {
        TempDir dir;
        ScopedCtags ctags(kind);
        if (!ctags.available()) continue;
        const std::vector<std::string> paths = {dir / "aux.c", dir / "b.c", dir / "Com1.c"};
        WriteBytes(LiteralPath(paths[0]), "int in_aux(void) { return 1; }\n");
        WriteBytes(paths[1], "int in_b;\n");
        WriteBytes(LiteralPath(paths[2]), "#define IN_COM1 1\nint in_com1;\n");
        TagCollector sink(paths.size());
        {
            ScopedEnvironment log("QUIVERN_CTAGS_LOG", dir / "ctags.log");
            ASSERT_EQ(CaptureCtagsFiles(CtagsSettings(), paths, 0, sink), CtagsOutcome::Tags);
        }
        EXPECT_EQ(LogLines(dir / "ctags.log"), 1u) << "one run for the three";
        EXPECT_EQ(sink.finished, (std::vector<int>{1, 1, 1}));
        EXPECT_EQ(sink.notRead, (std::vector<int>{0, 0, 0}));
        for (size_t i = 0; i < paths.size(); ++i) {
            TagList alone;
            ASSERT_EQ(CaptureCtags(CtagsSettings(), paths[i], alone), CtagsOutcome::Tags);
            EXPECT_FALSE(alone.empty()) << paths[i];
            EXPECT_EQ(sink.tags[i], Describe(alone)) << paths[i];
        }
    }
}

// A file another program holds without sharing is not read; the others of the run are,
// from that one run. The Debian ctags, a Linux program, does not see Wine's sharing.
TEST(CaptureCtagsFiles, AFileCtagsCannotOpenIsHandedOnAsNotRead) {
    ScopedCtags windows(CtagsKind::Windows);
    if (!windows.available()) GTEST_SKIP() << "no Windows ctags on this machine";
    TempDir dir;
    const std::vector<std::string> paths = {dir / "a.c", dir / "held.c", dir / "b.c"};
    WriteBytes(paths[0], "int alpha;\n");
    WriteBytes(paths[1], "int held_one;\n");
    WriteBytes(paths[2], "int beta;\n");
    TagCollector sink(paths.size());
    {
        const win::FileHandle held(::CreateFileA(paths[1].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held.IsValid());
        ScopedEnvironment log("QUIVERN_CTAGS_LOG", dir / "ctags.log");
        ASSERT_EQ(CaptureCtagsFiles(CtagsSettings(), paths, 0, sink), CtagsOutcome::Tags);
    }
    EXPECT_EQ(LogLines(dir / "ctags.log"), 1u);
    EXPECT_EQ(sink.notRead, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(sink.finished, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(sink.tags[0].size(), 1u);
    EXPECT_TRUE(sink.tags[1].empty());
    EXPECT_EQ(sink.tags[2].size(), 1u);
}
