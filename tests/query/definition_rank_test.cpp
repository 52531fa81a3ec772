// The ranked order of several definitions for the file being edited.
#include "query/definition_rank.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sets just the fields these tests rank and print by. A hit given no line gets 1, hence the many
// expected texts ending in ":1". The cast keeps a negative char from widening into a negative
// kind.
SearchResult Hit(const std::string& file, char kind, int32_t line = 1) {
    SearchResult hit;
    hit.file = file;
    hit.line = line;
    hit.kind = static_cast<unsigned char>(kind);
    return hit;
}

std::vector<std::string> Ranked(std::vector<SearchResult> hits, const std::string& current) {
    RankDefinitions(hits, current);
    std::vector<std::string> order;
    for (const SearchResult& hit : hits) order.push_back(hit.file + ":" + std::to_string(hit.line));
    return order;
}

// Distances in the cases count directory steps from here: usb\asix.c is 0, usb\x\y.c is 1 down,
// net\phy\phy.c is 1 up and 1 down, include\linux\mdio.h is 3 up and 2 down.
const std::string kCurrent = "c:\\src\\drivers\\net\\usb\\pegasus.c";

TEST(DefinitionRankTest, NearestFirstThenTheSearchOrder) {
    struct Case {
        const char* what;
        std::vector<SearchResult> hits;
        std::vector<std::string> expected;
    };
    // Kind only breaks ties in distance: the prototype in kCurrent still precedes the definitions
    // in fs. There 'v' and 'f' rank alike, as do 'p' and 'x', so each pair keeps its input order.
    const std::vector<Case> cases = {
        {"the current file's static definition before the others, wherever it was",
         {Hit("c:\\src\\drivers\\net\\phy\\phy.c", 'f'), Hit("c:\\src\\drivers\\net\\usb\\rtl8150.c", 'f'),
          Hit(kCurrent, 'f', 228)},
         {kCurrent + ":228", "c:\\src\\drivers\\net\\usb\\rtl8150.c:1", "c:\\src\\drivers\\net\\phy\\phy.c:1"}},
        {"the directory, then a subdirectory, then a sibling directory, then far away",
         {Hit("c:\\src\\include\\linux\\mdio.h", 'f'), Hit("c:\\src\\drivers\\net\\phy\\phy.c", 'f'),
          Hit("c:\\src\\drivers\\net\\usb\\x\\y.c", 'f'), Hit("c:\\src\\drivers\\net\\usb\\asix.c", 'f')},
         {"c:\\src\\drivers\\net\\usb\\asix.c:1", "c:\\src\\drivers\\net\\usb\\x\\y.c:1",
          "c:\\src\\drivers\\net\\phy\\phy.c:1", "c:\\src\\include\\linux\\mdio.h:1"}},
        {"a parent's file is one step away, as near as a subdirectory's",
         {Hit("c:\\src\\drivers\\net\\usb\\x\\y.c", 'f'), Hit("c:\\src\\drivers\\net\\mii.c", 'f')},
         {"c:\\src\\drivers\\net\\usb\\x\\y.c:1", "c:\\src\\drivers\\net\\mii.c:1"}},
        {"equally near: definitions before prototypes and externs, otherwise the search order",
         {Hit("c:\\src\\fs\\a.h", 'p'), Hit("c:\\src\\fs\\b.h", 'x'), Hit("c:\\src\\fs\\c.c", 'v'),
          Hit("c:\\src\\fs\\d.c", 'f'), Hit(kCurrent, 'p', 3), Hit(kCurrent, 'f', 9)},
         {kCurrent + ":9", kCurrent + ":3", "c:\\src\\fs\\c.c:1", "c:\\src\\fs\\d.c:1", "c:\\src\\fs\\a.h:1",
          "c:\\src\\fs\\b.h:1"}},
        {"another drive shares nothing",
         {Hit("d:\\drivers\\net\\usb\\z.c", 'f'), Hit("c:\\lib\\z.c", 'f')},
         {"c:\\lib\\z.c:1", "d:\\drivers\\net\\usb\\z.c:1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Ranked(c.hits, kCurrent), c.expected) << c.what;
}

// Without a current file (it has no canonical form) only the kinds order.
TEST(DefinitionRankTest, WithoutACurrentFileByKindAlone) {
    // The deeper c.c stays ahead of a.c because it came first; only the prototype moves, from
    // first to last.
    EXPECT_EQ(Ranked({Hit("c:\\b.h", 'p'), Hit("c:\\a\\b\\c.c", 'f'), Hit("c:\\a.c", 'f')}, ""),
              (std::vector<std::string>{"c:\\a\\b\\c.c:1", "c:\\a.c:1", "c:\\b.h:1"}));
}

}  // namespace
