/*
 * Checks the path functions from pure text work up to calls that ask the file system. The text
 * tests centre on two-byte characters whose second byte equals a backslash, since the later
 * functions depend on finding the real separators. The file tests build a tree in a temporary
 * directory and compare results with its lower-case spelling, the canonical form. Two of them
 * change the current directory, which the whole process shares, and put it back before they end.
 */
#include "paths/path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// The API's count leaves out the terminating null, so it is the length of the string as it stands.
std::string CurrentDirectory() {
    char buffer[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, buffer);
    return std::string(buffer, length);
}

}  // namespace

// An empty text also gets its backslash, so the result is never empty in these cases.
TEST(EnsureTrailingBackslash, AddsExactlyOne) {
    struct Case { std::string text, expected; };
    const Case cases[] = {
        {"", "\\"},
        {"c:\\src", "c:\\src\\"},
        {"c:\\src\\", "c:\\src\\"},
        {"\\", "\\"},
        {"c:\\" + kHyou, "c:\\" + kHyou + "\\"},  // the trail byte is not a separator
        {"c:\\" + kHyou + "\\", "c:\\" + kHyou + "\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(Changed(c.text, EnsureTrailingBackslash), c.expected) << c.text;
}

// Positions are byte offsets, though the walk goes by characters: in "c:\src\a.c" the last
// separator is byte 6. A plain byte search would find the second byte of kHyou instead and cut the
// character in two.
TEST(FindLastBackslash, WalksCharactersNotBytes) {
    struct Case { std::string text; size_t expected; };
    const Case cases[] = {
        {"", std::string::npos},
        {"a.c", std::string::npos},
        {"c:\\src\\a.c", 6},
        {"c:\\src\\" + kHyou + ".c", 6},
        {"c:\\" + kSo + kHyou, 2},
        {kHyou, std::string::npos},
        {"a\\\\", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(FindLastBackslash(c.text), c.expected) << c.text;
    EXPECT_FALSE(EndsWithBackslash("c:\\" + kHyou));
    EXPECT_TRUE(EndsWithBackslash("c:\\" + kHyou + "\\"));
}

// The letter right behind the two-byte character is still lowered, so the walk must step over
// exactly two bytes and then go on as before.
TEST(LowerCase, LowersAsciiAndKeepsTwoByteCharacters) {
    EXPECT_EQ(Lower("C:\\Src\\MAIN.C"), "c:\\src\\main.c");
    EXPECT_EQ(Lower("C:\\" + kHyou + "A"), "c:\\" + kHyou + "a");
}

// The result keeps its closing backslash. With no backslash in the path it is a lone "\", the same
// text that EnsureTrailingBackslash makes of an empty string.
TEST(DirectoryOf, UpToTheLastRealBackslash) {
    struct Case { std::string path, directory; };
    const Case cases[] = {
        {"c:\\src\\a.c", "c:\\src\\"},
        {"c:\\src\\", "c:\\src\\"},
        {"a.c", "\\"},
        {"", "\\"},
        {"c:\\" + kHyou + ".c", "c:\\"},                       // the trail byte is no separator
        {"c:\\" + kHyou + "\\a.c", "c:\\" + kHyou + "\\"},
        {"\\\\server\\share\\a.c", "\\\\server\\share\\"},
        {"c:/src/a.c", "\\"},                                   // only the backslash counts
    };
    for (const Case& c : cases) EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
}

// The stem ends at the first dot and loses its trailing blanks: "Con.tar.gz" gives "Con" and "nul
// .h" gives "nul". For COM and LPT exactly one digit from 1 to 9 counts, so com0 and com10 are
// ordinary names. A directory called aux earlier in the path does not matter.
TEST(HasDeviceName, TheStemOfTheLastComponentDecides) {
    struct Case {
        std::string path;
        bool device;
    };
    const Case cases[] = {
        {"c:\\src\\aux.c", true},     {"c:\\src\\AUX", true},       {"c:\\src\\Con.tar.gz", true},
        {"c:\\src\\nul .h", true},    {"c:\\src\\prn.s", true},     {"c:\\src\\com1.c", true},
        {"c:\\src\\LPT9.c", true},    {"aux.c", true},               {"c:\\src\\com0.c", false},
        {"c:\\src\\com10.c", false},  {"c:\\src\\auxiliary.c", false}, {"c:\\src\\my_aux.c", false},
        {"c:\\aux\\main.c", false},   {"c:\\src\\" + kHyou + "\\con.c", true},
    };
    for (const Case& c : cases) EXPECT_EQ(HasDeviceName(c.path), c.device) << c.path;
}

TEST(LiteralPath, OnlyForDriveAndSharePathsWithBackslashes) {
    EXPECT_EQ(LiteralPath("c:\\src\\aux.c"), "\\\\?\\c:\\src\\aux.c");
    EXPECT_EQ(LiteralPath("\\\\server\\share\\aux.c"), "\\\\?\\UNC\\server\\share\\aux.c");
    for (const std::string& unchanged : std::vector<std::string>{"src\\aux.c", "c:src\\aux.c", "c:/src/aux.c", "\\\\?\\c:\\aux.c",
                                                                  "c:\\" + std::string(260, 'a') + "\\aux.c"}) {
        EXPECT_EQ(LiteralPath(unchanged), unchanged);
    }
}

// Lower case is the canonical form whatever case the disk holds, so two spellings of one file
// compare equal as plain strings.
TEST(NormalizePath, CanonicalFormOfExistingPaths) {
    TempDir dir;
    MakeDirs(dir / "Mixed Case\\Sub");
    WriteBytes(dir / "Mixed Case\\Sub\\File.C", "x");
    std::string canonical;
    ASSERT_TRUE(NormalizePath(canonical, dir / "MIXED case\\sub\\FILE.c"));
    EXPECT_EQ(canonical, Lower(dir / "Mixed Case\\Sub\\File.C"));

    // A directory text keeps exactly its one trailing backslash.
    ASSERT_TRUE(NormalizePath(canonical, dir / "mixed case\\SUB\\"));
    EXPECT_EQ(canonical, Lower(dir / "Mixed Case\\Sub\\"));

    // A relative path is resolved against the current directory.
    const std::string saved = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryA((dir / "Mixed Case").c_str()));
    // The outcome is only stored here and asserted after the directory is restored. A failing
    // ASSERT returns at once and would leave the process inside the temporary tree, which Windows
    // cannot remove while it is the current directory.
    const bool resolved = NormalizePath(canonical, "sub\\..\\Sub\\file.c");
    SetCurrentDirectoryA(saved.c_str());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(canonical, Lower(dir / "Mixed Case\\Sub\\File.C"));
}

TEST(NormalizePath, MissingPathFailsAndLeavesOutputAlone) {
    TempDir dir;
    std::string output = "untouched";
    EXPECT_FALSE(NormalizePath(output, dir / "missing\\a.c"));
    EXPECT_EQ(output, "untouched");

    // Input and output are the same string here, so clearing the output at the start would lose
    // the caller's path on failure.
    std::string inPlace = dir / "missing.c";
    const std::string before = inPlace;
    EXPECT_FALSE(NormalizePath(inPlace, inPlace));
    EXPECT_EQ(inPlace, before);
}

// The output may be the input itself, so the input must be fully read before the result is written
// over it.
TEST(NormalizePath, InPlace) {
    TempDir dir;
    WriteBytes(dir / "Here.c", "");
    std::string text = dir / "HERE.C";
    ASSERT_TRUE(NormalizePath(text, text));
    EXPECT_EQ(text, Lower(dir / "Here.c"));
}

TEST(NormalizePath, TwoByteNames) {
    TempDir dir;
    MakeDirs(dir / kHyou);
    WriteBytes(dir / (kHyou + "\\" + kSo + ".c"), "");
    std::string canonical;
    ASSERT_TRUE(NormalizePath(canonical, dir / (kHyou + "\\" + kSo + ".C")));
    EXPECT_EQ(canonical, Lower(dir / (kHyou + "\\" + kSo + ".c")));
}

// The short form stands for the same file, so it has to give the same canonical text as the long
// one; otherwise one file would have two names.
TEST(NormalizePath, ShortComponentsComeBackLong) {
    TempDir dir;
    MakeDirs(dir / "A Rather Long Directory Name");
    WriteBytes(dir / "A Rather Long Directory Name\\Longer File Name.c", "");
    char shortName[MAX_PATH];
    DWORD length = GetShortPathNameA((dir / "A Rather Long Directory Name\\Longer File Name.c").c_str(),
                                     shortName, MAX_PATH);
    const std::string shortPath(shortName, length);
    // A volume without 8.3 names makes the call succeed with the long name, so success alone
    // proves nothing. Only a "~" shows that there is a short component to expand.
    if (length == 0 || shortPath.find('~') == std::string::npos) {
        GTEST_SKIP() << "the file system gives no 8.3 names here (GetShortPathNameA returned \"" << shortPath
                     << "\")";
    }
    std::string canonical;
    ASSERT_TRUE(NormalizePath(canonical, shortPath));
    EXPECT_EQ(canonical, Lower(dir / "A Rather Long Directory Name\\Longer File Name.c"));
}

TEST(NormalizePath, NamesAroundTheInitialBufferSize) {
    TempDir dir;
    // Full paths of 258 and 259 characters fit the first 260-byte buffer.
    for (size_t total : {258u, 259u}) {
        // The name is padded to reach the exact total: with a directory text of 100 characters and
        // a total of 258, 156 times "x" and the two of ".c" fill it. At 259 the terminating null
        // takes the last byte of the buffer.
        std::string path = dir.path();
        path += std::string(total - path.size() - 2, 'x') + ".c";
        ASSERT_EQ(path.size(), total);
        WriteBytes(path, "");
        std::string canonical;
        ASSERT_TRUE(NormalizePath(canonical, path)) << total;
        EXPECT_EQ(canonical, Lower(path));
    }
}

TEST(GetFullPath, LongResultsAreWholeOrNothing) {
    TempDir dir;
    // A short relative name in a deep current directory gives a full path longer than
    // the first buffer, so the look-up asks again with the size the platform reports.
    // Wine's ANSI calls stop at MAX_PATH, Windows' do not: either way the result is
    // the whole path or a failure, never a cut one.
    std::string deep = dir.path();
    while (deep.size() < 230) deep += "dddddddddd\\";
    // Each round adds 11 characters, so a start below 230 ends between 230 and 240. That stays
    // under the 248 characters at which plain directory creation stops, and leaves at least 19
    // characters for the name when the total is 259.
    MakeDirs(deep);
    const std::string saved = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str()));
    // The checks in this loop are EXPECTs, which do not return, so the current directory is
    // restored even when one of them fails.
    for (size_t total : {259u, 260u, 261u, 300u}) {
        const std::string name(total - deep.size(), 'n');
        std::string full = "unchanged";
        if (GetFullPath(full, name)) {
            EXPECT_EQ(full, deep + name) << total;
        } else {
            // 259 characters and the null still fit in MAX_PATH, so a failure is accepted only
            // from 260 on.
            EXPECT_GE(total, 260u);
            EXPECT_EQ(full, "unchanged") << total;
        }
    }
    SetCurrentDirectoryA(saved.c_str());
}

TEST(IsExistingDirectory, OnlyExistingDirectories) {
    TempDir dir;
    WriteBytes(dir / "file", "");
    EXPECT_TRUE(IsExistingDirectory(dir.path()));
    // The same directory without its closing backslash must be recognised as well.
    EXPECT_TRUE(IsExistingDirectory(dir.path().substr(0, dir.path().size() - 1)));
    EXPECT_FALSE(IsExistingDirectory(dir / "file"));
    EXPECT_FALSE(IsExistingDirectory(dir / "missing"));
    EXPECT_FALSE(IsExistingDirectory(""));
}

// The old content must be replaced, not added to, and the text is expected just as the system call
// gives it.
TEST(GetTempDirectory, TheSystemTemporaryDirectory) {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    std::string directory = "stale";
    ASSERT_TRUE(GetTempDirectory(directory));
    EXPECT_EQ(directory, std::string(buffer, length));
}
