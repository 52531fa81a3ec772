/*
 * Tests a store of numbered blocks in one file, from the exact bytes on disk to recovery from
 * damage. A block is allocated, written and committed through helpers that build self-describing
 * payloads, so a reader can check a block from its own bytes. File images are composed by hand or
 * parsed into header lists, and compared with what the store leaves after it closes. Since the end
 * marker and the cutting of free space are settled at close, the byte comparisons come after a
 * Close or the end of the store's scope. The later tests drive the store at random against a
 * model, and check when a table saved at one close may serve the next open.
 */
#include "store/block_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/byte_image.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

using byte_image::GetU32;
using byte_image::U32;

const std::string& kText = byte_image::kTagHeader;
// Has to equal the length of `kText`: the first block header starts right behind that text, and
// the expected offsets below are counted from here.
const uint32_t kTextLength = 19;
const std::string& kMarker = byte_image::kEndMarker;

// The states in these images are 1 for allocated but not committed, 2 for committed, 3 for deleted
// and 4 for the end marker. `size` includes the 12 bytes of the header itself while `used` counts
// payload only, so a stored "hello" has size 17 and used 5.
std::string Header(uint32_t state, uint32_t size, uint32_t used) { return byte_image::BlockHeader(state, size, used); }

// A payload that names itself: its id, its length, then bytes derived from the id.
std::string Payload(uint32_t id, uint32_t length) {
    // These two fields take 8 bytes whatever `length` says, so a length below 8 would give a
    // payload that contradicts itself. Callers pass 8 or more.
    std::string bytes = U32(id) + U32(length);
    for (uint32_t i = 8; i < length; ++i) bytes += static_cast<char>((id * 31 + i * 7) & 0xFF);
    return bytes;
}

// A whole block in a file image: its header, then the payload.
std::string BlockBytes(uint32_t state, const std::string& payload) {
    // A deleted block keeps its payload bytes and its size, but its header says that none of them
    // are in use.
    const uint32_t used = state == 3 ? 0 : static_cast<uint32_t>(payload.size());
    return Header(state, static_cast<uint32_t>(payload.size()) + 12, used) + payload;
}

int32_t Store(UCBlockFile& file, const std::string& payload) {
    const uint32_t length = static_cast<uint32_t>(payload.size());
    // A block has to go through all three steps to count as stored: until the commit it can be
    // written but not read, and NextBlock skips it.
    const int32_t number = file.AllocBlock(length);
    if (number < 0 || !file.WriteBlock(number, 0, payload.data(), length) || !file.CommitBlock(number))
        return -1;
    return number;
}

// Reads a self-describing payload back and checks that the block holds exactly that
// many bytes. Empty when the block does not read back as one.
std::string ReadPayload(UCBlockFile& file, int32_t number) {
    std::string head;
    if (!file.ReadBlock(number, 0, head, 8)) return std::string();
    std::string payload;
    // Reading one byte past the stated length has to fail. Without this probe a block whose used
    // length is too large, for example one that counts its slack as payload, would pass unnoticed.
    char beyond = 0;
    const uint32_t length = GetU32(head, 4);
    if (!file.ReadBlock(number, 0, payload, length) || file.ReadBlock(number, length, &beyond, 1))
        return std::string();
    return payload;
}

// id -> length of every block that NextBlock visits. A block that does not hold the
// payload its id and length call for counts under id 0.
std::map<uint32_t, uint32_t> Contents(UCBlockFile& file) {
    std::map<uint32_t, uint32_t> contents;
    for (int32_t b = file.NextBlock(0); b >= 0; b = file.NextBlock(b + 1)) {
        const std::string payload = ReadPayload(file, b);
        // An unreadable block gives an empty payload and so id 0, which is why tests that compare
        // whole contents number their payloads from 1. Ids must also differ within a file, since a
        // second block with the same id would replace the first in the map.
        const uint32_t id = payload.size() >= 8 ? GetU32(payload, 0) : 0;
        if (id != 0 && payload == Payload(id, uint32_t(payload.size())))
            contents[id] = uint32_t(payload.size());
        else
            ++contents[0];
    }
    return contents;
}

// One header as parsed from an image, with its offset, so that a single comparison of vectors
// checks the position, state and lengths of all blocks at once.
struct HeaderAt {
    uint32_t offset, state, size, used;
    bool operator==(const HeaderAt& other) const {
        return offset == other.offset && state == other.state && size == other.size && used == other.used;
    }
};

// Lets a failed comparison print headers as numbers. It stands in the namespace of HeaderAt
// because GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const HeaderAt& h) {
    return out << "{" << h.offset << ": " << h.state << " " << h.size << " " << h.used << "}";
}

// The block headers of an image up to and including its end marker.
std::vector<HeaderAt> Headers(const std::string& image) {
    std::vector<HeaderAt> headers;
    for (size_t at = kTextLength; at + 12 <= image.size();) {
        HeaderAt h{static_cast<uint32_t>(at), GetU32(image, at), GetU32(image, at + 4), GetU32(image, at + 8)};
        headers.push_back(h);
        // The header is recorded before this check, so a damaged one appears as the last entry. A
        // size below 12 must end the walk, since a size of 0 would keep `at` in place for good.
        if (h.state == 4 || h.size < 12) break;
        at += h.size;
    }
    return headers;
}

// Builds a file of blocks in one session: payload lengths, and which of them to delete.
void BuildFile(const std::string& path, const std::vector<uint32_t>& lengths,
               const std::vector<bool>& deleted) {
    UCBlockFile file(kText);
    ASSERT_TRUE(file.Open(path));
    // Everything is stored before anything is deleted. Otherwise a later block could land in freed
    // space, and neither the block numbers nor the file order would follow `lengths`.
    for (size_t i = 0; i < lengths.size(); ++i) ASSERT_EQ(Store(file, Payload(uint32_t(i), lengths[i])), int32_t(i));
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (deleted[i]) {
            ASSERT_TRUE(file.DeleteBlock(int32_t(i)));
        }
    }
}

}  // namespace

TEST(BlockFileOpen, StartsAnEmptyStoreUnlessTheHeaderMatches) {
    struct Case { const char* name; bool create; std::string content; };
    // The "other header" text is 19 bytes long too and is followed by a well-formed block and
    // marker, so only a comparison of the text itself can turn it down.
    const Case cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"header only", true, kText},
        {"short header", true, kText.substr(0, 10)},
        {"other header", true, "#Tag Data (BINARY)\n" + BlockBytes(2, Payload(1, 20)) + kMarker},
        {"other file", true, std::string(5000, 'x')},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        if (c.create) WriteBytes(path, c.content);
        UCBlockFile file(kText);
        ASSERT_TRUE(file.Open(path)) << c.name;
        EXPECT_EQ(file.NextBlock(0), -1) << c.name;
        // The end marker is not counted as a block.
        EXPECT_EQ(file.BlockCount(), 0) << c.name;
        file.Close();
        EXPECT_EQ(ReadBytes(path), kText + kMarker) << c.name;
    }
}

TEST(BlockFileOpen, SecondOpenerIsRefusedAndSeesAnEmptyStore) {
    TempDir dir;
    UCBlockFile first(kText);
    ASSERT_TRUE(first.Open(dir / "db"));
    ASSERT_EQ(Store(first, Payload(1, 40)), 0);

    UCBlockFile second(kText);
    EXPECT_FALSE(second.Open(dir / "db"));
    // After a refused open the object must act as an empty store: calls return -1 or false, and
    // Close still succeeds because there is nothing to write.
    EXPECT_EQ(second.AllocBlock(10), -1);
    EXPECT_EQ(second.NextBlock(0), -1);
    char one = 0;
    EXPECT_FALSE(second.ReadBlock(0, 0, &one, 1));
    EXPECT_FALSE(second.DeleteBlock(0));
    EXPECT_TRUE(second.Close());
    // Not even a reader gets in while the store is open.
    EXPECT_EQ(CreateFileA((dir / "db").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);

    UCBlockFile missing(kText);
    EXPECT_FALSE(missing.Open(dir / "no such dir\\db"));
    EXPECT_EQ(missing.AllocBlock(10), -1);
}

// The bytes on disk are fixed: both widths write this image and read it back.
TEST(BlockFileLayout, WritesAndReadsTheSameBytesInEveryBuild) {
    // Deleting "xyz" changes its header to state 3 and used 0 and leaves the three payload bytes
    // in place. The free block stays in the file because "abc" follows it; at the end it would be
    // cut off on close.
    const std::string image = kText + Header(2, 17, 5) + "hello" + Header(3, 15, 0) + "xyz" +
                              Header(2, 15, 3) + "abc" + kMarker;
    TempDir dir;
    {
        UCBlockFile file(kText);
        ASSERT_TRUE(file.Open(dir / "written"));
        ASSERT_EQ(Store(file, "hello"), 0);
        ASSERT_EQ(Store(file, "xyz"), 1);
        ASSERT_EQ(Store(file, "abc"), 2);
        ASSERT_TRUE(file.DeleteBlock(1));
    }
    EXPECT_EQ(ReadBytes(dir / "written"), image);

    // The second half starts from the image instead of the store's own output, so a mistake made
    // alike in writing and reading can't cancel out. Opening and closing without a change must
    // also leave the bytes as they were.
    WriteBytes(dir / "fixed", image);
    UCBlockFile file(kText);
    ASSERT_TRUE(file.Open(dir / "fixed"));
    EXPECT_EQ(file.BlockCount(), 3);
    EXPECT_EQ(file.FreeCount(), 1);
    std::string bytes;
    ASSERT_EQ(file.NextBlock(0), 0);
    ASSERT_TRUE(file.ReadBlock(0, 0, bytes, 5));
    EXPECT_EQ(bytes, "hello");
    ASSERT_EQ(file.NextBlock(1), 2);
    ASSERT_TRUE(file.ReadBlock(2, 1, bytes, 2));
    EXPECT_EQ(bytes, "bc");
    EXPECT_EQ(file.NextBlock(3), -1);
    file.Close();
    EXPECT_EQ(ReadBytes(dir / "fixed"), image);
}

TEST(BlockFileAccess, ChecksStateNumberAndRange) {
    TempDir dir;
    UCBlockFile file(kText);
    ASSERT_TRUE(file.Open(dir / "db"));
    // One block in each state, numbered 0, 1 and 2 in this order, as there is no free space to
    // reuse while they are allocated.
    const int32_t used = Store(file, "0123456789");
    const int32_t allocated = file.AllocBlock(10);
    const int32_t deleted = Store(file, "gone");
    ASSERT_TRUE(file.DeleteBlock(deleted));
    char buffer[16] = {};

    struct Case { int32_t number; uint32_t offset, length; bool read, write; };
    const Case cases[] = {
        {used, 0, 10, true, false},       // committed: readable, never written again
        {used, 3, 7, true, false},        // ends exactly at `used`
        {used, 10, 0, true, false},       // nothing to move succeeds even at `used`
        {used, 10, 1, false, false},
        {used, 3, 8, false, false},
        {used, 1, 0xFFFFFFFF, false, false},  // offset + length wraps round
        {allocated, 0, 10, false, true},
        {allocated, 9, 1, false, true},
        {allocated, 9, 2, false, false},
        {deleted, 0, 0, false, false},
        {-1, 0, 0, false, false},
        {99, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        const std::string at = std::to_string(c.number) + " " + std::to_string(c.offset) + " " +
                               std::to_string(c.length);
        // The buffer holds 16 bytes and the source text 10, so the huge length in the table must
        // be refused before a byte moves.
        EXPECT_EQ(file.ReadBlock(c.number, c.offset, buffer, c.length), c.read) << at;
        EXPECT_EQ(file.WriteBlock(c.number, c.offset, "0123456789", c.length), c.write) << at;
    }
    std::string text;
    // 8 + length wraps round to 0; refused before any memory is taken.
    EXPECT_FALSE(file.ReadBlock(used, 8, text, 0xFFFFFFF8));
    ASSERT_TRUE(file.ReadBlock(used, 2, text, 3));
    EXPECT_EQ(text, "234");

    EXPECT_FALSE(file.CommitBlock(used));
    EXPECT_FALSE(file.DeleteBlock(deleted));
    EXPECT_EQ(file.NextBlock(0), used);
    EXPECT_EQ(file.NextBlock(used + 1), -1);  // skips the allocated and the deleted block
    EXPECT_EQ(file.NextBlock(-1), -1);
    // Adding the 12 header bytes wraps round to 11 in 32 bits, so an unchecked sum would look like
    // a tiny block.
    EXPECT_EQ(file.AllocBlock(0xFFFFFFFF), -1);
}

// An allocation looks only at the largest free block. If that is too small the new block is
// appended; if it leaves more than 1024 bytes spare, the rest becomes a free block of its own, and
// otherwise the spare bytes stay inside the block as slack.
TEST(BlockFileReuse, TakesTheLargestFreeBlockAndSplitsOnlyBeyond1024Spare) {
    // Free block sizes around an allocation of 100 bytes (112 with its header).
    struct Case {
        const char* name;
        std::vector<uint32_t> lengths;
        std::vector<bool> deleted;
        bool appended;
        std::vector<HeaderAt> expected;  // after the allocation and Close
    };
    const uint32_t L = kTextLength;
    // The 8-byte blocks stay in use to keep the free ones apart, which would otherwise be merged
    // on the next open, and to keep the last free one from being cut off at the end. For the
    // split, 1125 + 12 - 112 leaves 1025 bytes, one over the limit; a length of 1124 leaves 1024
    // and no split. In "largest of several" the 212-byte block is taken although the one of 112
    // would fit exactly.
    const Case cases[] = {
        {"exact fit", {100, 8}, {true, false}, false, {{L, 2, 112, 100}, {L + 112, 2, 20, 8}, {L + 132, 4, 12, 0}}},
        {"1024 spare stays as slack",
         {1124, 8},
         {true, false},
         false,
         {{L, 2, 1136, 100}, {L + 1136, 2, 20, 8}, {L + 1156, 4, 12, 0}}},
        {"1025 spare is split off",
         {1125, 8},
         {true, false},
         false,
         {{L, 2, 112, 100}, {L + 112, 3, 1025, 0}, {L + 1137, 2, 20, 8}, {L + 1157, 4, 12, 0}}},
        {"too small: appended",
         {99, 8},
         {true, false},
         true,
         {{L, 3, 111, 0}, {L + 111, 2, 20, 8}, {L + 131, 2, 112, 100}, {L + 243, 4, 12, 0}}},
        {"two small ones are not combined",
         {60, 8, 60, 8},
         {true, false, true, false},
         true,
         {{L, 3, 72, 0}, {L + 72, 2, 20, 8}, {L + 92, 3, 72, 0}, {L + 164, 2, 20, 8},
          {L + 184, 2, 112, 100}, {L + 296, 4, 12, 0}}},
        {"largest of several",
         {200, 8, 100, 8, 150, 8},
         {true, false, true, false, true, false},
         false,
         {{L, 2, 212, 100}, {L + 212, 2, 20, 8}, {L + 232, 3, 112, 0}, {L + 344, 2, 20, 8},
          {L + 364, 3, 162, 0}, {L + 526, 2, 20, 8}, {L + 546, 4, 12, 0}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        BuildFile(path, c.lengths, c.deleted);
        UCBlockFile file(kText);
        ASSERT_TRUE(file.Open(path));
        const int32_t count = file.BlockCount();
        const int32_t number = Store(file, Payload(77, 100));
        ASSERT_GE(number, 0) << c.name;
        // Numbers follow file order from 0, so an appended block gets the count taken before the
        // allocation.
        if (c.appended) {
            EXPECT_EQ(number, count) << c.name;
        }
        EXPECT_EQ(ReadPayload(file, number), Payload(77, 100)) << c.name;
        file.Close();
        EXPECT_EQ(Headers(ReadBytes(path)), c.expected) << c.name;
    }
}

TEST(BlockFileReuse, BlockInSpaceThatWasNeverWrittenSurvivesARescan) {
    TempDir dir;
    UCBlockFile file(kText);
    ASSERT_TRUE(file.Open(dir / "db"));
    ASSERT_EQ(Store(file, Payload(1, 20)), 0);
    // Allocated at the end and deleted unwritten: only its header reached the file.
    ASSERT_EQ(file.AllocBlock(2000), 1);
    ASSERT_TRUE(file.DeleteBlock(1));
    // Reused whole, with 1000 bytes of slack that are never written either.
    ASSERT_EQ(Store(file, Payload(2, 1000)), 1);
    // Dropping the table and loading it again makes the store walk the file's headers within the
    // same session. The block has size 2012 and used 1012 - 12 = 1000, and the walk must accept it
    // although its slack was never written.
    file.ResetTable();
    ASSERT_TRUE(file.LoadTable());
    EXPECT_EQ(Contents(file), (std::map<uint32_t, uint32_t>{{1, 20}, {2, 1000}}));
}

TEST(BlockFileReuse, MergesNeighbouringFreeBlocksOnTheNextLoad) {
    TempDir dir;
    const std::string path = dir / "db";
    // The three deleted blocks take 42, 52 and 32 bytes with their headers. Joined they make the
    // one free block of 126 expected below, and the numbers of the blocks behind it move down.
    BuildFile(path, {50, 30, 40, 20, 10}, {false, true, true, true, false});
    UCBlockFile file(kText);
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.BlockCount(), 3);
    EXPECT_EQ(file.FreeCount(), 1);
    file.Close();
    const uint32_t L = kTextLength;
    EXPECT_EQ(Headers(ReadBytes(path)),
              (std::vector<HeaderAt>{{L, 2, 62, 50}, {L + 62, 3, 126, 0}, {L + 188, 2, 22, 10}, {L + 210, 4, 12, 0}}));

    // The same within one open session: the merged block is then reused whole.
    ASSERT_TRUE(file.Open(path));
    // The first block's 62 bytes join the 126 behind it to give 188, so a payload of 188 - 12 fits
    // with nothing to spare.
    ASSERT_TRUE(file.DeleteBlock(0));
    file.ResetTable();
    ASSERT_TRUE(file.LoadTable());
    EXPECT_EQ(file.BlockCount(), 2);
    EXPECT_EQ(file.FreeCount(), 1);
    EXPECT_EQ(Store(file, Payload(9, 188 - 12)), 0);
    // The two are id 9, just stored, and id 4, the last block that BuildFile made.
    EXPECT_EQ(Contents(file).size(), 2u);
    file.Close();
    EXPECT_EQ(Headers(ReadBytes(path)),
              (std::vector<HeaderAt>{{L, 2, 188, 176}, {L + 188, 2, 22, 10}, {L + 210, 4, 12, 0}}));
}

TEST(BlockFileReuse, FreeSpaceAtTheEndIsCutOffOnClose) {
    // Blocks 0, 1 and 2 are stored, then the last ones deleted; a reopen between the
    // steps decides whether the end marker was last seen on disk or overwritten since.
    struct Case { const char* name; bool reopenAfterFirst, reopenBeforeDelete; int32_t deleteFrom; };
    // With `deleteFrom` 1 the first block must remain and with 0 none may. The file has to end in
    // the same bytes whichever way it got there.
    const Case cases[] = {
        {"stored earlier", true, true, 1},
        {"appended after the marker was loaded", true, false, 1},
        {"all stored earlier", true, true, 0},
        {"all in one session", false, false, 0},
        {"one session", false, false, 1},
    };
    const std::string a = Payload(1, 40);
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        UCBlockFile file(kText);
        auto reopen = [&] {
            file.Close();
            ASSERT_TRUE(file.Open(path));
        };
        ASSERT_TRUE(file.Open(path));
        ASSERT_EQ(Store(file, a), 0);
        if (c.reopenAfterFirst) reopen();
        ASSERT_EQ(Store(file, Payload(2, 2000)), 1);
        ASSERT_EQ(Store(file, Payload(3, 30)), 2);
        if (c.reopenBeforeDelete) reopen();
        // Several free blocks lie next to each other at the end when no load has merged them, and
        // the close must remove them all, not just the last.
        for (int32_t b = c.deleteFrom; b < 3; ++b) EXPECT_TRUE(file.DeleteBlock(b)) << c.name;
        file.Close();
        const std::string kept = c.deleteFrom == 0 ? "" : BlockBytes(2, a);
        EXPECT_EQ(ReadBytes(path), kText + kept + kMarker) << c.name;
    }
}

// Loading walks the headers from the start and stops at the first one that makes no sense. What
// lies behind it is given up even if intact, because without a believable size there is no way to
// tell where the next block starts.
TEST(BlockFileHealing, KeepsEveryBlockBeforeTheDamageAndCutsTheRest) {
    const std::string a = BlockBytes(2, Payload(1, 40));
    const std::string b = BlockBytes(2, Payload(2, 30));
    const std::string c = BlockBytes(2, Payload(3, 20));
    // Sizes with headers are 52 for `a`, 42 for `b`, 32 for `c` and 62 here, which the handmade
    // headers below rely on. A header of size 42 has room for 30 bytes, so used 31 is already
    // damage.
    const std::string uncommitted = BlockBytes(1, Payload(4, 50));
    struct Case { const char* name; std::string image, healed; std::vector<uint32_t> ids; };
    // An uncommitted block counts as free after a load but keeps state 1 on disk. Merging rewrites
    // only the size in the first header, here 62 + 32 = 94, and leaves the second header as dead
    // bytes inside. Free blocks that end up last, before damage or before the marker, are cut off
    // with it.
    const Case cases[] = {
        // A run that never closed: uncommitted blocks become free, the marker returns.
        {"uncommitted at the end", kText + a + uncommitted + uncommitted, kText + a + kMarker, {1}},
        {"uncommitted in the middle", kText + a + uncommitted + b, kText + a + uncommitted + b + kMarker, {1, 2}},
        {"uncommitted and deleted merge",
         kText + a + uncommitted + BlockBytes(3, Payload(5, 20)) + b + kMarker,
         kText + a + Header(1, 62 + 32, 50) + Payload(4, 50) + Header(3, 32, 0) + Payload(5, 20) + b + kMarker,
         {1, 2}},
        {"payload cut short", kText + a + b.substr(0, 30), kText + a + kMarker, {1}},
        {"header cut short", kText + a + b.substr(0, 7), kText + a + kMarker, {1}},
        {"size past the end", kText + a + Header(2, 5000, 30) + b.substr(12) + c + kMarker, kText + a + kMarker, {1}},
        {"free run before the damage", kText + a + BlockBytes(3, Payload(6, 100)) + Header(9, 20, 0) + c,
         kText + a + kMarker, {1}},
        {"free run before the marker", kText + a + BlockBytes(3, Payload(6, 100)) + kMarker, kText + a + kMarker, {1}},
        {"state 0", kText + a + Header(0, 42, 30) + b.substr(12) + c + kMarker, kText + a + kMarker, {1}},
        {"state 5", kText + a + Header(5, 42, 30) + b.substr(12) + c + kMarker, kText + a + kMarker, {1}},
        {"size below a header", kText + a + Header(3, 11, 0) + c + kMarker, kText + a + kMarker, {1}},
        {"used past the size", kText + a + Header(2, 42, 31) + b.substr(12) + c + kMarker, kText + a + kMarker, {1}},
        // used + 12 wraps round to 4 in 32 bits.
        {"used near 2^32", kText + a + Header(2, 42, 0xFFFFFFF8) + b.substr(12) + c + kMarker, kText + a + kMarker, {1}},
        {"first block damaged", kText + Header(2, 0, 0) + a + kMarker, kText + kMarker, {}},
    };
    TempDir dir;
    for (const Case& k : cases) {
        const std::string path = dir / k.name;
        WriteBytes(path, k.image);
        UCBlockFile file(kText);
        ASSERT_TRUE(file.Open(path)) << k.name;
        std::vector<uint32_t> ids;
        // The map gives ids in ascending order, as `ids` lists them. A block with a wrong payload
        // would show up as id 0, which none of the lists contains.
        for (const auto& entry : Contents(file)) ids.push_back(entry.first);
        EXPECT_EQ(ids, k.ids) << k.name;
        file.Close();
        EXPECT_EQ(ReadBytes(path), k.healed) << k.name;
    }
}

namespace {

// One file built by random operations, then damaged at random. Everything before the
// first damaged byte must survive, and the healed file must be stable.
class RandomStore {
public:
    RandomStore(uint32_t seed, std::string filePath) : random(seed), path(std::move(filePath)) {}

    // Each session ends with the store's scope, so the comparison at the next open checks what
    // reached the disk. Blocks left uncommitted are not in the model and must not come back after
    // a reopen.
    void Build(int sessions) {
        for (int s = 0; s < sessions; ++s) {
            UCBlockFile file(kText);
            ASSERT_TRUE(file.Open(path));
            ASSERT_EQ(Contents(file), model);
            // An ASSERT inside Step leaves only Step, so the wrapper is what stops the loop after
            // a fatal failure.
            for (int op = Pick(5, 30); op > 0; --op) ASSERT_NO_FATAL_FAILURE(Step(file));
        }
        UCBlockFile file(kText);
        ASSERT_TRUE(file.Open(path));
        ASSERT_EQ(Contents(file), model);
    }

    // May be called repeatedly: each call damages the file that the previous one healed. The
    // expectation is therefore taken from the current image and not from `model`, which no longer
    // holds after the first damage.
    void DamageAndHeal() {
        const std::string image = ReadBytes(path);
        std::string damaged = image;
        const uint32_t first = Damage(damaged);
        WriteBytes(path, damaged);
        SCOPED_TRACE("damage from offset " + std::to_string(first) + " of " + std::to_string(image.size()));

        // The stored blocks that lie wholly before the damage, in file order.
        std::vector<std::string> expected;
        // Damage inside the leading text lies before the first block, so nothing is expected to
        // survive it and an empty store is right.
        for (const HeaderAt& h : Headers(image)) {
            if (h.state == 2 && uint64_t(h.offset) + h.size <= first) expected.push_back(image.substr(h.offset + 12, h.used));
        }
        std::string healed;
        // The first round heals the file at its close. The second finds the same blocks again and
        // must write back identical bytes.
        for (int round = 0; round < 2; ++round) {
            UCBlockFile file(kText);
            ASSERT_TRUE(file.Open(path));
            int32_t b = file.NextBlock(0);
            // Blocks behind the damage may be found too, for example when only payload bits were
            // flipped, so the loop checks the expected ones in file order and ignores what
            // follows.
            for (size_t i = 0; i < expected.size(); ++i, b = file.NextBlock(b + 1)) {
                std::string bytes;
                char beyond = 0;
                ASSERT_GE(b, 0) << "stored block " << i << " lost";
                EXPECT_TRUE(file.ReadBlock(b, 0, bytes, uint32_t(expected[i].size())) && bytes == expected[i] &&
                            !file.ReadBlock(b, uint32_t(expected[i].size()), &beyond, 1))
                    << "stored block " << i << " changed";
            }
            file.Close();
            if (round == 0) healed = ReadBytes(path);
        }
        EXPECT_EQ(ReadBytes(path), healed) << "the healed file changed on the next open";
    }

private:
    // Both ends are included. The standard leaves the distribution's algorithm open, so a seed
    // repeats a run only with the same standard library.
    uint32_t Pick(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(random); }

    // Of 100 steps about 50 store, 30 delete, 10 allocate without committing and 10 reload the
    // table. Storing more than is deleted makes the file grow while free gaps keep appearing.
    void Step(UCBlockFile& file) {
        const uint32_t what = Pick(0, 99);
        if (what < 50) return StoreNew(file);
        if (what < 80) return DeleteSome(file);
        if (what < 90) {
            // An allocation that is never committed, as by a run that stopped.
            const int32_t number = file.AllocBlock(Length());
            ASSERT_GE(number, 0);
            // Half of these blocks are deleted unwritten, the others stay in state 1 until a load
            // turns them into free space.
            if (Pick(0, 1)) {
                ASSERT_TRUE(file.DeleteBlock(number));
            }
            return;
        }
        file.ResetTable();
        ASSERT_TRUE(file.LoadTable());
        ASSERT_EQ(Contents(file), model);
    }

    // At least 8, the room a payload needs for its id and length. The upper ranges go well past
    // 1024 so that reuse meets both slack and splits.
    uint32_t Length() {
        switch (Pick(0, 2)) {
        case 0: return Pick(8, 64);
        case 1: return Pick(64, 1500);
        default: return Pick(1500, 4000);
        }
    }

    void StoreNew(UCBlockFile& file) {
        // Ids are not handed out twice, so an old payload that turns up again after its deletion
        // can't pass for a live one.
        const uint32_t id = nextId++;
        const std::string payload = Payload(id, Length());
        const uint32_t length = uint32_t(payload.size());
        const int32_t number = file.AllocBlock(length);
        ASSERT_GE(number, 0);
        // In two pieces, the second first, to exercise payload offsets.
        const uint32_t cut = Pick(0, length);
        // A cut at 0 or at `length` makes one of the two writes empty, and that has to succeed as
        // well.
        ASSERT_TRUE(file.WriteBlock(number, cut, payload.data() + cut, length - cut));
        ASSERT_TRUE(file.WriteBlock(number, 0, payload.data(), cut));
        ASSERT_TRUE(file.CommitBlock(number));
        // Recorded only after the commit, since a block without one must not be found by a later
        // walk.
        model[id] = length;
    }

    void DeleteSome(UCBlockFile& file) {
        std::vector<int32_t> live;
        for (int32_t b = file.NextBlock(0); b >= 0; b = file.NextBlock(b + 1)) live.push_back(b);
        // Also guards the next line, where `live.size() - 1` would wrap round for an empty list.
        if (live.empty()) return;
        const int32_t number = live[Pick(0, uint32_t(live.size() - 1))];
        // Read before the deletion, because a deleted block can't be read and its id is needed to
        // take it out of the model.
        const std::string payload = ReadPayload(file, number);
        ASSERT_GE(payload.size(), 8u);
        ASSERT_TRUE(file.DeleteBlock(number));
        model.erase(GetU32(payload, 0));
    }

    // Damages the image and returns the lowest offset touched.
    uint32_t Damage(std::string& image) {
        const uint32_t size = uint32_t(image.size());
        const std::vector<HeaderAt> headers = Headers(image);
        switch (Pick(0, 2)) {
        case 0: {
            // The lowest flipped offset bounds what must survive. Two flips may cancel each other
            // and still lower it, which only makes the test expect fewer blocks.
            uint32_t first = size;
            for (int flips = Pick(1, 4); flips > 0; --flips) {
                const uint32_t at = Pick(0, size - 1);
                image[at] = static_cast<char>(image[at] ^ (1 << Pick(0, 7)));
                first = std::min(first, at);
            }
            return first;
        }
        case 1: {
            // Cutting to the full size damages nothing and cutting to 0 leaves an empty file; both
            // are valid cases.
            const uint32_t length = Pick(0, size);
            image.resize(length);
            return length;
        }
        default: {
            // The list includes the end marker, so that may be overwritten too. It can't be empty,
            // as a closed store holds at least its text and the marker.
            const HeaderAt& h = headers[Pick(0, uint32_t(headers.size() - 1))];
            // Sizes at the edges: around the 12 bytes of a header, one off the true size, and
            // values that overflow signed or unsigned sums. The index range of `Pick(0, 8)` has to
            // follow the number of entries.
            const uint32_t sizes[] = {0, 11, 12, 13, h.size - 1, h.size + 1, 0x7FFFFFFF, 0xFFFFFFFF, Pick(0, 0xFFFFFFFF)};
            const std::string junk = Header(Pick(0, 5), sizes[Pick(0, 8)], Pick(0, 1) ? Pick(0, 64) : Pick(0, 0xFFFFFFFF));
            image.replace(h.offset, 12, junk);
            return h.offset;
        }
        }
    }

    std::mt19937 random;
    std::string path;
    std::map<uint32_t, uint32_t> model;  // id -> payload length
    uint32_t nextId = 1;
};

// The default is fixed so that ordinary runs repeat. Text that is not a number gives seed 0.
uint32_t BaseSeed() {
    const char* text = std::getenv("QUIVERN_BLOCK_FILE_SEED");
    return text ? uint32_t(std::strtoul(text, nullptr, 10)) : 20240611u;
}

}  // namespace

TEST(BlockFileHealing, SurvivesRandomDamage) {
    TempDir dir;
    const uint32_t base = BaseSeed();
    for (uint32_t i = 0; i < 200; ++i) {
        // Setting the variable to a reported seed makes that store the first one, with `i` at 0.
        const uint32_t seed = base + i;
        SCOPED_TRACE("seed " + std::to_string(seed) + " (set QUIVERN_BLOCK_FILE_SEED to repeat)");
        RandomStore store(seed, dir / ("db" + std::to_string(i)));
        ASSERT_NO_FATAL_FAILURE(store.Build(4));
        for (int round = 0; round < 3; ++round) ASSERT_NO_FATAL_FAILURE(store.DamageAndHeal());
        // Catches failed EXPECTs, which the wrappers above let pass, so the output ends at the
        // first bad seed.
        if (HasFailure()) return;
    }
}

namespace {

// The table as a walk finds it: each used block's offset and length, and the free count.
std::vector<uint32_t> TableOf(UCBlockFile& file) {
    // Free blocks enter only by their number, not by their place, so two equal results agree on
    // the used blocks and on how many gaps there are.
    std::vector<uint32_t> table;
    for (int32_t block = file.NextBlock(0); block >= 0; block = file.NextBlock(block + 1)) {
        table.push_back(file.BlockOffset(block));
        table.push_back(file.UsedLength(block));
    }
    table.push_back(static_cast<uint32_t>(file.FreeCount()));
    return table;
}

}  // namespace

// A table kept at a close serves the next open only while nobody has written the file:
// then it is the table a walk would find, and stores go on from it as from a walk.
TEST(BlockFileKeptTable, ServesOnlyTheVersionItWasKeptWith) {
    TempDir dir;
    const std::string path = dir / "kept.tag";
    UCBlockFile::KeptTable kept;
    std::vector<uint32_t> walked;
    {
        UCBlockFile file(kText);
        ASSERT_TRUE(file.Open(path));
        for (uint32_t id = 1; id <= 6; ++id) ASSERT_GE(Store(file, Payload(id, 100 * id)), 0);
        // This is the block with id 3, of 312 bytes. Blocks follow it, so it stays as a gap that
        // the kept table has to remember.
        file.DeleteBlock(2);
        // Taken before the close, since the table can't be asked for afterwards.
        walked = TableOf(file);
        file.CloseKeeping(path, kept);
    }
    ASSERT_TRUE(kept.valid);
    {
        UCBlockFile file(kText);
        ASSERT_TRUE(file.Open(path, nullptr, &kept));
        EXPECT_TRUE(file.TookKeptTable());
        EXPECT_EQ(TableOf(file), walked);
        // Needs 62 bytes and goes into the gap of 312, whose spare 250 bytes are too few for a
        // split. A wrong free block in the kept table would spoil the file here, and the plain
        // walk below would show it.
        ASSERT_GE(Store(file, Payload(7, 50)), 0);
        file.CloseKeeping(path, kept);
    }
    {
        UCBlockFile file(kText);
        // Opened without the kept table, so the result comes from the file alone and serves as the
        // new reference.
        ASSERT_TRUE(file.Open(path));
        EXPECT_FALSE(file.TookKeptTable());
        walked = TableOf(file);
    }
    // Read and closed by another opener that wrote nothing: still the version kept.
    UCBlockFile after(kText);
    ASSERT_TRUE(kept.valid);
    ASSERT_TRUE(after.Open(path, nullptr, &kept));
    EXPECT_TRUE(after.TookKeptTable());
    EXPECT_EQ(TableOf(after), walked);
    // The next opener would be refused while this store is still open.
    after.Close();

    // Written by another opener, even to the same size: the walk again.
    const UCBlockFile::KeptTable before = kept;
    {
        UCBlockFile other(kText);
        ASSERT_TRUE(other.Open(path));
        // Deleting the first block alters its header but not the file's length, so the size alone
        // can't reveal that the kept table is out of date.
        other.DeleteBlock(other.NextBlock(0));
    }
    UCBlockFile changed(kText);
    ASSERT_TRUE(changed.Open(path, nullptr, &before));
    EXPECT_FALSE(changed.TookKeptTable());
    // The fresh walk must miss the deleted block; equal tables would mean that the old one was
    // used after all.
    EXPECT_NE(TableOf(changed), walked);
}
