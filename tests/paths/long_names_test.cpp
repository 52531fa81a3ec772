// Many paths at once give exactly what NormalizePath gives each, whatever the spelling.
#include "paths/long_names.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paths/path.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

std::string ShortPath(const std::string& path) {
    char buffer[MAX_PATH];
    const DWORD length = ::GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? path : std::string(buffer, length);
}

}  // namespace

TEST(NormalizePaths, TheSameAsNormalizePathForEverySpelling) {
    TempDir dir;
    const std::string deep = "A Rather Long Directory Name\\" + kHyou + "\\" + kSo + " sub";
    MakeDirs(dir / deep);
    MakeDirs(dir / "Src1");
    WriteBytes(dir / "A Rather Long Directory Name\\File.c", "");
    const std::vector<std::string> inputs = {
        dir / deep,
        dir / (deep + "\\"),
        ShortPath(dir / deep) + "\\",
        dir / "A RATHER LONG DIRECTORY NAME\\",
        dir / ("A Rather Long Directory Name\\" + kHyou + "\\..\\" + kHyou + "\\"),
        dir / "A Rather Long Directory Name\\.\\\\File.c",  // a file, "." and an empty component
        dir / "Src1.\\",                                   // the trailing dot goes
        dir / "Src*\\",                                    // matches Src1, but is no name
        dir / "Missing\\",
        dir / "Missing\\Src1\\",
        "Z:\\",
        "relative\\" + kHyou + "\\",
        "\\\\?\\" + dir / "Src1\\",
        "",
    };
    std::vector<std::string> canonical;
    std::vector<char> resolved;
    NormalizePaths(inputs, 4, canonical, resolved);
    ASSERT_EQ(canonical.size(), inputs.size());
    ASSERT_EQ(resolved.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string expected;
        const bool found = NormalizePath(expected, inputs[i]);
        EXPECT_EQ(resolved[i] != 0, found) << inputs[i];
        if (found) {
            EXPECT_EQ(canonical[i], expected) << inputs[i];
        }
    }
    EXPECT_TRUE(resolved[0]);
    EXPECT_FALSE(resolved[8]);
}

// Names whose Win32 form leads elsewhere (a trailing blank is dropped, "aux" and "con.c"
// are devices) still name their own directories, one at a time and many at once, also
// beside the directory that the Win32 form would reach.
TEST(NormalizePaths, OddNamesAreTheDirectoriesTheyName) {
    TempDir dir;
    const std::vector<std::string> names = {
        " lead", "trail", "trail ", " both ", "aux", "con.c", "nul ", "lpt1.txt", "com1", "x" + kHyou, "Con",
    };
    std::vector<std::string> inputs;
    for (const std::string& name : names) {
        MakeExactDir(dir / name);
        MakeExactDir(dir / (name + "\\in"));
        inputs.push_back(dir / (name + "\\"));
        inputs.push_back(dir / (name + "\\in\\"));
    }
    std::vector<std::string> canonical;
    std::vector<char> resolved;
    NormalizePaths(inputs, 4, canonical, resolved);
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string single;
        EXPECT_TRUE(NormalizePath(single, inputs[i])) << inputs[i];
        EXPECT_EQ(single, Lower(inputs[i]));
        EXPECT_TRUE(resolved[i]) << inputs[i];
        EXPECT_EQ(canonical[i], Lower(inputs[i]));
    }
}
