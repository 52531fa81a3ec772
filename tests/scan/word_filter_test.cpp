// The word filters: the words a text holds, exactly as the whole-word finder sees them,
// filters that never say "no" for a word the file holds, and their file, which a
// damaged byte empties rather than misleads.
#include "scan/word_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config/data_files.h"
#include "scan/word_scan.h"

namespace {

std::vector<uint64_t> Hashes(const std::set<std::string>& words) {
    std::vector<uint64_t> hashes;
    for (const std::string& word : words) hashes.push_back(HashWord(word));
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

// The words of `text` fed in pieces of `piece` bytes, cut where the finder would cut
// them: never inside a two-byte character.
std::vector<uint64_t> Collect(const std::string& text, size_t piece) {
    const SourceEncoding encoding = DetectEncoding(text);
    WordCollector collector(encoding);
    WholeWordFinder finder("x", encoding);
    std::vector<WordHit> hits;
    std::string buffer;
    for (size_t at = 0; at <= text.size(); at += piece) {
        buffer += text.substr(at, piece);
        const bool last = at + piece > text.size();
        const size_t taken = finder.Scan(buffer, buffer.size(), last, hits);
        collector.Feed(buffer, taken, last);
        buffer.erase(0, taken);
    }
    EXPECT_TRUE(collector.Usable());
    return collector.TakeWords();
}

const std::string kA = "\x83\x41";     // ア: its trail byte is the letter A
const std::string kHyou = "\x95\x5c";  // 表: its trail byte is the backslash

}  // namespace

TEST(WordCollector, EveryMaximalRunOnceAsTheFinderSeesIt) {
    struct Case {
        std::string text;
        std::set<std::string> words;
    };
    const std::vector<Case> cases = {
        {"int count2, _count;\r\nx", {"int", "count2", "_count", "x"}},
        {kA + "count " + kA, {"count"}},  // ア's trail byte is no word
        {kA + "A", {"A"}},               // the letter after it is
        {kHyou + "A " + kHyou + "x1_", {"A", "x1_"}},
        {"a\n" + kA.substr(0, 1) + "\nb", {"a", "b"}},  // a lead byte before LF stands alone
        {"same same\tsame", {"same"}},
        {"", {}},
        // UTF-8: を ends in a lead byte of the code page, which takes no letter here ...
        {u8"値をinit_buf()で x😀y", {"init_buf", "x", "y"}},
        {"\xEF\xBB\xBF" "\x83" "A", {"A"}},  // ... and after a byte order mark 0x83 is a character
        // The bytes of を in a text that is no UTF-8: read in the code page, 0x92 takes the "i".
        {"\xe3\x82\x92init_buf \x83", {"nit_buf"}},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t(1), size_t(3), size_t(1000)}) {
            EXPECT_EQ(Collect(c.text, piece), Hashes(c.words)) << c.text << " in pieces of " << piece;
        }
    }
}

TEST(WordFilter, HoldsEveryWordItWasMadeOfAndFewOthers) {
    std::set<std::string> words;
    for (int i = 0; i < 3000; ++i) words.insert("word" + std::to_string(i));
    const WordFilter filter(Hashes(words));
    for (const std::string& word : words) ASSERT_TRUE(filter.MayHold(HashWord(word))) << word;
    int maybe = 0;
    for (int i = 0; i < 10000; ++i) maybe += filter.MayHold(HashWord("other" + std::to_string(i))) ? 1 : 0;
    EXPECT_LT(maybe, 100);  // 22 bits a word here: about 1 in 500 is expected
    EXPECT_FALSE(WordFilter().MayHold(HashWord("word1")));
    EXPECT_FALSE(WordFilter(std::vector<uint64_t>()).MayHold(HashWord("word1")));
}

TEST(WordFilterSet, WritesTheFiltersInUseAndReadsThemBack) {
    const FileStamp stamp{10, 0, 7, 8};
    const FileStamp changed{11, 0, 7, 8};
    WordFilterSet set;
    set.Read("");
    EXPECT_FALSE(set.Changed());
    set.Put("c:\\a.c", stamp, WordFilter(Hashes({"alpha"})));
    set.Put("c:\\b.c", stamp, WordFilter(Hashes({"beta"})));
    EXPECT_TRUE(set.Changed());
    const std::string bytes = set.Write();
    EXPECT_EQ(bytes.compare(0, std::string(kWordFilterHeader).size(), kWordFilterHeader), 0);

    WordFilterSet again;
    again.Read(bytes);
    ASSERT_NE(again.Find("c:\\a.c", stamp), nullptr);
    EXPECT_TRUE(again.Find("c:\\a.c", stamp)->MayHold(HashWord("alpha")));
    EXPECT_EQ(again.Find("c:\\b.c", changed), nullptr);  // the file changed since
    EXPECT_EQ(again.Find("c:\\c.c", stamp), nullptr);
    // b.c was not found as it is: it is not written again.
    EXPECT_TRUE(again.Changed());
    WordFilterSet last;
    last.Read(again.Write());
    EXPECT_NE(last.Find("c:\\a.c", stamp), nullptr);
    EXPECT_EQ(last.Find("c:\\b.c", stamp), nullptr);
    EXPECT_FALSE(last.Changed());
}

// Every cut of a good file, and bytes that are not ours, read as no filters at all.
TEST(WordFilterSet, ADamagedFileIsAnEmptySet) {
    WordFilterSet set;
    set.Put("c:\\a.c", FileStamp{1, 0, 2, 3}, WordFilter(Hashes({"alpha", "beta"})));
    const std::string bytes = set.Write();
    const size_t header = std::string(kWordFilterHeader).size();
    for (size_t cut = header + 1; cut < bytes.size(); ++cut) {
        if (cut == header + 4) continue;  // the header and the format: a file of no filters
        WordFilterSet damaged;
        damaged.Read(bytes.substr(0, cut));
        EXPECT_EQ(damaged.Find("c:\\a.c", FileStamp{1, 0, 2, 3}), nullptr) << cut;
        EXPECT_TRUE(damaged.Changed()) << cut;
    }
    WordFilterSet foreign;
    foreign.Read("#Tag Data (binary)\n");
    EXPECT_TRUE(foreign.Changed());
    const std::string empty = foreign.Write();
    EXPECT_EQ(empty, bytes.substr(0, header + 4));

    // A file of an earlier format: its filters may lack words of UTF-8 files.
    WordFilterSet earlier;
    earlier.Read(std::string(kWordFilterHeader) + bytes.substr(header + 4));
    EXPECT_EQ(earlier.Find("c:\\a.c", FileStamp{1, 0, 2, 3}), nullptr);
    EXPECT_TRUE(earlier.Changed());
}
