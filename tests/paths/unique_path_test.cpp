#include "paths/unique_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paths/path.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

std::string Written(const UniquePath& table) {
    std::string text;
    WriteUniquePath(table, text);
    return text;
}

}  // namespace

TEST(ResolveUniquePath, ComputesOnceAndAnswersFromTheTable) {
    TempDir dir;
    MakeDirs(dir / "Src");
    UniquePath table;
    std::string canonical;
    ASSERT_TRUE(ResolveUniquePath(table, canonical, dir / "Src\\"));
    EXPECT_EQ(canonical, Lower(dir / "Src\\"));

    // Another spelling is another key with the same canonical path.
    std::string other;
    ASSERT_TRUE(ResolveUniquePath(table, other, dir / "SRC\\..\\src\\"));
    EXPECT_EQ(other, canonical);
    ASSERT_EQ(table.entries.size(), 2u);
    for (const auto& [key, data] : table.entries) {
        EXPECT_EQ(data.path, canonical) << key;
        EXPECT_TRUE(data.used) << key;
    }

    // A hit makes no platform call: the answer stands even after the directory went.
    DeleteTree(dir / "Src");
    std::string again;
    ASSERT_TRUE(ResolveUniquePath(table, again, dir / "Src\\"));
    EXPECT_EQ(again, canonical);

    std::string untouched = "untouched";
    EXPECT_FALSE(ResolveUniquePath(table, untouched, dir / "Missing\\"));
    EXPECT_EQ(untouched, "untouched");
    EXPECT_EQ(table.entries.size(), 2u);
}

// Many new keys at once give the table exactly what resolving them one by one gives,
// and leave the keys it holds, and those that do not resolve, as they were.
TEST(PrepareUniquePaths, ManyNewKeysAsIfResolvedOneByOne) {
    TempDir dir;
    std::vector<std::string> keys;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "Dir" + std::to_string(i) + (i % 3 ? "" : " " + kHyou);
        MakeDirs(dir / name);
        keys.push_back(dir / (name + "\\"));
    }
    keys.push_back(dir / "Missing\\");
    keys.push_back(dir / "DIR1\\..\\dir2\\");
    UniquePath oneByOne;
    for (const std::string& key : keys) {
        std::string canonical;
        ResolveUniquePath(oneByOne, canonical, key);
    }
    UniquePath prepared;
    prepared.entries.emplace(keys[5], UniquePathData{"c:\\kept\\", false});
    PrepareUniquePaths(prepared, keys);
    EXPECT_EQ(prepared.entries.count(dir / "Missing\\"), 0u);
    EXPECT_EQ(prepared.entries.at(keys[5]).path, "c:\\kept\\");
    EXPECT_FALSE(prepared.entries.at(keys[5]).used);
    prepared.entries.erase(keys[5]);
    oneByOne.entries.erase(keys[5]);
    ASSERT_EQ(prepared.entries.size(), oneByOne.entries.size());
    for (const auto& [key, data] : oneByOne.entries) {
        ASSERT_EQ(prepared.entries.count(key), 1u) << key;
        EXPECT_EQ(prepared.entries.at(key).path, data.path) << key;
        EXPECT_TRUE(prepared.entries.at(key).used) << key;
    }
}

TEST(ReadUniquePath, RecordLines) {
    TempDir dir;
    MakeDirs(dir / "a");
    MakeDirs(dir / "b");
    const std::string a = Lower(dir / "a\\");
    const std::string b = Lower(dir / "b\\");
    const std::string gone = Lower(dir / "gone\\");

    struct Case { std::string text; std::map<std::string, std::string> entries; };
    const Case cases[] = {
        {"#Unique Path Data\nA\\\t" + a + "\nB\\\t" + b + "\n", {{"A\\", a}, {"B\\", b}}},
        {"junk\n#Unique Path Data \nA\\\t" + a + "\n#Unique Path Data\nB\\\t" + b + "\n", {{"B\\", b}}},
        {"A\\\t" + a + "\n", {}},                                          // no header
        {"#Unique Path Data\nA\\\nB\\\t\nC\\\t" + b + "\n", {{"C\\", b}}},  // no path
        {"#Unique Path Data\nA\\\t" + a + "\textra\tmore\n", {{"A\\", a}}},
        {"#Unique Path Data\nA\\\t" + a + "\nA\\\t" + b + "\n", {{"A\\", a}}},  // the first counts
        {"#Unique Path Data\nG\\\t" + gone + "\nA\\\t" + a + "\n", {{"A\\", a}}},
        {"#Unique Path Data\n\n A\\\t" + a + "\n", {{" A\\", a}}},         // nothing is trimmed
        {"", {}},
    };
    for (const Case& c : cases) {
        UniquePath table;
        table.entries["stale"] = UniquePathData{a, true};
        ReadUniquePath(table, c.text);
        std::map<std::string, std::string> entries;
        for (const auto& [key, data] : table.entries) {
            entries[key] = data.path;
            EXPECT_FALSE(data.used) << key;
        }
        EXPECT_EQ(entries, c.entries) << c.text;
    }
}

TEST(WriteUniquePath, OnlyUsedEntriesInKeyOrder) {
    UniquePath table;
    table.entries["c:\\b\\"] = UniquePathData{"c:\\b\\", true};
    table.entries["C:\\A\\"] = UniquePathData{"c:\\a\\", true};
    table.entries["c:\\unused\\"] = UniquePathData{"c:\\unused\\", false};
    table.entries[kHyou + "\\"] = UniquePathData{"c:\\x\\", true};  // high bytes sort last
    EXPECT_EQ(Written(table), "#Unique Path Data\nC:\\A\\\tc:\\a\\\nc:\\b\\\tc:\\b\\\n" + kHyou + "\\\tc:\\x\\\n");

    EXPECT_EQ(Written(UniquePath()), "#Unique Path Data\n");
    table.entries.clear();
    table.entries["x"] = UniquePathData{"y", false};
    EXPECT_EQ(Written(table), "#Unique Path Data\n");
}

TEST(UniquePath, ReadResolveWriteKeepsWhatThisReadingUsed) {
    TempDir dir;
    MakeDirs(dir / "Kept");
    MakeDirs(dir / "Unused");
    MakeDirs(dir / "Moved");
    const std::string stale = Lower(dir / "Old\\");  // no such directory any more
    UniquePath table;
    ReadUniquePath(table, "#Unique Path Data\n" + (dir / "Kept\\") + "\t" + Lower(dir / "Kept\\") + "\n" +
                              (dir / "Unused\\") + "\t" + Lower(dir / "Unused\\") + "\n" + (dir / "Moved\\") +
                              "\t" + stale + "\n");
    ASSERT_EQ(table.entries.size(), 2u);

    std::string canonical;
    ASSERT_TRUE(ResolveUniquePath(table, canonical, dir / "Moved\\"));  // recomputed
    ASSERT_TRUE(ResolveUniquePath(table, canonical, dir / "Kept\\"));
    EXPECT_EQ(Written(table), "#Unique Path Data\n" + (dir / "Kept\\") + "\t" + Lower(dir / "Kept\\") + "\n" +
                                  (dir / "Moved\\") + "\t" + Lower(dir / "Moved\\") + "\n");
}

// A reading through the table while its records are checked ends with what a checked
// reading gives: when it used a record that a check threw out, it is told to read
// again, from the table ReadUniquePath makes; when it used none, it stands.
TEST(UniquePathReading, EndsAsACheckedReadingWould) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) MakeDirs(dir / ("d" + std::to_string(i)));
    std::string text = std::string(kUniquePathHeader) + "\n";
    for (int i = 0; i < 40; ++i) text += "K" + std::to_string(i) + "\t" + Lower(dir / ("d" + std::to_string(i) + "\\")) + "\n";
    // A key whose first record names a directory that is gone, its second one that is there.
    text += "twice\t" + Lower(dir / "gone\\") + "\ntwice\t" + Lower(dir / "d1\\") + "\n";
    UniquePath checked;
    ReadUniquePath(checked, text);

    for (const char* used : {"K3", "twice"}) {
        UniquePath table;
        UniquePathReading reading(table, text);
        std::string output;
        ASSERT_TRUE(ResolveUniquePath(table, output, used)) << used;
        const bool stands = reading.Confirm();
        EXPECT_EQ(stands, std::string(used) == "K3") << used;
        std::string again;
        ASSERT_TRUE(ResolveUniquePath(table, again, used)) << used;
        EXPECT_EQ(again, checked.entries.at(used).path) << used;
        if (!stands) {
            EXPECT_EQ(table.entries.size(), checked.entries.size()) << used;
        }
    }
}
