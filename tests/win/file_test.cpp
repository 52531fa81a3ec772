// The replace of a file's content beside other processes: the leftovers of writers
// that ended are cleared, a reader that shares no delete access is waited for, and the
// lock of a file is had by one holder at a time.
#include "win/file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "support/unix_links.h"
#include "win/handle.h"

using namespace testing_support;

TEST(ReplaceFileContent, RemovesTheLeftoversOfWritersThatNoLongerRun) {
    TempDir dir;
    const EndedProcess ended = RunToEnd("cmd.exe /c exit 0");
    ASSERT_NE(ended.id, 0u);
    const std::string gone = std::to_string(ended.id);
    const std::string running = std::to_string(GetCurrentProcessId());

    struct Case { std::string name; bool removed; };
    const Case cases[] = {
        {"a.csr." + gone + "-12.new", true},
        {"A.CSR." + gone + "-13.new", true},          // the name spelled otherwise
        {"a.csr.4294967295-1.new", true},              // no process was ever given this id
        {"a.csr." + running + "-12.new", false},       // its writer may be about to move it
        {"a.csr.tag." + gone + "-12.new", false},      // another file's, named alike
        {"b.csr." + gone + "-12.new", false},
        {"a.csr." + gone + ".new", false},
        {"a.csr." + gone + "-.new", false},
        {"a.csr.x" + gone + "-12.new", false},
        {"a.csr." + gone + "-12.new.old", false},
        {"a.csr." + gone + "-7-12.new", true},
        {"a.csr." + running + "-7-12.new", true},      // an earlier writer of this id
    };
    WriteBytes(dir / "a.csr", "old");
    for (const Case& c : cases) WriteBytes(dir / c.name, "left");
    MakeDirs(dir / ("a.csr." + gone + "-14.new"));

    ASSERT_TRUE(win::ReplaceFileContent(dir / "a.csr", "new"));
    EXPECT_EQ(ReadBytes(dir / "a.csr"), "new");
    for (const Case& c : cases) EXPECT_EQ(Exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(Exists(dir / ("a.csr." + gone + "-14.new")));  // a directory is never a leftover
    // Nothing of this write is left over either.
    EXPECT_EQ(Exists(win::ReplacementName(dir / "a.csr")), false) << FileNames(dir.path());
}

// Under Wine a delete through a symbolic link deletes its target, wherever that is.
TEST(ReplaceFileContent, ALeftoverThatIsALinkTakesNoTargetWithIt) {
    TempDir dir;
    MakeDirs(dir / "data");
    MakeDirs(dir / "outside");
    const EndedProcess ended = RunToEnd("cmd.exe /c exit 0");
    ASSERT_NE(ended.id, 0u);
    WriteBytes(dir / "outside\\precious.c", "int kept;\n");
    const UnixLinks links(dir / "data\\", {{"a.csr." + std::to_string(ended.id) + "-12.new", "../outside/precious.c"}});
    ASSERT_TRUE(links.made());

    ASSERT_TRUE(win::ReplaceFileContent(dir / "data\\a.csr", "new"));
    EXPECT_EQ(ReadBytes(dir / "data\\a.csr"), "new");
    EXPECT_EQ(ReadBytes(dir / "outside\\precious.c"), "int kept;\n");
}

TEST(ReplaceFileContent, WaitsBrieflyForAReaderThatSharesNoDeleteAccess) {
    struct Case { DWORD holdMs; bool replaced; };
    const Case cases[] = {
        {150, true},
        {1500, false},  // past the half second of retries: the old file stays whole
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir / "a.csr";
        WriteBytes(file, "old");
        win::KernelHandle opened(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        std::thread reader([&] {
            win::FileHandle held(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            SetEvent(opened.Get());
            Sleep(c.holdMs);
        });
        WaitForSingleObject(opened.Get(), INFINITE);
        EXPECT_EQ(win::ReplaceFileContent(file, "new"), c.replaced) << c.holdMs;
        reader.join();
        EXPECT_EQ(ReadBytes(file), c.replaced ? "new" : "old") << c.holdMs;
        EXPECT_EQ(FileNames(dir.path()), "a.csr ") << c.holdMs;
    }
}

TEST(FileLock, OneHolderOfAPathAtATime) {
    TempDir dir;
    const std::string path = dir / "a.csr";
    bool heldElsewhere = true, otherPathHeld = false, heldAfterRelease = false;
    {
        const win::FileLock lock(path, 0);
        ASSERT_TRUE(lock.IsHeld());
        std::thread other([&] {
            heldElsewhere = win::FileLock(path, 100).IsHeld();
            otherPathHeld = win::FileLock(dir / "b.csr", 100).IsHeld();
        });
        other.join();
    }
    std::thread after([&] { heldAfterRelease = win::FileLock(path, 100).IsHeld(); });
    after.join();
    EXPECT_FALSE(heldElsewhere);
    EXPECT_TRUE(otherPathHeld);
    EXPECT_TRUE(heldAfterRelease);
}

TEST(FileLock, TheLockOfAHolderThatEndedIsTakenOver) {
    TempDir dir;
    std::optional<win::FileLock> ended;
    std::thread holder([&] { ended.emplace(dir / "a.csr", 0); });  // ends holding it
    holder.join();
    ASSERT_TRUE(ended->IsHeld());
    EXPECT_TRUE(win::FileLock(dir / "a.csr", 100).IsHeld());
}
