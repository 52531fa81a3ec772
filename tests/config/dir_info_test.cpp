/*
 * Checks reading and writing the list that maps a path to its project, one TAB-separated pair a
 * line below a fixed header. The first test feeds single texts to ReadDirInfo with and without the
 * check for known projects; the second reads a file from disk and writes the result back as text.
 */
#include "config/dir_info.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "text/text_file.h"

using namespace testing_support;

TEST(ReadDirInfo, EntryLines) {
    TempDir dir;
    MakeDirs(dir / "a");
    MakeDirs(dir / "b");
    WriteBytes(dir / "file", "");
    const std::string a = dir / "a\\";
    const std::string b = dir / "b\\";
    const std::set<std::string> projects = {"P", "Q"};

    struct Case { std::string text; std::map<std::string, std::string> entries; };
    // Lines count only after an exact header line; a trailing blank spoils it, and pairs above it
    // are skipped. The path must exist, though a plain file will do, and text after a second TAB
    // is ignored.
    const Case cases[] = {
        {"#Directory Information Data\n" + a + "\tP\n" + b + "\tQ\n", {{a, "P"}, {b, "Q"}}},
        {"#Directory Information Data \n" + a + "\tP\n", {}},         // not the header
        {"x\n#Directory Information Data \n" + a + "\tP\n#Directory Information Data\n" + b + "\tQ\n",
         {{b, "Q"}}},
        {a + "\tP\n", {}},
        {"#Directory Information Data\n" + a + "\tP\n" + a + "\tQ\n", {{a, "P"}}},  // the first counts
        {"#Directory Information Data\n" + a + "\tP\tthird\n", {{a, "P"}}},
        {"#Directory Information Data\n" + a + "\t\n" + b + "\n", {}},  // empty or missing project
        {"#Directory Information Data\n" + a + "\tGone\n", {}},          // unknown project
        {"#Directory Information Data\n" + (dir / "removed\\") + "\tP\n", {}},
        {"#Directory Information Data\n" + (dir / "file") + "\tP\n", {{dir / "file", "P"}}},
        {"#Directory Information Data\n\n" + a + "\tP \n", {}},          // "P " is no known project
        {"", {}},
    };
    for (const Case& c : cases) {
        DirInfo info;
        // Must be gone after each read, even when the text is empty.
        info.entries["stale"] = "P";
        ReadDirInfo(c.text, info, projects, true);
        EXPECT_EQ(info.entries, c.entries) << c.text;
    }

    // Without the check any non-empty project name is kept.
    DirInfo info;
    // The path exists here, so this shows only that the project name goes unchecked.
    ReadDirInfo("#Directory Information Data\n" + a + "\tGone\n", info, projects, false);
    EXPECT_EQ(info.entries, (std::map<std::string, std::string>{{a, "Gone"}}));
}

TEST(DirInfo, FileWithCrLfRoundTrip) {
    TempDir dir;
    MakeDirs(dir / "a");
    MakeDirs(dir / "b");
    // The entries stand in reverse order, b before a. A CR left on a line would make the project
    // "Q\r", which is not known, and the entry would be lost.
    WriteBytes(dir / "directory_info", "#Directory Information Data\r\n" + (dir / "b\\") + "\tQ\r\n" +
                                           (dir / "a\\") + "\tP\r\n");
    DirInfo info;
    ReadDirInfo(ReadTextFile(dir / "directory_info"), info, {"P", "Q"}, true);
    ASSERT_EQ(info.entries.size(), 2u);

    std::string text;
    WriteDirInfo(text, info);
    // Written with plain LF and sorted by path, whatever the order in the file was.
    EXPECT_EQ(text, "#Directory Information Data\n" + (dir / "a\\") + "\tP\n" + (dir / "b\\") + "\tQ\n");
    std::string empty;
    // With no entries the header is still written.
    WriteDirInfo(empty, DirInfo());
    EXPECT_EQ(empty, "#Directory Information Data\n");
}
