// How the tags of one ctags run over several files go to their files: every spelling
// of a file's name that ctags builds print names that file, and only that one.
#include "extract/file_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/ctags_batch.h"
#include "extract/ctags_output.h"
#include "support/test_support.h"
#include "tag_collector.h"

using testing_support::kHyou;
using testing_support::kSo;

namespace {

// 表 and ソ in UTF-8, as a ctags that runs with the UTF-8 code page prints them.
const std::string kHyouUtf8 = "\xe8\xa1\xa8";
const std::string kSoUtf8 = "\xe3\x82\xbd";

const std::vector<std::string> kPaths = {
    "c:\\work\\src\\a.c",
    "c:\\work\\src\\B.c",
    "c:\\work\\" + kHyou + "\\" + kSo + ".c",
    "c:\\work\\my src\\a.c",
};

}  // namespace

TEST(FileFieldIndex, EverySpellingOfAFileNamesItAndNoOther) {
    struct Case {
        std::string field;
        int index;
    };
    const Case cases[] = {
        {"c:\\work\\src\\a.c", 0},                                   // as given
        {"c:/work/src/a.c", 0},                                      // "/" for "\"
        {"C:\\WORK\\SRC\\A.C", 0},                                   // another case
        {"C:/Work/Src/b.C", 1},
        {"c:\\work\\" + kHyou + "\\" + kSo + ".c", 2},        // ANSI, trail bytes 0x5C
        {"c:\\work\\" + kHyouUtf8 + "\\" + kSoUtf8 + ".c", 2},      // UTF-8
        {"c:/work/" + kHyouUtf8 + "/" + kSoUtf8 + ".c", 2},         // UTF-8 with "/"
        {"c:/work/my src/a.c", 3},
        {"c:\\work\\src\\c.c", -1},                                  // not in the run
        {"a.c", -1},                                                 // not the name given
        {"c:\\work\\src\\a.c ", -1},
        {"", -1},
        {"c:\\work\\\x95/\\" + kSo + ".c", -1},                 // a trail byte turned into "/"
    };
    FileFieldIndex index(kPaths);
    ASSERT_TRUE(index.IsUsable());
    for (int round = 0; round < 2; ++round) {  // the second time from what it has seen
        for (const Case& c : cases) EXPECT_EQ(index.Find(c.field), c.index) << c.field;
    }
}

TEST(FileFieldIndex, PathsThatDifferOnlyInCaseCannotBeToldApart) {
    EXPECT_FALSE(FileFieldIndex({"c:\\src\\a.c", "C:\\SRC\\A.C"}).IsUsable());
    EXPECT_FALSE(FileFieldIndex({"c:\\src\\a.c", "c:/src/a.c"}).IsUsable());
    EXPECT_TRUE(FileFieldIndex({"c:\\src\\a.c", "c:\\src\\b.c"}).IsUsable());
}

TEST(ParseBatchOutput, EachFileKeepsItsOwnLinesInOutputOrder) {
    // Sorted by name across the files, as the Windows ctags writes it, with CR LF.
    const std::string output =
        "!_TAG_FILE_FORMAT\t2\t/extended format/\r\n"
        "alpha\tc:/work/src/B.c\t4;\"\tf\r\n"
        "beta\tc:\\work\\src\\a.c\t9;\"\tv\ttyperef:int\r\n"
        "ctags.exe: Warning: cannot open input file \"c:\\work\\my src\\a.c\" : Permission denied\r\n"
        "gamma\tC:\\WORK\\SRC\\A.C\t2;\"\tf\r\n"
        "gamma\tc:\\work\\" + kHyouUtf8 + "\\" + kSoUtf8 + ".c\t7;\"\td\r\n"
        "omega\tc:\\work\\src\\b.c\t1;\"\tm\r\n";
    FileFieldIndex files(kPaths);
    TagCollector sink(10 + kPaths.size());
    ASSERT_TRUE(ParseBatchOutput(files, output.data(), output.data() + output.size(), 10, sink));
    EXPECT_EQ(sink.tags[10], (std::vector<std::string>{"beta|9|v|typeref:int", "gamma|2|f|"}));
    EXPECT_EQ(sink.tags[11], (std::vector<std::string>{"alpha|4|f|", "omega|1|m|"}));
    EXPECT_EQ(sink.tags[12], (std::vector<std::string>{"gamma|7|d|"}));
    EXPECT_TRUE(sink.tags[13].empty());
    EXPECT_EQ(sink.notRead, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

    // The same tags, in the same order, as the output of a run on that file alone.
    TagList alone;
    const std::string aOnly = "beta\tc:\\work\\src\\a.c\t9;\"\tv\ttyperef:int\r\ngamma\tc:\\work\\src\\a.c\t2;\"\tf\r\n";
    ParseCtagsOutput(alone, aOnly.data(), aOnly.data() + aOnly.size());
    EXPECT_EQ(Describe(alone), sink.tags[10]);
}

TEST(ParseBatchOutput, ALineAboutAnotherFileMakesTheRunUntrustworthy) {
    const std::string tagLine = "alpha\tc:\\work\\src\\a.c\t4;\"\tf\n";
    for (const std::string other : {"beta\tc:\\work\\elsewhere.c\t9;\"\tv\n",
                                    "ctags: Warning: cannot open input file \"/work/src/a.c\" : No such file\n"}) {
        const std::string output = tagLine + other;
        FileFieldIndex files(kPaths);
        TagCollector sink(kPaths.size());
        EXPECT_FALSE(ParseBatchOutput(files, output.data(), output.data() + output.size(), 0, sink)) << other;
        EXPECT_TRUE(sink.tags[0].empty()) << "nothing is handed on from such a run";
        EXPECT_EQ(sink.notRead, std::vector<int>(kPaths.size(), 0)) << other;
    }
}

TEST(CtagsCommandLine, OneQuotedArgumentPerFileAfterTheFixedOptions) {
    EXPECT_EQ(CtagsCommandLine("--langmap=c:.c.h", {"c:\\a b\\x.c"}),
              "ctags --langmap=c:.c.h --excmd=number -f- \"c:\\a b\\x.c\"");
    EXPECT_EQ(CtagsCommandLine("", {"c:\\x.c", "c:\\y.h"}), "ctags  --excmd=number -f- \"c:\\x.c\" \"c:\\y.h\"");
    EXPECT_EQ(CtagsCommandLine("", {}), "ctags  --excmd=number -f-");
}
