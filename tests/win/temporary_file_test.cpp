// Temporary files of the process: written and read back through one handle, gone when
// closed, and, where an ended process left some behind, removed by whoever comes next
// (only those whose owner no longer runs).
#include "win/temporary_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/unix_links.h"

using namespace testing_support;

TEST(TemporaryFile, HoldsWhatIsWrittenUntilClosed) {
    TempDir dir;
    win::TemporaryFile file;
    ASSERT_TRUE(file.Create(dir.path()));
    const std::string names = FileNames(dir.path());
    const std::string prefix = "quivern." + std::to_string(GetCurrentProcessId()) + "-";
    EXPECT_EQ(names.compare(0, prefix.size(), prefix), 0) << names;
    EXPECT_EQ(names.substr(names.size() - 5), ".tmp ") << names;

    const std::string text = "first line\r\nsecond line\r\n";
    ASSERT_TRUE(file.Write(text.data(), text.size()));
    ASSERT_TRUE(file.Write(text.data(), 5));
    EXPECT_EQ(file.Size(), text.size() + 5);
    ASSERT_TRUE(file.Rewind());
    char buffer[100];
    DWORD read = 0;
    ASSERT_TRUE(file.Read(buffer, sizeof buffer, read));
    EXPECT_EQ(std::string(buffer, read), text + "first");
    ASSERT_TRUE(file.Read(buffer, sizeof buffer, read));
    EXPECT_EQ(read, 0u);

    // A second file of the same directory has a name of its own.
    win::TemporaryFile other;
    ASSERT_TRUE(other.Create(dir.path()));
    other.Close();
    file.Close();
    EXPECT_EQ(FileNames(dir.path()), "");
}

TEST(TemporaryFile, WithoutADirectoryGoesToTheSystemTemporaryDirectory) {
    char temp[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    ASSERT_GT(length, 0u);
    const std::string ours = "quivern." + std::to_string(GetCurrentProcessId()) + "-";
    auto count = [&] {
        const std::string names = FileNames(std::string(temp, length));
        size_t found = 0;
        for (size_t at = names.find(ours); at != std::string::npos; at = names.find(ours, at + 1)) ++found;
        return found;
    };
    const size_t before = count();
    {
        win::TemporaryFile file;
        ASSERT_TRUE(file.Create(""));
        EXPECT_EQ(count(), before + 1);
    }
    EXPECT_EQ(count(), before);
}

namespace {

// The serial of the last temporary file this process made, made in the empty directory
// to read it off.
unsigned long LastSerial(const std::string& directory) {
    win::TemporaryFile probe;
    EXPECT_TRUE(probe.Create(directory));
    const std::string names = FileNames(directory);
    const size_t end = names.rfind(".tmp");
    const size_t dash = names.rfind('-', end);
    return std::stoul(names.substr(dash + 1, end - dash - 1));
}

}  // namespace

// The next names of this process may be taken all the same (by a file it could not
// remove): the next number is tried then.
TEST(TemporaryFile, TakesTheNextNameWhereAFileHoldsOne) {
    TempDir dir;
    const unsigned long last = LastSerial(dir.path());
    const std::string stem = dir / "quivern";
    for (unsigned long serial = last + 1; serial <= last + 5; ++serial) {
        WriteBytes(win::OwnedFileName(stem, serial, ".tmp"), "left");
    }
    win::TemporaryFile file;
    ASSERT_TRUE(file.Create(dir.path()));
    ASSERT_TRUE(file.Write("new", 3));
    for (unsigned long serial = last + 1; serial <= last + 5; ++serial) {
        EXPECT_EQ(ReadBytes(win::OwnedFileName(stem, serial, ".tmp")), "left") << serial;
    }
    EXPECT_TRUE(Exists(win::OwnedFileName(stem, last + 6, ".tmp"))) << FileNames(dir.path());
}

// An earlier process that had this process's id may have left more files than there
// are attempts, of every name it made (earlier versions named them without the creation
// time): none of them stands in the way, and they go once their owner is known to
// have ended.
TEST(TemporaryFile, TheLeftoversOfAnEarlierProcessOfTheSameIdAreNoObstacle) {
    TempDir dir;
    const unsigned long last = LastSerial(dir.path());
    const std::string id = std::to_string(GetCurrentProcessId());
    std::vector<std::string> older, earlier;
    for (unsigned long serial = last + 1; serial <= last + 40; ++serial) {
        older.push_back("quivern." + id + "-" + std::to_string(serial) + ".tmp");
        earlier.push_back("quivern." + id + "-1-" + std::to_string(serial) + ".tmp");  // created at another time
    }
    for (const std::string& name : older) WriteBytes(dir / name, "left");
    for (const std::string& name : earlier) WriteBytes(dir / name, "left");

    win::TemporaryFile file;
    ASSERT_TRUE(file.Create(dir.path()));
    ASSERT_TRUE(file.Write("new", 3));
    win::RemoveLeftTemporaryFiles(dir.path());
    for (const std::string& name : earlier) EXPECT_FALSE(Exists(dir / name)) << name;
    // Whoever made these may run: an id alone cannot tell.
    for (const std::string& name : older) EXPECT_TRUE(Exists(dir / name)) << name;
    EXPECT_TRUE(Exists(win::OwnedFileName(dir / "quivern", last + 1, ".tmp")));
}

TEST(RemoveLeftTemporaryFiles, RemovesOnlyTheFilesOfProcessesThatEnded) {
    TempDir dir;
    const EndedProcess ended = RunToEnd("cmd.exe /c exit 0");
    ASSERT_NE(ended.id, 0u);
    const std::string gone = std::to_string(ended.id);
    const std::string running = std::to_string(GetCurrentProcessId());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"quivern." + gone + "-1.tmp", true},
        {"QUIVERN." + gone + "-2.tmp", true},           // the name spelled otherwise
        {"quivern." + gone + "-7-3.tmp", true},
        {"quivern." + running + "-7-1.tmp", true},      // made by an earlier process of this id
        {win::OwnedFileName("quivern", 1, ".tmp"), false},  // this process's own
        {"quivern." + running + "-1.tmp", false},       // its owner may still be reading it
        {"quivern.tag." + gone + "-1.tmp", false},      // not a name the system makes
        {"myquivern." + gone + "-1.tmp", false},
        {"quivern." + gone + "-1.tmp.tag", false},
        {"quivern." + gone + ".tmp", false},
        {"quivern.-7-1.tmp", false},
        {"proj.tag", false},
    };
    for (const Case& c : cases) WriteBytes(dir / c.name, "left");
    win::RemoveLeftTemporaryFiles(dir.path());
    for (const Case& c : cases) EXPECT_EQ(Exists(dir / c.name), !c.removed) << c.name;
}

// Under Wine a delete through a symbolic link deletes its target, wherever that is: a
// leftover that is a link must not take the target with it.
TEST(RemoveLeftTemporaryFiles, LeavesTheTargetOfALinkAlone) {
    TempDir dir;
    MakeDirs(dir / "data");
    MakeDirs(dir / "outside");
    const EndedProcess ended = RunToEnd("cmd.exe /c exit 0");
    ASSERT_NE(ended.id, 0u);
    WriteBytes(dir / "outside\\precious.c", "int kept;\n");
    WriteBytes(dir / "data\\quivern.aside.c", "int aside;\n");
    const std::string prefix = "quivern." + std::to_string(ended.id);
    const UnixLinks links(dir / "data\\",
                          {{prefix + "-1.tmp", "../outside/precious.c"}, {prefix + "-7-2.tmp", "quivern.aside.c"}});
    ASSERT_TRUE(links.made());
    WriteBytes(dir / ("data\\" + prefix + "-7-3.tmp"), "left");

    win::RemoveLeftTemporaryFiles(dir / "data\\");
    EXPECT_EQ(ReadBytes(dir / "outside\\precious.c"), "int kept;\n");
    EXPECT_EQ(ReadBytes(dir / "data\\quivern.aside.c"), "int aside;\n");
    EXPECT_FALSE(Exists(dir / ("data\\" + prefix + "-7-3.tmp")));
}
