// FNV-1a gives the published values: the word filters on disk and the names of the
// file locks are made of them, so a change would break both between versions.
#include "win/fnv1a.h"

#include <gtest/gtest.h>

TEST(Fnv1a, GivesThePublishedValues) {
    struct Case {
        const char* text;
        uint32_t hash32;
        uint64_t hash64;
    };
    const Case cases[] = {
        {"", 0x811c9dc5u, 0xcbf29ce484222325ull},
        {"a", 0xe40c292cu, 0xaf63dc4c8601ec8cull},
        {"foobar", 0xbf9cf968u, 0x85944171f73967e8ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::Fnv1a<uint32_t>(c.text), c.hash32) << c.text;
        EXPECT_EQ(win::Fnv1a<uint64_t>(c.text), c.hash64) << c.text;
    }
    // Byte by byte, as the word collector hashes a word while it walks it.
    EXPECT_EQ(win::Fnv1aAdd(win::Fnv1aAdd(win::kFnv1aOffset<uint64_t>, 'a'), 'b'), win::Fnv1a<uint64_t>("ab"));
}
