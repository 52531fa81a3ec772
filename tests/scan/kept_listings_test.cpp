/*
 * Drives one set of kept directory listings through changes on a real temporary tree and checks
 * that each refresh leaves them equal to a listing made from scratch. The fixture builds the tree
 * and the set of configured directories, and its comparison helper runs a fresh lister over the
 * same set. The tests also read how many directories the last refresh listed again, so a refresh
 * that is right but lists too much fails too. Where the watch is on, a test makes its change,
 * waits for it to settle, then refreshes. A separate test checks which directories become roots of
 * a watch.
 */
#include "scan/kept_listings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "paths/path.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// A change reaches a watch a moment after it is made (under Wine through its server); a
// user's next key comes later still.
const DWORD kSettleMs = 100;

// A step that returns true stops the refresh, which then returns false; this one lets it run to
// the end.
const ListingStep kNoCancel = [](size_t, size_t, const std::string&) { return false; };

// Name, size and write time as one string, so that a mismatch prints readably. When "int a;"
// becomes "int A;" the name and the size stay the same, and only the write time shows the change.
std::string Describe(const ListedFile& file) {
    return file.name + " " + std::to_string(file.sizeLow) + " " + std::to_string(file.writeTime.dwLowDateTime) + " " +
           std::to_string(file.writeTime.dwHighDateTime);
}

// Keeps the order of the files, so comparing two results also compares the order in which the
// files are listed.
std::vector<std::string> Described(const std::vector<ListedFile>& files) {
    std::vector<std::string> described;
    for (const ListedFile& file : files) described.push_back(Describe(file));
    return described;
}

class KeptListingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tree\New\Sub and Tree\Moved are left out on purpose: a test creates the one and moves
        // the other in from Elsewhere, which is not configured.
        for (const char* sub : {"Tree\\Src\\Deep", "Tree\\Lib", "Tree\\Gone", "Outside", "Elsewhere\\Moved"}) {
            MakeDirs(dir_ / sub);
        }
        WriteBytes(dir_ / "Tree\\Src\\a.c", "int a;\n");
        WriteBytes(dir_ / "Tree\\Src\\b.h", "int b;\n");
        WriteBytes(dir_ / "Tree\\Src\\Deep\\d.c", "int d;\n");
        WriteBytes(dir_ / "Tree\\Lib\\l.c", "int l;\n");
        WriteBytes(dir_ / "Tree\\Gone\\g.c", "int g;\n");
        WriteBytes(dir_ / "Outside\\o.c", "int o;\n");
        WriteBytes(dir_ / "Elsewhere\\Moved\\m.c", "int m;\n");
        base_ = Canonical(dir_ / "Tree\\");
        // Configured, but not there yet: made later, or moved in.
        for (const char* sub : {"", "src\\", "src\\deep\\", "lib\\", "gone\\", "new\\sub\\", "moved\\"}) {
            // The empty name adds the base itself. With the directory outside the base that makes
            // eight configured directories, seven of them in the tree; the counts expected below
            // rest on this.
            directories_.insert(base_ + sub);
        }
        directories_.insert(Canonical(dir_ / "Outside\\"));
    }

    std::string Canonical(const std::string& path) const {
        std::string canonical;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(NormalizePath(canonical, path)) << path;
        return canonical;
    }
    std::string At(const std::string& relative) const { return dir_ / relative; }

    // The listings are those a fresh listing of every directory gives.
    void ExpectAsFresh(const KeptListings& kept, const std::string& after) const {
        // Taken in the order of the set, which is also the order the kept listings must number
        // their directories in: index i has to mean the same directory on both sides.
        const std::vector<std::string> all(directories_.begin(), directories_.end());
        DirectoryLister fresh(all, patterns_, 0);
        // Ends only this helper when the counts differ, before the loop could use an index that
        // one side lacks; the calling test goes on.
        ASSERT_EQ(kept.Count(), all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(kept.Directory(i), all[i]);
            EXPECT_EQ(Described(kept.Files(i)), Described(fresh.Take(i))) << after << ": " << all[i];
        }
    }

    TempDir dir_;
    std::string base_;
    std::set<std::string> directories_;
    const std::set<std::string> patterns_{"*.c", "*.h"};
};

TEST(WatchRoots, TheBaseAndEachDirectoryOutsideItBelowNoOtherRoot) {
    const std::set<std::string> directories = {"c:\\src\\", "c:\\src\\lib\\", "d:\\inc\\", "d:\\inc\\sub\\",
                                               "d:\\more\\"};
    EXPECT_EQ(WatchRoots("c:\\src\\", directories),
              (std::set<std::string>{"c:\\src\\", "d:\\inc\\", "d:\\more\\"}));
    // A directory above the base takes the base in.
    EXPECT_EQ(WatchRoots("c:\\src\\lib\\", {"c:\\src\\", "c:\\src\\lib\\"}), std::set<std::string>{"c:\\src\\"});
    // An empty base adds no root of its own.
    EXPECT_EQ(WatchRoots("", {"c:\\a\\", "c:\\a\\b\\"}), std::set<std::string>{"c:\\a\\"});
}

// Each change, between two refreshes of one set of listings: the listings are then a
// fresh listing's, and only what changed was listed again where the watch could say so.
TEST_F(KeptListingsTest, AfterEachChangeTheListingsAreAFreshListings) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool everything;  // the watch cannot say what changed: all of a root is listed again
    };
    // The cases run in order on one tree and build on each other: a file goes into the directory
    // an earlier case made, and a rename back needs the rename away. Moving or dropping one can
    // break those after it.
    const Case cases[] = {
        {"text changed, time of the same length",
         [&] { WriteBytes(At("Tree\\Src\\a.c"), "int A;\n"); }, false},
        {"write time alone", [&] { SetWriteTime(At("Tree\\Src\\Deep\\d.c"), 130000000000000000ull); }, false},
        {"file added", [&] { WriteBytes(At("Tree\\Lib\\new.c"), "int n;\n"); }, false},
        {"file deleted", [&] { ASSERT_TRUE(DeleteFileA(At("Tree\\Lib\\l.c").c_str())); }, false},
        {"file renamed", [&] { ASSERT_TRUE(MoveFileA(At("Tree\\Src\\b.h").c_str(), At("Tree\\Src\\b2.h").c_str())); },
         false},
        {"file outside the base", [&] { WriteBytes(At("Outside\\o2.c"), "int o2;\n"); }, false},
        {"mkdir -p with a source in the new directory",
         [&] {
             MakeDirs(At("Tree\\New\\Sub"));
             // Written at once after the directories are made, with no refresh between, so the
             // source must be found although its directory is itself new.
             WriteBytes(At("Tree\\New\\Sub\\s.c"), "int s;\n");
         },
         false},
        {"a file in the directory made before", [&] { WriteBytes(At("Tree\\New\\Sub\\t.c"), "int t;\n"); }, false},
        {"directory moved in from outside",
         [&] { ASSERT_TRUE(MoveFileA(At("Elsewhere\\Moved").c_str(), At("Tree\\Moved").c_str())); }, false},
        {"a file in the directory moved in", [&] { WriteBytes(At("Tree\\Moved\\m2.c"), "int m2;\n"); }, false},
        {"directory renamed away",
         [&] { ASSERT_TRUE(MoveFileA(At("Tree\\Gone").c_str(), At("Tree\\Went").c_str())); }, SystemIsWine()},
        {"a file deep below the root after the rename", [&] { WriteBytes(At("Tree\\Src\\Deep\\q.c"), "int q;\n"); },
         false},
        {"directory renamed back", [&] { ASSERT_TRUE(MoveFileA(At("Tree\\Went").c_str(), At("Tree\\Gone").c_str())); },
         SystemIsWine()},
        {"a file in the directory renamed back", [&] { WriteBytes(At("Tree\\Gone\\g2.c"), "int g2;\n"); }, false},
        {"root renamed away", [&] { ASSERT_TRUE(MoveFileA(At("Tree").c_str(), At("Away").c_str())); }, true},
        {"root renamed back", [&] { ASSERT_TRUE(MoveFileA(At("Away").c_str(), At("Tree").c_str())); }, true},
        {"a file in the root renamed back", [&] { WriteBytes(At("Tree\\Src\\Deep\\e.c"), "int e;\n"); }, false},
        {"a change by another process",
         [&] { ASSERT_TRUE(RunProgram("cmd.exe /c echo int x; > \"" + At("Tree\\Lib\\x.c") + "\"").started); }, false},
        {"nothing changed", [] {}, false},
    };
    KeptListings kept(directories_, patterns_, base_, ListingSettings());
    ASSERT_TRUE(kept.Refresh(kNoCancel));
    // Configured directories that do not exist yet count as listed too.
    EXPECT_EQ(kept.Relisted(), directories_.size());
    ExpectAsFresh(kept, "the first listing");
    for (const Case& c : cases) {
        // A failed ASSERT inside a change leaves only that lambda, so the refresh and the
        // comparison still run.
        c.change();
        Sleep(kSettleMs);
        ASSERT_TRUE(kept.Refresh(kNoCancel)) << c.what;
        ExpectAsFresh(kept, c.what);
        if (c.everything) {
            // One less than all eight: the directory outside the base has a root of its own and
            // need not be listed again when the tree's root is.
            EXPECT_GE(kept.Relisted(), directories_.size() - 1) << c.what;
        } else {
            // An upper bound, since one change can touch several directories: renaming Gone
            // concerns both the base and gone\.
            EXPECT_LE(kept.Relisted(), 3u) << c.what;
        }
    }
}

TEST_F(KeptListingsTest, MoreChangesThanTheWatchHoldsListEverythingAgain) {
    ListingSettings small;
    small.watchBufferSize = kMinWatchBufferSize;
    KeptListings kept(directories_, patterns_, base_, small);
    ASSERT_TRUE(kept.Refresh(kNoCancel));
    // No refresh runs during the loop, so the changes pile up against the smallest buffer; the
    // long names help to fill it.
    for (int i = 0; i < 1000; ++i) WriteBytes(At("Tree\\Src\\a_file_with_a_long_name_" + std::to_string(i) + ".c"), "x");
    Sleep(kSettleMs);
    ASSERT_TRUE(kept.Refresh(kNoCancel));
    ExpectAsFresh(kept, "an overflow");
    EXPECT_GE(kept.Relisted(), directories_.size() - 1);
}

TEST_F(KeptListingsTest, WithoutTheWatchEveryRefreshListsEverything) {
    ListingSettings off;
    off.watch = false;
    KeptListings kept(directories_, patterns_, base_, off);
    ASSERT_TRUE(kept.Refresh(kNoCancel));
    WriteBytes(At("Tree\\Src\\a.c"), "int A;\n");
    // No wait is needed here, as nothing depends on a notice of the change arriving.
    ASSERT_TRUE(kept.Refresh(kNoCancel));
    EXPECT_EQ(kept.Relisted(), directories_.size());
    ExpectAsFresh(kept, "a change without the watch");
}

// Wine watches a directory below an unlisted one only when that one was opened first.
TEST_F(KeptListingsTest, ADirectoryBelowOneThatIsNotConfiguredIsWatched) {
    MakeDirs(At("Tree\\Mid\\Low"));
    directories_ = {base_, base_ + "mid\\low\\"};
    KeptListings kept(directories_, patterns_, base_, ListingSettings());
    ASSERT_TRUE(kept.Refresh(kNoCancel));
    WriteBytes(At("Tree\\Mid\\Low\\x.c"), "int x;\n");
    Sleep(kSettleMs);
    ASSERT_TRUE(kept.Refresh(kNoCancel));
    ExpectAsFresh(kept, "a file below a directory that is not configured");
    // Exactly one: the new file must not cause the base to be listed again.
    EXPECT_EQ(kept.Relisted(), 1u);
}

TEST_F(KeptListingsTest, ACancelledRefreshListsTheRestNextTime) {
    KeptListings kept(directories_, patterns_, base_, ListingSettings());
    // Stops once two directories are done. Those two listings are kept, so the next refresh has 8
    // - 2 = 6 left to list.
    EXPECT_FALSE(kept.Refresh([](size_t done, size_t, const std::string&) { return done == 2; }));
    ASSERT_TRUE(kept.Refresh(kNoCancel));
    EXPECT_EQ(kept.Relisted(), directories_.size() - 2);
    ExpectAsFresh(kept, "a cancelled refresh");
}

}  // namespace
