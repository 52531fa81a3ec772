// The table of the files an update found: the store order it walks (which the
// database's bytes depend on), one file per path, and which stored records make a
// file current.
#include "store/source_file_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

ListedFile Listed(const std::string& name, DWORD size, DWORD writeTime = 7, DWORD attributes = 0) {
    ListedFile file;
    file.name = name;
    file.attributes = attributes;
    file.sizeLow = size;
    file.writeTime.dwLowDateTime = writeTime;
    return file;
}

std::vector<std::string> WalkPaths(const SourceFileTable& table) {
    std::vector<std::string> paths;
    table.ForEachInStoreOrder([&](size_t file) { paths.push_back(table.Path(file)); });
    return paths;
}

// A subdirectory of `directory` whose bucket is that of `directory`, so that the files
// of both share buckets and only their paths order them. Each `letter` more adds its
// value to the hash: one prime to 21 reaches every bucket.
std::string SubdirectoryOfTheSameBucket(const std::string& directory, char letter) {
    std::string sub = directory + letter + "\\";
    while (HashBucket(HashPath(sub)) != HashBucket(HashPath(directory))) sub.insert(sub.size() - 1, 1, letter);
    return sub;
}

}  // namespace

// The order of 21 x 21 ordered maps by the buckets of the directory and of the path, the
// path's bytes deciding within a bucket: a directory and its subdirectory in one bucket
// (where the path's order is not the directory's order), directories that begin like
// others, two-byte characters, bytes of 0x80 and above, letter case.
TEST(SourceFileTable, WalksInTheOrderOfTheBucketsThenOfThePath) {
    const std::vector<std::string> directories = {"c:\\a\\", SubdirectoryOfTheSameBucket("c:\\a\\", 'a'),
                                                  SubdirectoryOfTheSameBucket("c:\\a\\", 'e'), "c:\\ab\\",
                                                  "c:\\" + kHyou + "\\", "c:\\a b\\"};
    std::vector<std::string> names = {"x.c", "b.c", "B.c", kSo + ".c", "\xe0\xe0.h", "a", "~.c", ".c"};
    for (int i = 0; i < 200; ++i) names.push_back("f" + std::to_string(i * 7919 % 1000) + ".c");
    SourceFileTable table;
    std::map<std::tuple<int32_t, int32_t, std::string>, bool> expected;
    for (const std::string& directory : directories) {
        std::vector<ListedFile> listed;
        for (const std::string& name : names) listed.push_back(Listed(name, 1));
        table.AddDirectory(directory, listed);
        for (const std::string& name : names) {
            const std::string path = directory + name;
            expected[{HashBucket(HashPath(directory)), HashBucket(HashPath(path)), path}] = true;
        }
    }
    std::vector<std::string> order;
    for (const auto& entry : expected) order.push_back(std::get<2>(entry.first));
    EXPECT_EQ(WalkPaths(table), order);
    EXPECT_EQ(table.Count(), order.size());
    EXPECT_EQ(table.PendingCount(), order.size());
}

TEST(SourceFileTable, EntersEachFileOnceAsItsFirstEntrySays) {
    SourceFileTable table;
    const std::string directory = "c:\\src\\";
    table.AddDirectory(directory, {Listed("a.c", 10), Listed("sub", 0, 7, FILE_ATTRIBUTE_DIRECTORY),
                                   Listed("a.c", 20), Listed(std::string(259 - directory.size(), 'f'), 30),
                                   Listed(std::string(260 - directory.size(), 'g'), 40)});
    EXPECT_EQ(WalkPaths(table).size(), 2u);  // a.c and the name of 259 characters in all
    const size_t a = table.Find("c:\\src\\a.c");
    ASSERT_NE(a, SourceFileTable::npos);
    EXPECT_EQ(table.Size(a), 10u);
    EXPECT_EQ(table.Directory(a), directory);
    const FindData record = table.Record(a);
    EXPECT_EQ(RecordPath(record), "c:\\src\\a.c");
    EXPECT_EQ(record.dirHash, HashBucket(HashPath(directory)));
    EXPECT_EQ(record.pathHash, HashBucket(HashPath("c:\\src\\a.c")));
    EXPECT_EQ(record.needsUpdate, 1);
    for (const char* missing : {"c:\\src\\sub", "c:\\src\\A.c", "c:\\src\\a.", "c:\\src\\", ""}) {
        EXPECT_EQ(table.Find(missing), SourceFileTable::npos) << missing;
    }
}

TEST(SourceFileTable, AStoredRecordMakesItsFileCurrentOnceWhenItMatches) {
    SourceFileTable table;
    table.AddDirectory("c:\\src\\", {Listed("a.c", 10, 5), Listed("b.c", 11, 6)});
    const FindData a = table.Record(table.Find("c:\\src\\a.c"));
    struct Case {
        const char* what;
        FindData stored;
    };
    FindData otherSize = a, otherTime = a, otherBucket = a, outOfRange = a, otherPath = a;
    otherSize.sizeHigh = 1;
    otherTime.writeTimeHigh = 1;
    otherBucket.pathHash = (a.pathHash + 1) % kHashBuckets;
    outOfRange.dirHash = -a.dirHash - 1;
    SetRecordPath(otherPath, "c:\\src\\c.c");
    for (const FindData& stored : {otherSize, otherTime, otherBucket, outOfRange, otherPath}) {
        EXPECT_FALSE(table.MarkCurrent(stored)) << RecordPath(stored);
    }
    EXPECT_EQ(table.PendingCount(), 2u);
    EXPECT_TRUE(table.MarkCurrent(a));
    EXPECT_FALSE(table.MarkCurrent(a)) << "a second block of the same file";
    EXPECT_EQ(table.PendingCount(), 1u);
    EXPECT_FALSE(table.IsPending(table.Find("c:\\src\\a.c")));
    EXPECT_TRUE(table.IsPending(table.Find("c:\\src\\b.c")));
}
