// Temporary files of the process: written and read back through one handle, gone when
// closed, and, where an ended process left some behind, removed by whoever comes next
// (only those whose owner no longer runs).
#include "win/temporary_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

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

// A process of this id that ended may have left files of the names this one makes next.
TEST(TemporaryFile, TakesTheNextNameWhereAnEndedProcessLeftAFile) {
    TempDir dir;
    win::TemporaryFile probe;
    ASSERT_TRUE(probe.Create(dir.path()));
    const std::string prefix = "quivern." + std::to_string(GetCurrentProcessId()) + "-";
    const unsigned long last = std::stoul(FileNames(dir.path()).substr(prefix.size()));
    probe.Close();
    for (unsigned long serial = last + 1; serial <= last + 5; ++serial) {
        WriteBytes(dir / (prefix + std::to_string(serial) + ".tmp"), "left");
    }
    win::TemporaryFile file;
    ASSERT_TRUE(file.Create(dir.path()));
    ASSERT_TRUE(file.Write("new", 3));
    for (unsigned long serial = last + 1; serial <= last + 5; ++serial) {
        EXPECT_EQ(ReadBytes(dir / (prefix + std::to_string(serial) + ".tmp")), "left") << serial;
    }
    EXPECT_NE(FileNames(dir.path()).find(prefix + std::to_string(last + 6) + ".tmp"), std::string::npos);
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
        {"quivern." + running + "-1.tmp", false},       // its owner may still be reading it
        {"quivern.tag." + gone + "-1.tmp", false},      // not a name the system makes
        {"myquivern." + gone + "-1.tmp", false},
        {"quivern." + gone + "-1.tmp.tag", false},
        {"quivern." + gone + ".tmp", false},
        {"proj.tag", false},
    };
    for (const Case& c : cases) WriteBytes(dir / c.name, "left");
    win::RemoveLeftTemporaryFiles(dir.path());
    for (const Case& c : cases) EXPECT_EQ(Exists(dir / c.name), !c.removed) << c.name;
}
