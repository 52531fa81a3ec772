// CaptureCtagsFiles: one ctags run for several files gives each file exactly the tags
// of a run on that file alone, with the ctags on the program search path.
#include "extract/ctags.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tag_collector.h"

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
        ASSERT_EQ(CaptureCtagsFiles(CtagsRunSettings(), paths, 5, sink), CtagsOutcome::Tags);
    }
    EXPECT_EQ(ReadBytes(dir / "ctags.log"), paths[0] + "\t" + paths[1] + "\t" + paths[2] + "\r\n");
    EXPECT_EQ(sink.finished, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1}));
    for (size_t i = 0; i < paths.size(); ++i) {
        TagList alone;
        ASSERT_EQ(CaptureCtags(CtagsRunSettings(), paths[i], alone), CtagsOutcome::Tags);
        EXPECT_EQ(sink.tags[5 + i], Describe(alone)) << paths[i];
    }
    EXPECT_EQ(sink.tags[5].size(), 2u);
}
