/*
 * Tests how ReadConfigData turns configuration text into a ConfigData, using real directories on
 * disk because entries that name missing ones are dropped. The fixture creates the tree for each
 * test, and Read feeds one text through the reader and hands back the result. The path table stays
 * in the fixture and is passed to each Read of a test, so the tests that check its entries read
 * only once. Expected paths come in two spellings: Base() keeps the case as written, Canonical()
 * gives the lower-case form used as key.
 */
#include "config/config_data.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "paths/path.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// A project tree: Base\ with Lib\ and Sub\Deep\ below it.
class ConfigDataTest : public testing::Test {
protected:
    // Base and Sub arise as parents of the deeper directories. Other lies outside Base for the
    // absolute entry, and "Missing" must never be created here.
    ConfigDataTest() {
        MakeDirs(dir / "Base\\Lib");
        MakeDirs(dir / "Base\\Sub\\Deep");
        MakeDirs(dir / "Other");
    }

    // The result starts out with "stale" values, so a reader that only adds to its output, without
    // clearing it first, fails the tests.
    ConfigData Read(const std::string& text) {
        ConfigData config;
        config.ctagsOption = "stale";
        config.directories.insert("stale");
        ReadConfigData(text, config, table);
        return config;
    }

    std::string Base() const { return dir / "Base\\"; }
    // Adds no trailing backslash: a directory key has to be asked for with one, as in
    // "Base\\Lib\\".
    std::string Canonical(const std::string& relative) const { return Lower(dir / relative); }

    TempDir dir;
    UniquePath table;
};

}  // namespace

TEST_F(ConfigDataTest, FileWrittenByTheGenerator) {
    // The first line ends in CR LF and the others in LF, so one text covers both.
    const std::string text = "[Settings]\r\nBASE_DIRECTORY = " + Base() +
                             "\nFILE_PATTERNS = *.c;*.h;\nCTAGS_OPTION = --langmap=c:.c.h\n\n"
                             "[Directory]\n.\nLib\nSub\\Deep\n";
    const ConfigData config = Read(text);
    EXPECT_TRUE(config.valid);
    EXPECT_EQ(config.baseDirectory, Canonical("Base\\"));
    EXPECT_EQ(config.baseDirectoryText, Base());
    EXPECT_EQ(config.filePatterns, (std::set<std::string>{"*.c", "*.h"}));
    EXPECT_EQ(config.ctagsOption, "--langmap=c:.c.h");
    EXPECT_EQ(config.directories, (std::set<std::string>{Canonical("Base\\"), Canonical("Base\\Lib\\"),
                                                         Canonical("Base\\Sub\\Deep\\")}));
    // The configured spelling, as a full path: "." and the relative entries resolved.
    const std::map<std::string, std::string> paths = {
        {Canonical("Base\\"), Base()},
        {Canonical("Base\\Lib\\"), Base() + "Lib\\"},
        {Canonical("Base\\Sub\\Deep\\"), Base() + "Sub\\Deep\\"},
    };
    EXPECT_EQ(config.directoryPaths, paths);

    // The table learnt every text as the reader built it.
    std::vector<std::string> keys;
    // The "." entry appears as Base() + ".\\": the table is keyed by the text before it is
    // resolved, while directoryPaths holds the resolved path.
    for (const auto& entry : table.entries) keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{Base(), Base() + ".\\", Base() + "Lib\\", Base() + "Sub\\Deep\\"}));
}

TEST_F(ConfigDataTest, Patterns) {
    struct Case { std::string settings; std::set<std::string> patterns; };
    // In the first case "*.C ; ;*.H;;" is split at the semicolons, trimmed and lowered, and the
    // blank pieces vanish. In the second, three keys feed one set, where "*.C" falls together with
    // "*.c". Keys match by exact case, so "file_patterns" gives nothing.
    const Case cases[] = {
        {"C_SOURCE_FILE =  *.C ; ;*.H;; \n", {"*.c", "*.h"}},
        {"FILE_PATTERNS = *.c\nC_SOURCE_FILE = *.h\nASM_SOURCE_FILE = *.asm;*.C\n", {"*.asm", "*.c", "*.h"}},
        {"file_patterns = *.c\n", {}},
        {"FILE_PATTERNS\n", {}},
        {"FILE_PATTERNS = ;\n", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read("[Settings]\n" + c.settings).filePatterns, c.patterns) << c.settings;
    }
    std::set<std::string> patterns = {"*.s"};
    AddPatterns(" *.CPP;;*.s ", patterns);
    EXPECT_EQ(patterns, (std::set<std::string>{"*.cpp", "*.s"}));
}

TEST_F(ConfigDataTest, SectionsAndKeys) {
    struct Case { std::string text; bool valid; std::string ctagsOption; size_t directories; };
    // Blanks around a section line are ignored, those inside the brackets are not. A missing base
    // after a good one leaves the config valid. An option is cut at its first "=", so "--a = b"
    // survives whole, and the last CTAGS_OPTION wins. The byte order mark before BASE_DIRECTORY is
    // a separate literal because "\xBF" would otherwise swallow the hex digits B and A.
    const Case cases[] = {
        {"  [Settings]  \nBASE_DIRECTORY=" + Base() + "\n", true, "", 0},
        {"[ Settings ]\nBASE_DIRECTORY=" + Base() + "\n", false, "", 0},
        {"[settings]\nBASE_DIRECTORY=" + Base() + "\n", false, "", 0},
        {"base_directory=" + Base() + "\n", false, "", 0},            // before any section
        {"[Settings]\nbase_directory=" + Base() + "\n", false, "", 0},
        {"[Settings]\nBASE_DIRECTORY=" + (dir / "Missing") + "\n", false, "", 0},
        {"[Settings]\nBASE_DIRECTORY=" + Base() + "\nBASE_DIRECTORY=" + (dir / "Missing") + "\n", true, "", 0},
        {"[Settings]\nCTAGS_OPTION = --a = b \nCTAGS_OPTION=--c\n", false, "--c", 0},
        {"[Settings]\nCTAGS_OPTION = --a = b \n", false, "--a = b", 0},
        // Sections repeat; lines count in file order.
        {"[Settings]\nBASE_DIRECTORY=" + Base() + "\n[Directory]\nLib\n[Other]\nSub\n[Directory]\n.\n", true, "", 2},
        {"[Directory]\n[Settings]\nBASE_DIRECTORY=" + Base() + "\n", true, "", 0},
        // A UTF-8 byte order mark before the first section is skipped; anywhere else it
        // is part of the line.
        {"\xEF\xBB\xBF[Settings]\nBASE_DIRECTORY=" + Base() + "\n", true, "", 0},
        {"[Settings]\n\xEF\xBB\xBF" "BASE_DIRECTORY=" + Base() + "\n", false, "", 0},
    };
    for (const Case& c : cases) {
        const ConfigData config = Read(c.text);
        EXPECT_EQ(config.valid, c.valid) << c.text;
        EXPECT_EQ(config.ctagsOption, c.ctagsOption) << c.text;
        // An expected 0 also shows that the "stale" directory from Read is gone.
        EXPECT_EQ(config.directories.size(), c.directories) << c.text;
    }
}

TEST_F(ConfigDataTest, DirectoryEntries) {
    const std::string text = "[Settings]\nBASE_DIRECTORY = " + Base() +
                             "\n[Directory]\n"
                             "Lib\n"
                             "Missing\n"                     // dropped, the rest still read
                             "  " + Canonical("Base\\LIB") + "  \n"  // same directory again: first spelling wins
                             "Sub\\Deep\\\n"
                             "" + (dir / "Other") + "\n"    // absolute
                             "a=b\n";                        // an entry too; does not exist
    const ConfigData config = Read(text);
    EXPECT_EQ(config.directories, (std::set<std::string>{Canonical("Base\\Lib\\"), Canonical("Base\\Sub\\Deep\\"),
                                                         Canonical("Other\\")}));
    // The lower-case absolute entry has the same key as "Lib" but comes later, so the value still
    // shows "Lib".
    EXPECT_EQ(config.directoryPaths.at(Canonical("Base\\Lib\\")), Base() + "Lib\\");
    EXPECT_EQ(config.directoryPaths.at(Canonical("Base\\Sub\\Deep\\")), Base() + "Sub\\Deep\\");
    EXPECT_EQ(config.directoryPaths.at(Canonical("Other\\")), dir / "Other\\");
    // Without a "." line the base itself is no project directory.
    EXPECT_EQ(config.directories.count(Canonical("Base\\")), 0u);
}

TEST_F(ConfigDataTest, RelativeToTheCurrentDirectory) {
    // The current directory belongs to the whole process, so it is put back before the checks.
    // Windows also refuses to delete a directory that is still current.
    std::string saved;
    ASSERT_TRUE(GetFullPath(saved, "."));
    ASSERT_TRUE(SetCurrentDirectoryA(Base().c_str()));
    // Entries before any BASE_DIRECTORY, and an empty BASE_DIRECTORY (the drive root).
    const ConfigData early = Read("[Directory]\nLib\n[Settings]\nBASE_DIRECTORY = " + Base() + "\n");
    const ConfigData root = Read("[Settings]\nBASE_DIRECTORY =\n");
    // Resolved before the directory is restored, since "\\" means the root of whichever drive is
    // current.
    std::string driveRoot;
    NormalizePath(driveRoot, "\\");
    SetCurrentDirectoryA(saved.c_str());

    EXPECT_EQ(early.directories, std::set<std::string>{Canonical("Base\\Lib\\")});
    EXPECT_EQ(early.directoryPaths.at(Canonical("Base\\Lib\\")), Base() + "Lib\\");
    EXPECT_TRUE(root.valid);
    EXPECT_EQ(root.baseDirectoryText, "\\");
    EXPECT_EQ(root.baseDirectory, driveRoot);
}

TEST_F(ConfigDataTest, EmptyTextClearsEverything) {
    const ConfigData config = Read("");
    EXPECT_FALSE(config.valid);
    EXPECT_EQ(config.ctagsOption, "");
    EXPECT_TRUE(config.directories.empty());
    EXPECT_TRUE(config.filePatterns.empty());
    EXPECT_TRUE(table.entries.empty());
}
