// Looking a label up: one hit per stored definition, in block order, exact names only,
// file names in the configured spelling.
#include "tagdb/tag_lookup.h"

#include "project_fixture.h"

class TagLookupTest : public ProjectFixture {};

TEST_F(TagLookupTest, OneHitPerDefinitionInBlockOrder) {
    WriteSource("Src\\main.c", "void shared(void) {}\nint main(void) { return 0; }\n");
    WriteSource("Lib\\one.c", "void shared(void) {}\n");
    WriteSource("Lib\\twice.c", "#define twice 1\nint twice;\n");
    const std::vector<SearchResult> first = Find("shared");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0].file, first[1].file);
    EXPECT_EQ(first[0].kind, static_cast<uint32_t>('f'));
    EXPECT_EQ(first[0].column, 1);
    // The same order on the next search, when the blocks come from the file.
    const std::vector<SearchResult> again = Find("shared");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].file, first[0].file);
    EXPECT_EQ(again[1].file, first[1].file);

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
    EXPECT_TRUE(Find("anything", results));
    EXPECT_TRUE(results.empty());
}
