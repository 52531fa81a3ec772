// Looking a label up: one hit per stored definition, in block order, exact names only,
// file names in the configured spelling.
#include "query/tag_lookup.h"

#include <set>

#include "support/project_fixture.h"
#include "support/byte_image.h"

class TagLookupTest : public ProjectFixture {
protected:
    // The stored files of these, in the order of their blocks in the tag database.
    std::vector<std::string> InBlockOrder(const std::set<std::string>& files) const {
        UCBlockFile tagFile(kTagDataHeader);
        EXPECT_TRUE(tagFile.Open(TagFile()));
        std::vector<std::string> ordered;
        for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1)) {
            FindData record;
            EXPECT_TRUE(ReadFileRecord(tagFile, block, record)) << block;
            if (files.count(RecordPath(record)) > 0) ordered.push_back(RecordPath(record));
        }
        return ordered;
    }
};

// The hits' files as the database stores them: canonical, in lower case.
std::vector<std::string> StoredFiles(const std::vector<SearchResult>& hits) {
    std::vector<std::string> files;
    for (const SearchResult& hit : hits) files.push_back(testing_support::Lower(hit.file));
    return files;
}

TEST_F(TagLookupTest, OneHitPerDefinitionInBlockOrder) {
    const std::string shared = "void shared(void) {}\n";
    WriteSource("Src\\main.c", shared + "int main(void) { return 0; }\n");
    WriteSource("Lib\\one.c", shared);
    WriteSource("Lib\\twice.c", "#define twice 1\nint twice;\n");
    const std::set<std::string> sharing = {testing_support::Lower(Tree("Src\\main.c")),
                                           testing_support::Lower(Tree("Lib\\one.c"))};
    const std::vector<SearchResult> first = Find("shared");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0].file, first[1].file);
    EXPECT_EQ(first[0].kind, static_cast<uint32_t>('f'));
    EXPECT_EQ(first[0].column, 1);
    const std::vector<std::string> blockOrder = InBlockOrder(sharing);
    ASSERT_EQ(StoredFiles(first), blockOrder);
    // The same order on the next search, when the blocks come from the file.
    const std::vector<SearchResult> again = Find("shared");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].file, first[0].file);
    EXPECT_EQ(again[1].file, first[1].file);

    // The first of the two grows: its new block no longer fits the old one's place and
    // comes after the other's, while the tree, its walk and the names stay as they were.
    std::string grown = shared;
    for (int i = 0; i < 200; ++i) grown += "int padding_" + std::to_string(i) + ";\n";
    testing_support::WriteBytes(blockOrder[0], grown);
    const std::vector<SearchResult> moved = Find("shared");
    ASSERT_NE(InBlockOrder(sharing), blockOrder);
    EXPECT_EQ(StoredFiles(moved), InBlockOrder(sharing));

    const std::vector<SearchResult> twice = Find("twice");
    ASSERT_EQ(twice.size(), 2u);  // two tags of one file, in ctags order
    EXPECT_EQ(twice[0].line, 1);
    EXPECT_EQ(twice[0].kind, static_cast<uint32_t>('d'));
    EXPECT_EQ(twice[1].line, 2);
    EXPECT_EQ(twice[1].kind, static_cast<uint32_t>('v'));
}

TEST_F(TagLookupTest, OnlyExactNamesMatch) {
    WriteSource("Src\\main.c", "int Counter;\nint counter_max;\n");
    for (const char* label : {"counter", "COUNTER", "Count", "counter_ma", "Counter "}) {
        EXPECT_TRUE(Find(label).empty()) << label;
    }
    EXPECT_EQ(Find("Counter").size(), 1u);
}

TEST_F(TagLookupTest, HitsComeBackInTheConfiguredSpelling) {
    WriteSource("Lib\\Spelled.c", "int spelled;\n");
    Configure({"Src", "LIB"});
    const std::vector<SearchResult> hits = Find("spelled");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].file, dir_ / "Tree\\LIB\\Spelled.c");
    EXPECT_EQ(hits[0].line, 1);
}

TEST_F(TagLookupTest, EmptyProjectFindsNothing) {
    std::vector<SearchResult> results;
    EXPECT_EQ(Find("anything", results), SearchEnd::Done);
    EXPECT_TRUE(results.empty());
}

namespace {

using byte_image::U32;

// One stored block for `path`: the counts and the name pool as given, one entry for
// every byte offset of the pool (its line is that offset) and an empty extension pool.
// `tail` replaces everything after the entry count.
std::string Block(const std::string& path, uint32_t nameCount, const std::string& pool, uint32_t poolLength,
                  const std::string* tail = nullptr) {
    std::string payload = U32(0) + U32(0) + path + std::string(280 - path.size(), '\0');
    payload += U32(nameCount) + U32(poolLength) + pool;
    if (tail != nullptr) {
        payload += *tail;
    } else {
        payload += U32(static_cast<uint32_t>(pool.size()));
        for (uint32_t at = 0; at < pool.size(); ++at) payload += U32(at) + U32(at) + std::string("f\0\0\0", 4) + U32(0);
        payload += U32(1) + std::string(1, '\0');
    }
    const uint32_t used = static_cast<uint32_t>(payload.size());
    return byte_image::BlockHeader(2, used + 12, used) + payload;
}

std::string Block(const std::string& path, uint32_t nameCount, const std::string& pool) {
    return Block(path, nameCount, pool, static_cast<uint32_t>(pool.size()));
}

// "path:line" of every hit of SearchTags on a tag database of these blocks.
std::vector<std::string> SearchImage(const std::string& blocks, const std::string& label) {
    testing_support::TempDir dir;
    testing_support::WriteBytes(dir / "db", byte_image::kTagHeader + blocks + byte_image::kEndMarker);
    UCBlockFile file(kTagDataHeader);
    EXPECT_TRUE(file.Open(dir / "db"));
    std::vector<SearchResult> results;
    EXPECT_TRUE(SearchTags([](UpdatePhase, int, const std::string&) { return false; }, file, results, label));
    std::vector<std::string> hits;
    for (const SearchResult& hit : results) hits.push_back(hit.file + ":" + std::to_string(hit.line));
    return hits;
}

std::string Names(int count) {
    std::string pool;
    for (int i = 0; i < count; ++i) pool += "name_" + std::to_string(1000 + i) + std::string(1, '\0');
    return pool;
}

}  // namespace

TEST(SearchTags, FindsTheLabelOnlyAsAWholeNameAmongTheCountedOnes) {
    const std::string z(1, '\0');
    struct Case { std::string pool; uint32_t nameCount; int offset; };
    const Case cases[] = {
        {"ab" + z, 1, 0},
        {"x" + z + "ab" + z, 2, 2},
        {"x" + z + "ab" + z, 1, -1},           // past the counted names
        {"xab" + z, 1, -1},                     // a longer name that ends with it
        {"abc" + z + "ab" + z, 2, 4},           // a longer name that begins with it
        {"Ab" + z + "ab" + z, 2, 3},            // letter case matters
        {"x" + z + z + "ab" + z, 3, 3},         // after an empty name
        {"x" + z + "ab", 2, 2},                 // the last name without its NUL
        {"x" + z + "xab", 2, -1},
        {"ab", 1, 0},
        {"a", 1, -1},
        {"", 0, -1},
        {Names(300) + "ab" + z, 301, 3000},     // the pool reaches far past the block's head
        {Names(300) + "ab" + z, 300, -1},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> expected =
            c.offset < 0 ? std::vector<std::string>{} : std::vector<std::string>{"a.c:" + std::to_string(c.offset)};
        EXPECT_EQ(SearchImage(Block("a.c", c.nameCount, c.pool), "ab"), expected) << c.pool.size() << " " << c.nameCount;
    }
}

// A block whose counts lie outside it gives no hit, and the search goes on with the
// next block: one damaged block hides no other.
TEST(SearchTags, CountsOutsideTheBlockSkipOnlyThatBlock) {
    const std::string pool = "ab" + std::string(1, '\0');
    const std::string noEntries = U32(0);  // and no extension pool: the block ends here
    const std::string next = Block("next.c", 1, pool);
    // The entry count is the block's last field: the block gives no hit, the search goes on.
    const std::string fits = Block("fits.c", 1, pool, 3, &noEntries);
    EXPECT_EQ(SearchImage(Block("a.c", 1, pool) + fits + next, "ab"), (std::vector<std::string>{"a.c:0", "next.c:0"}));
    // One pool byte more and the entry count lies past the block's end.
    const std::string over = Block("over.c", 1, pool, 4, &noEntries);
    EXPECT_EQ(SearchImage(Block("a.c", 1, pool) + over + next, "ab"), (std::vector<std::string>{"a.c:0", "next.c:0"}));
}
