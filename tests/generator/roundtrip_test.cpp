// A configuration written by the real varnosel.exe, read back by the library's reader:
// what the generator writes must mean, to the library, the tree it was run in.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/config_data.h"
#include "paths/path.h"
#include "support/test_support.h"
#include "text/text_file.h"
#include "support/unix_links.h"

using namespace testing_support;

namespace {

std::string Canonical(const std::string& directory) {
    std::string canonical;
    EXPECT_TRUE(NormalizePath(canonical, directory)) << directory;
    EnsureTrailingBackslash(canonical);
    return canonical;
}

}  // namespace

TEST(GeneratorRoundTrip, ReaderSeesTheTreeTheGeneratorWalked) {
    // Names the reader could take for a section, each with a subdirectory that would
    // drop out after it, and links that loop back into the tree.
    const std::string kZo = "\x83\x5d";  // ゾ, whose second byte is "]"
    TempDir dir;
    const std::vector<std::string> tree = {
        "src", "src\\Lib", kHyou, kHyou + "\\sub", "hidden",
        "[old]", "[old]\\sub", "[" + kZo, "[" + kZo + "\\in", "[x", "[x\\y]",
    };
    for (const std::string& directory : tree) MakeDirs(dir / directory);
    ASSERT_TRUE(SetFileAttributesA((dir / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
    // A link to src\Lib, too: a file opened under its real path must be in the project.
    UnixLinks links(dir.path(),
                    {{"src/up", ".."}, {"src/Lib/base", "../.."}, {"hidden/up", ".."}, {"alink", "src/Lib"}});
    ASSERT_TRUE(links.made());

    RunResult run = RunProgram(BuiltFile("varnosel.exe") + " proj.cfg .C.h",
                               dir.path().substr(0, dir.path().size() - 1));
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0u) << run.err;

    ConfigData config;
    UniquePath table;
    ReadConfigData(ReadTextFile(dir / "proj.cfg"), config, table);

    EXPECT_TRUE(config.valid);
    EXPECT_EQ(config.baseDirectory, Canonical(dir.path()));
    EXPECT_EQ(config.baseDirectoryText, dir.path());
    EXPECT_EQ(config.filePatterns, (std::set<std::string>{"*.c", "*.h"}));
    EXPECT_EQ(config.ctagsOption, "--langmap=c:.C.h");

    // Every directory once, canonical, mapped to its full path as the tree spells it.
    std::map<std::string, std::string> expected = {{Canonical(dir.path()), dir.path()}};
    for (const std::string& directory : tree) expected[Canonical(dir / directory)] = dir / (directory + "\\");
    EXPECT_EQ(config.directoryPaths, expected);
    EXPECT_EQ(config.directories.size(), expected.size());
    for (const auto& entry : expected) EXPECT_EQ(config.directories.count(entry.first), 1u) << entry.first;
}

namespace {

// The configuration read by the library's reader: canonical directory -> configured path.
std::map<std::string, std::string> ReadDirectories(const std::string& text) {
    ConfigData config;
    UniquePath table;
    ReadConfigData(text, config, table);
    EXPECT_EQ(config.directories.size(), config.directoryPaths.size());
    return config.directoryPaths;
}

}  // namespace

// Every odd name that varnosel writes comes back from the reader as the directory it
// names: many at once (the reader resolves new directories together) and each alone.
TEST(GeneratorRoundTrip, OddNamesReadBackAsWritten) {
    const std::string kZo = "\x83\x5d";  // ゾ, whose second byte is "]"
    const std::vector<std::string> odd = {
        " lead", " lead\\in", "trail ", "trail \\in ", "  both  ", "trail",
        "[old]", "[old] ", " [old]", "[old]\\sub", "[" + kZo, kZo, "[x", "[x\\y]",
        "x" + kHyou, kHyou + " ", kHyou, kHyou + "\\" + kSo,
        "aux", "aux\\in", "con.c", "Con", "nul ", "com1", "lpt1.txt", ".dot", "a..b", "dots...x",
    };
    TempDir dir;
    std::map<std::string, std::string> expected = {{Lower(dir.path()), dir.path()}};
    for (const std::string& directory : odd) {
        MakeExactDir(dir / directory);
        expected[Lower(dir / (directory + "\\"))] = dir / (directory + "\\");
    }
    for (int i = 0; expected.size() < 40; ++i) {  // enough new directories to be resolved together
        MakeDirs(dir / ("pad" + std::to_string(i)));
        expected[Lower(dir / ("pad" + std::to_string(i) + "\\"))] = dir / ("pad" + std::to_string(i) + "\\");
    }

    RunResult run = RunProgram(BuiltFile("varnosel.exe") + " proj.cfg", dir.path().substr(0, dir.path().size() - 1));
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string text = ReadTextFile(dir / "proj.cfg");
    EXPECT_EQ(ReadDirectories(text), expected);

    const std::string settings = text.substr(0, text.find("[Directory]\n") + 12);
    SplitText(text.substr(settings.size()), '\n', [&](std::string_view line) {
        const std::map<std::string, std::string> one = ReadDirectories(settings + std::string(line) + "\n");
        ASSERT_EQ(one.size(), 1u) << line;
        EXPECT_EQ(expected.count(one.begin()->first), 1u) << line;
        EXPECT_EQ(expected[one.begin()->first], one.begin()->second) << line;
    });
}
