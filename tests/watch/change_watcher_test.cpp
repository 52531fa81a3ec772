#include "watch/change_watcher.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "paths/path.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// A change reaches the watch a moment after it is made (under Wine, through the
// server): a test drains until the awaited change is there, or two seconds have gone.
const DWORD kDeliveryWaitMs = 2000;
// Between a rename of a directory and the next, the server has taken the first in, as
// it has between a user's moves in the editor's file dialogs.
const DWORD kSettleMs = 100;

void Move(const std::string& from, const std::string& to) {
    ASSERT_TRUE(MoveFileA(from.c_str(), to.c_str())) << from;
    Sleep(kSettleMs);
}

std::string Canonical(const std::string& path) {
    std::string canonical;
    EXPECT_TRUE(NormalizePath(canonical, path)) << path;
    return canonical;
}

// Lists the directory, as the project's listing does: under Wine that puts it in view
// of a watch on a directory above it, once its parent is.
void List(const std::string& directory) {
    WIN32_FIND_DATAA entry;
    const win::FindHandle find(FindFirstFileA((directory + "*").c_str(), &entry));
}

// The changes of every drain until `wanted` holds of what was drained, at most for the
// delivery wait; the drains' completeness is and-ed together.
template <typename Wanted>
WatchedChanges DrainUntil(ChangeWatcher& watcher, Wanted wanted) {
    WatchedChanges all;
    const DWORD start = GetTickCount();
    do {
        WatchedChanges some = watcher.Drain();
        all.complete = all.complete && some.complete;
        all.changes.insert(all.changes.end(), some.changes.begin(), some.changes.end());
        if (wanted(all)) break;
        Sleep(10);
    } while (GetTickCount() - start < kDeliveryWaitMs);
    return all;
}

bool Names(const WatchedChanges& found, WatchedChange::Action action, const std::string& path) {
    return std::any_of(found.changes.begin(), found.changes.end(),
                       [&](const WatchedChange& change) { return change.action == action && change.path == path; });
}

std::set<std::string> Paths(const WatchedChanges& found) {
    std::set<std::string> paths;
    for (const WatchedChange& change : found.changes) paths.insert(change.path);
    return paths;
}

class ChangeWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeDirs(dir_ / "Root\\Sub\\Deep");
        root_ = Canonical(dir_ / "Root\\");
    }
    std::string At(const std::string& relative) const { return dir_ / ("Root\\" + relative); }
    // The canonical path the watch names an entry of the root by.
    std::string Named(const std::string& relative) const { return root_ + Lower(relative); }
    std::unique_ptr<ChangeWatcher> Watch(DWORD bufferSize = kWatchBufferSize) {
        auto watcher = std::make_unique<ChangeWatcher>(root_, bufferSize);
        EXPECT_TRUE(watcher->IsWatching());
        List(At("Sub\\"));
        List(At("Sub\\Deep\\"));
        return watcher;
    }

    TempDir dir_;
    std::string root_;
};

TEST_F(ChangeWatcherTest, NamesWhatChangedDeepInTheTreeInCanonicalForm) {
    WriteBytes(At("Sub\\Deep\\Old.c"), "int old;\n");
    auto watcher = Watch();
    EXPECT_TRUE(watcher->Drain().complete);

    WriteBytes(At("Sub\\Deep\\New.c"), "int a;\n");
    const WatchedChanges added = DrainUntil(*watcher, [&](const WatchedChanges& found) {
        return Names(found, WatchedChange::Action::Added, Named("Sub\\Deep\\New.c"));
    });
    EXPECT_TRUE(added.complete);
    EXPECT_TRUE(Names(added, WatchedChange::Action::Added, Named("Sub\\Deep\\New.c")));

    // A new write time of the same length and size: seen only with the attributes in the filter.
    SetWriteTime(At("Sub\\Deep\\Old.c"), 130000000000000000ull);
    const WatchedChanges touched = DrainUntil(*watcher, [&](const WatchedChanges& found) {
        return Paths(found).count(Named("Sub\\Deep\\Old.c")) != 0;
    });
    EXPECT_TRUE(touched.complete);
    EXPECT_EQ(Paths(touched), std::set<std::string>{Named("Sub\\Deep\\Old.c")});

    ASSERT_TRUE(DeleteFileA(At("Sub\\Deep\\New.c").c_str()));
    EXPECT_TRUE(Names(DrainUntil(*watcher,
                                 [&](const WatchedChanges& found) {
                                     return Names(found, WatchedChange::Action::Removed, Named("Sub\\Deep\\New.c"));
                                 }),
                      WatchedChange::Action::Removed, Named("Sub\\Deep\\New.c")));
}

TEST_F(ChangeWatcherTest, ARenamedDirectoryIsNamedByBothNames) {
    auto watcher = Watch();
    ASSERT_TRUE(MoveFileA(At("Sub\\Deep").c_str(), At("Sub\\Deeper").c_str()));
    const WatchedChanges found = DrainUntil(*watcher, [&](const WatchedChanges& some) {
        return Names(some, WatchedChange::Action::RenamedTo, Named("Sub\\Deeper"));
    });
    EXPECT_TRUE(found.complete);
    EXPECT_TRUE(Names(found, WatchedChange::Action::RenamedFrom, Named("Sub\\Deep")));
    EXPECT_TRUE(Names(found, WatchedChange::Action::RenamedTo, Named("Sub\\Deeper")));
}

TEST_F(ChangeWatcherTest, AChangeByAnotherProcessIsSeen) {
    auto watcher = Watch();
    const RunResult run = RunProgram("cmd.exe /c echo int b; > \"" + At("Sub\\other.c") + "\"");
    ASSERT_TRUE(run.started);
    const WatchedChanges found = DrainUntil(
        *watcher, [&](const WatchedChanges& some) { return Paths(some).count(Named("Sub\\other.c")) != 0; });
    EXPECT_TRUE(found.complete);
    EXPECT_EQ(Paths(found).count(Named("Sub\\other.c")), 1u);
}

TEST_F(ChangeWatcherTest, MoreChangesThanTheBufferHoldsMakeTheDrainIncomplete) {
    auto watcher = Watch(kMinWatchBufferSize);
    for (int i = 0; i < 1000; ++i) WriteBytes(At("Sub\\file_with_a_long_name_" + std::to_string(i) + ".c"), "x");
    Sleep(kSettleMs);
    EXPECT_FALSE(DrainUntil(*watcher, [](const WatchedChanges& found) { return !found.complete; }).complete);
    // The watch goes on: the next change is seen again, and all of it.
    Sleep(100);
    watcher->Drain();
    WriteBytes(At("Sub\\after.c"), "x");
    const WatchedChanges after = DrainUntil(
        *watcher, [&](const WatchedChanges& found) { return Paths(found).count(Named("Sub\\after.c")) != 0; });
    EXPECT_TRUE(after.complete);
}

// No record of a watch says that its own root went: a drain looks the root up by name.
TEST_F(ChangeWatcherTest, ARootRenamedAwayOrReplacedMakesTheDrainIncomplete) {
    auto watcher = Watch();
    Move(dir_ / "Root", dir_ / "Away");
    EXPECT_FALSE(watcher->Drain().complete);
    EXPECT_FALSE(watcher->Drain().complete);

    // Back under its name: once more incomplete (what happened meanwhile under the name,
    // nothing says), and once everything is listed again, it vouches again for the tree.
    Move(dir_ / "Away", dir_ / "Root");
    EXPECT_FALSE(watcher->Drain().complete);
    List(At("Sub\\"));
    List(At("Sub\\Deep\\"));
    EXPECT_TRUE(watcher->Drain().complete);
    WriteBytes(At("Sub\\Deep\\back.c"), "x");
    const WatchedChanges back = DrainUntil(
        *watcher, [&](const WatchedChanges& found) { return Paths(found).count(Named("Sub\\Deep\\back.c")) != 0; });
    EXPECT_TRUE(back.complete);
    EXPECT_EQ(Paths(back).count(Named("Sub\\Deep\\back.c")), 1u);

    // Another directory renamed in under the root's name.
    MakeDirs(dir_ / "Other");
    Move(dir_ / "Root", dir_ / "Old");
    Move(dir_ / "Other", dir_ / "Root");
    EXPECT_FALSE(watcher->Drain().complete);
    EXPECT_TRUE(watcher->IsWatching());
    EXPECT_TRUE(watcher->Drain().complete);
}

TEST_F(ChangeWatcherTest, WatchingAndLettingGoLeavesNoHandleBehind) {
    { auto warm = Watch(); }  // the first watch of a process makes what the system keeps
    const DWORD before = OpenHandleCount();
    for (int i = 0; i < 200; ++i) {
        ChangeWatcher watcher(root_);
        ASSERT_TRUE(watcher.IsWatching());
        WriteBytes(At("Sub\\churn.c"), std::to_string(i));
        watcher.Drain();
    }
    EXPECT_LE(OpenHandleCount(), before + 2);
}

TEST_F(ChangeWatcherTest, OnlyAnExistingDirectoryOnAFixedDriveIsWatched) {
    for (const std::string& root : {root_ + "missing\\", std::string("\\\\server\\share\\tree\\")}) {
        ChangeWatcher watcher(root);
        EXPECT_FALSE(watcher.IsWatching()) << root;
        EXPECT_FALSE(watcher.Drain().complete) << root;
    }
}

TEST(SystemIsWine, SaysSoUnderWine) { EXPECT_TRUE(SystemIsWine()); }

}  // namespace
