#include "config/ini_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace testing_support;

TEST(UnquoteValue, QuotesAndEscapes) {
    struct Case { std::string value, unquoted; };
    const Case cases[] = {
        {"\"c:\\src\"", "c:\\src"},
        {"\"c:\\src\" trailing text", "c:\\src"},
        {"\"c:\\src\\\"", "c:\\src\\\""},       // the last backslash escapes the quote
        {"\"a\\\"b\" c", "a\\\"b"},            // escape and escaped byte both stay
        {"\"unclosed value", "unclosed value"},
        {"\"", ""},
        {"\"\"", ""},
        {"c:\\src\\", "c:\\src\\"},             // unquoted values stay as they are
        {"c:\\\"x\"", "c:\\\"x\""},
        {"", ""},
        // The second byte of a two-byte character is no escape: the quote closes.
        {"\"c:\\" + kHyou + "\"", "c:\\" + kHyou},
        {"\"c:\\" + kHyou + "\" x", "c:\\" + kHyou},
        {"\"c:\\" + kHyou + "\\\"", "c:\\" + kHyou + "\\\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Changed(c.value, UnquoteValue), c.unquoted) << c.value;
}

TEST(ReadIniFile, SettingsLines) {
    TempDir dir;
    MakeDirs(dir / "config");
    MakeDirs(dir / "data");
    MakeDirs(dir / kHyou);
    WriteBytes(dir / "file", "");
    const std::string config = dir / "config";
    const std::string data = dir / "data";
    const std::string hyou = dir / kHyou;

    struct Case { std::string text, configDir, dataDir; };
    const Case cases[] = {
        {"CONFIG_DIR = \"" + config + "\"\nTEMP_DIR = \"" + data + "\"\n", config, data},
        {"  CONFIG_DIR\t=\t\"" + config + "\"  \n", config, ""},
        {"CONFIG_DIR = " + config + "\\\n", config + "\\", ""},    // unquoted with backslash
        {"CONFIG_DIR = \"" + config + "\\\"\n", "", ""},           // quoted with backslash
        {"CONFIG_DIR = \"" + config + "\n", config, ""},           // no closing quote
        {"CONFIG_DIR = \"" + config + "\" ; comment\n", config, ""},
        {"CONFIG_DIR = \"" + hyou + "\"\n", hyou, ""},             // 表 does not escape the quote
        {"config_dir = \"" + config + "\"\n", "", ""},             // keys are case-sensitive
        {"CONFIG DIR = \"" + config + "\"\n", "", ""},
        {";CONFIG_DIR = \"" + config + "\"\n", "", ""},
        {"CONFIG_DIR \"" + config + "\"\n", "", ""},               // no "="
        {"TEMP_DIR = " + data + "\nTEMP_DIR = " + dir / "missing" + "\n", "", ""},
        {"TEMP_DIR = " + data + "\nTEMP_DIR =   \n", "", ""},
        {"TEMP_DIR = " + dir / "missing" + "\nTEMP_DIR = " + data + "\n", "", data},
        {"TEMP_DIR = " + dir / "file" + "\n", "", ""},             // a file is no directory
        {"CONFIG_DIR = " + config, config, ""},                    // no final line break
        // A UTF-8 byte order mark is skipped before the first line, and only there.
        {"\xEF\xBB\xBF" "CONFIG_DIR = \"" + config + "\"\n", config, ""},
        {"TEMP_DIR = " + data + "\n\xEF\xBB\xBF" "CONFIG_DIR = \"" + config + "\"\n", "", data},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.configDir = "stale";
        ini.dataDir = "stale";
        ReadIniFile(c.text, ini);
        EXPECT_EQ(ini.configDir, c.configDir) << c.text;
        EXPECT_EQ(ini.dataDir, c.dataDir) << c.text;
    }
}

TEST(ReadIniFile, CtagsJobs) {
    struct Case { std::string text; uint32_t jobs; };
    const Case cases[] = {
        {"CTAGS_JOBS = 1\n", 1},
        {"CTAGS_JOBS = 8\n", 8},
        {"  CTAGS_JOBS\t=\t12  \n", 12},
        {"CTAGS_JOBS = \"4\"\n", 4},
        {"CTAGS_JOBS = 16\n", 16},
        {"CTAGS_JOBS = 17\n", 16},
        {"CTAGS_JOBS = 99\n", 16},
        {"CTAGS_JOBS = 99999999999999999999\n", 16},  // capped, not wrapped round
        {"CTAGS_JOBS = 0\n", 0},                     // 0 stands for the default
        {"CTAGS_JOBS = many\n", 0},
        {"CTAGS_JOBS = 8x\n", 0},
        {"CTAGS_JOBS = -3\n", 0},
        {"CTAGS_JOBS = 4 4\n", 0},
        {"CTAGS_JOBS =\n", 0},
        {"ctags_jobs = 4\n", 0},
        {"CTAGS_JOBS = 4\nCTAGS_JOBS = none\n", 0},  // the last line wins, valid or not
        {"CTAGS_JOBS = none\nCTAGS_JOBS = 2\n", 2},
        {"", 0},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ini.ctagsJobs = 7;
        ReadIniFile(c.text, ini);
        EXPECT_EQ(ini.ctagsJobs, c.jobs) << c.text;
    }
}

// RANKED_LIST is a switch as CTAGS_UNIVERSAL_ONLY is (below), and neither touches the other.
TEST(ReadIniFile, RankedList) {
    struct Case { std::string text; bool ranked; bool universalOnly; };
    const Case cases[] = {
        {"RANKED_LIST = 1\n", true, false},
        {"CTAGS_UNIVERSAL_ONLY = 1\n", false, true},
        {"ranked_list = 1\n", false, false},
        {"RANKED_LIST = 1\nRANKED_LIST = 2\n", false, false},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ReadIniFile(c.text, ini);
        EXPECT_EQ(ini.rankedList, c.ranked) << c.text;
        EXPECT_EQ(ini.ctagsUniversalOnly, c.universalOnly) << c.text;
    }
}

// The same rules, with their own cap; the two keys do not touch each other.
TEST(ReadIniFile, CtagsBatch) {
    struct Case { std::string text; uint32_t batch; uint32_t jobs; };
    const Case cases[] = {
        {"CTAGS_BATCH = 1\n", 1, 0},
        {"CTAGS_BATCH = 64\n", 64, 0},
        {"CTAGS_BATCH = 256\n", 256, 0},
        {"CTAGS_BATCH = 257\n", 256, 0},
        {"CTAGS_BATCH = 0\n", 0, 0},
        {"CTAGS_BATCH = some\n", 0, 0},
        {"CTAGS_JOBS = 3\nCTAGS_BATCH = 5\n", 5, 3},
        {"CTAGS_BATCH = 5\nCTAGS_JOBS = x\n", 5, 0},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ReadIniFile(c.text, ini);
        EXPECT_EQ(ini.ctagsBatch, c.batch) << c.text;
        EXPECT_EQ(ini.ctagsJobs, c.jobs) << c.text;
    }
}

TEST(ReadIniFile, CtagsUniversalOnly) {
    struct Case { std::string text; bool on; };
    const Case cases[] = {
        {"", false},
        {"CTAGS_UNIVERSAL_ONLY = 1\n", true},
        {"CTAGS_UNIVERSAL_ONLY = \"1\"\n", true},
        {"CTAGS_UNIVERSAL_ONLY = 0\n", false},
        {"CTAGS_UNIVERSAL_ONLY = 2\n", false},
        {"CTAGS_UNIVERSAL_ONLY = yes\n", false},
        {"CTAGS_UNIVERSAL_ONLY = 1\nCTAGS_UNIVERSAL_ONLY = 0\n", false},  // the last line counts
    };
    for (const Case& c : cases) {
        IniFile ini;
        ReadIniFile(c.text, ini);
        EXPECT_EQ(ini.ctagsUniversalOnly, c.on) << c.text;
    }
}

// The switches of the kept state, as every switch: "1" on, anything else off; the watch
// is on where no line says otherwise. Its buffer is a count with its own cap.
TEST(ReadIniFile, KeptStateSettings) {
    struct Case { std::string text; bool keep; bool watch; uint32_t buffer; };
    const Case cases[] = {
        {"", false, true, 0},
        {"KEEP_STATE = 1\n", true, true, 0},
        {"KEEP_STATE = \"1\"\nWATCH_CHANGES = 0\n", true, false, 0},
        {"KEEP_STATE = yes\nWATCH_CHANGES = 1\n", false, true, 0},
        {"KEEP_STATE = 1\nKEEP_STATE = 0\n", false, true, 0},
        {"WATCH_BUFFER = 4096\n", false, true, 4096},
        {"WATCH_BUFFER = 1048576\n", false, true, 65536},
        {"WATCH_BUFFER = 4k\n", false, true, 0},
    };
    for (const Case& c : cases) {
        IniFile ini;
        ReadIniFile(c.text, ini);
        EXPECT_EQ(ini.keepState, c.keep) << c.text;
        EXPECT_EQ(ini.watchChanges, c.watch) << c.text;
        EXPECT_EQ(ini.watchBuffer, c.buffer) << c.text;
    }
}
