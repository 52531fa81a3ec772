/*
 * Pins the byte layout of a stored file block and checks the code that writes and reads it. A
 * sample record and hand-written images give the expected bytes: StoreFileTags must produce them,
 * and the readers must get the same values back from them. A block's payload is the file record,
 * then a counted name pool, counted 16-byte entries and a counted extension pool, so the place of
 * each later part depends on the counts before it. The remaining cases give the readers counts and
 * offsets that reach too far, and compare the readers of a stored block with those of a payload in
 * memory. Each test that needs a database makes its own in a temporary directory.
 */
#include "store/tag_records.h"

#include <cstring>

#include <gtest/gtest.h>

#include "support/byte_image.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

using byte_image::U32;

const std::string& kText = byte_image::kTagHeader;

// The length is given because the texts hold NUL bytes: a string built from the pointer alone
// would end at the first one.
std::string Bytes(const char* text, size_t length) { return std::string(text, length); }

const std::string& kMarker = byte_image::kEndMarker;
const std::string kPath = "c:\\src\\a.c";

// The two hashes are not those of kPath, whose bytes sum to 911, remainder 8 by 21. The images
// therefore show that the store writes the record's own values and does not work them out from the
// path.
FindData SampleRecord() {
    FindData record;
    record.dirHash = -11;
    record.pathHash = 17;
    // Bytes after the path's NUL, needsUpdate and the reserved bytes are not stored as
    // they stand in memory.
    std::memset(record.path, 'Z', sizeof record.path);
    std::memcpy(record.path, kPath.c_str(), kPath.size() + 1);
    record.needsUpdate = 0;
    record.reserved[1] = 7;
    record.sizeLow = 0x1234;
    record.sizeHigh = 0;
    record.writeTimeLow = 0x89ABCDEF;
    record.writeTimeHigh = 0x01D9F00D;
    return record;
}

// 288 bytes: two hashes (8), the path field (260), needsUpdate with its reserved bytes (4), size
// and write time (16). -11 is stored in two's complement as 0xFFFFFFF5. The path is padded with
// zeros where the record in memory has 'Z', and the flag bytes are 1, 0, 0, 0 although the record
// holds needsUpdate 0 and a reserved 7.
const std::string kRecordBytes = U32(0xFFFFFFF5) + U32(17) + kPath + std::string(260 - kPath.size(), '\0') +
                                 Bytes("\x01\0\0\0", 4) + U32(0x1234) + U32(0) + U32(0x89ABCDEF) +
                                 U32(0x01D9F00D);

// ("main", 10, 'f', "") and ("foo", 3, 'v', "abc") stored for SampleRecord.
const std::string kExampleImage = kText + U32(2) + U32(362) + U32(350) + kRecordBytes +  //
                                  U32(2) + U32(9) + Bytes("main\0foo\0", 9) +            // names
                                  U32(2) +                                                // entries
                                  U32(0) + U32(10) + Bytes("f\0\0\0", 4) + U32(0) +      //
                                  U32(5) + U32(3) + Bytes("v\0\0\0", 4) + U32(1) +       //
                                  U32(5) + Bytes("\0abc\0", 5) +                          // extensions
                                  kMarker;

TagData Tag(const std::string& name, int32_t line, char kind, const std::string& extension) {
    TagData tag;
    tag.name = name;
    tag.line = line;
    tag.kind = kind;
    tag.extension = extension;
    return tag;
}

// Returns the whole database file after storing one block. It uses EXPECT because ASSERT returns
// without a value and so cannot stand in a function that returns a string. The inner scope
// destroys the UCBlockFile before the bytes are read.
std::string StoreOne(const TempDir& dir, const std::string& name, const TagList& tags) {
    {
        UCBlockFile file(kTagDataHeader);
        EXPECT_TRUE(file.Open(dir / name));
        StoreFileTags(file, SampleRecord(), tags);
    }
    return ReadBytes(dir / name);
}

}  // namespace

TEST(TagDataHeader, IsTheFilesFirstLine) {
    EXPECT_EQ(std::string(kTagDataHeader), kText);
}

// Bytes count as signed char and the remainder takes the sign of the sum, as C++ division does:
// "ab" is 97 + 98 = 195, remainder 6, while 300 bytes of 0xFF sum to -300, remainder -6. The
// result is stored in the record, so another way of summing would no longer match existing
// databases.
TEST(HashPath, SignedByteSumModulo21) {
    struct Case { std::string text; int32_t expected; };
    const Case cases[] = {
        {"ab", 6},
        {"", 0},
        {"\xE0", -11},               // -32: the remainder keeps the sign
        {kHyou, -15},               // a two-byte character: -107 + 92
        {"C:\\A", (67 + 58 + 92 + 65) % 21},  // hashed as it stands, no case folding
        {std::string(300, '\xFF'), -300 % 21},
    };
    for (const Case& c : cases) EXPECT_EQ(HashPath(c.text), c.expected) << c.text;
}

// The field has 260 bytes, one of them for the NUL. A path that does not fit is refused and leaves
// the earlier one in place. A shorter path must also clear what the longer one left: after "x" the
// next two bytes are zero, not 'a'.
TEST(FindData, PathFitsUpTo259Characters) {
    FindData record;
    EXPECT_TRUE(SetRecordPath(record, std::string(259, 'a')));
    EXPECT_EQ(RecordPath(record), std::string(259, 'a'));
    EXPECT_FALSE(SetRecordPath(record, std::string(260, 'b')));
    EXPECT_EQ(RecordPath(record), std::string(259, 'a'));
    EXPECT_TRUE(SetRecordPath(record, "x"));
    EXPECT_EQ(std::string(record.path, 3), Bytes("x\0\0", 3));
}

// Both widths must write exactly these bytes: a data directory is shared by the
// 32-bit and the 64-bit editor.
TEST(StoreFileTags, WritesTheBlockByteForByte) {
    TempDir dir;
    EXPECT_EQ(StoreOne(dir, "example", {Tag("main", 10, 'f', ""), Tag("foo", 3, 'v', "abc")}), kExampleImage);
    // No tags: the record and four zero counts, used 304.
    EXPECT_EQ(StoreOne(dir, "empty", {}),
              kText + U32(2) + U32(316) + U32(304) + kRecordBytes + U32(0) + U32(0) + U32(0) + U32(0) + kMarker);
}

// Both widths must read this image back the same way.
TEST(StoreFileTags, FixedImageReadsBack) {
    TempDir dir;
    WriteBytes(dir / "fixed", kExampleImage);
    UCBlockFile file(kTagDataHeader);
    ASSERT_TRUE(file.Open(dir / "fixed"));
    const int32_t b = file.NextBlock(0);
    ASSERT_EQ(b, 0);

    // needsUpdate reads back as 1 because that is what the image holds, whatever the record had
    // when it was stored.
    FindData record;
    ASSERT_TRUE(ReadFileRecord(file, b, record));
    EXPECT_EQ(record.dirHash, -11);
    EXPECT_EQ(record.pathHash, 17);
    EXPECT_EQ(RecordPath(record), kPath);
    EXPECT_EQ(record.needsUpdate, 1);
    EXPECT_EQ(record.sizeLow, 0x1234u);
    EXPECT_EQ(record.sizeHigh, 0u);
    EXPECT_EQ(record.writeTimeLow, 0x89ABCDEFu);
    EXPECT_EQ(record.writeTimeHigh, 0x01D9F00Du);

    // The offsets follow from the counts just read. With n = 9 and e = 2, the name pool starts at
    // 296, the entry count is at 305, the entries at 309, the extension length at 341 and its pool
    // at 345, ending at 350, the block's used length. ASSERT stops the test at the first failed
    // read, since the later offsets would mean nothing.
    uint32_t nameCount = 0, n = 0, e = 0, x = 0;
    std::string names, extensions;
    std::vector<sTagInfoSave> entries;
    ASSERT_TRUE(ReadCount(file, b, kNameCountOffset, nameCount));
    ASSERT_TRUE(ReadCount(file, b, kNamePoolLengthOffset, n));
    ASSERT_TRUE(file.ReadBlock(b, kNamePoolOffset, names, n));
    ASSERT_TRUE(ReadCount(file, b, kNamePoolOffset + n, e));
    ASSERT_TRUE(ReadTagEntries(file, b, kNamePoolOffset + n + 4, e, entries));
    ASSERT_TRUE(ReadCount(file, b, kNamePoolOffset + n + 4 + 16 * e, x));
    ASSERT_TRUE(file.ReadBlock(b, kNamePoolOffset + n + 8 + 16 * e, extensions, x));
    EXPECT_EQ(nameCount, 2u);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(PoolText(names, entries[0].nameOffset), "main");
    EXPECT_EQ(entries[0].line, 10);
    EXPECT_EQ(entries[0].kind, 'f');
    EXPECT_EQ(PoolText(extensions, entries[0].extensionOffset), "");
    EXPECT_EQ(PoolText(names, entries[1].nameOffset), "foo");
    EXPECT_EQ(entries[1].line, 3);
    EXPECT_EQ(entries[1].kind, 'v');
    EXPECT_EQ(PoolText(extensions, entries[1].extensionOffset), "abc");
}

// Names and extensions are shared separately. Both "x" tags point to name offset 0 and "y" to 2,
// so the name count is 2 while there are 3 entries. The extension pool begins with the empty text
// at offset 0, and "class:A" follows at 1.
TEST(StoreFileTags, EqualTextsAreStoredOnce) {
    TempDir dir;
    const std::string image = StoreOne(dir, "db", {Tag("x", 1, 'f', ""), Tag("x", 2, 'v', "class:A"), Tag("y", 3, 'f', "")});
    const std::string expectedPayload = kRecordBytes + U32(2) + U32(4) + Bytes("x\0y\0", 4) + U32(3) +
                                        U32(0) + U32(1) + Bytes("f\0\0\0", 4) + U32(0) +  //
                                        U32(0) + U32(2) + Bytes("v\0\0\0", 4) + U32(1) +  //
                                        U32(2) + U32(3) + Bytes("f\0\0\0", 4) + U32(0) +  //
                                        U32(9) + Bytes("\0class:A\0", 9);
    EXPECT_EQ(image, kText + U32(2) + U32(12 + 365) + U32(365) + expectedPayload + kMarker);
}

// The payload is 318 bytes, with the name pool at 296 and the one entry at 302. So 22 bytes of
// pool just reach the end and 23 do not. The huge counts are there for 32-bit arithmetic: 296 +
// 0xFFFFFFFF would wrap to 295, and 0x0FFFFFFF entries take 0xFFFFFFF0 bytes, which added to 302
// would wrap to 286. Either sum would look as if it lay inside the block.
TEST(BlockReaders, RefuseCountsThatReachPastTheBlock) {
    struct Case { uint32_t poolLength, entryCount; bool poolRead, entriesRead; };
    const Case cases[] = {
        {2, 1, true, true},
        {0xFFFFFFFF, 1, false, true},
        {22, 1, true, true},           // up to the block's end
        {23, 1, false, true},
        {2, 2, true, false},           // one entry more than the block holds
        {2, 0x10000000, true, false},  // 16 times the count is 2^32
        {2, 0x0FFFFFFF, true, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The record (its path without a NUL), counts, a 2-byte name pool and one entry.
        const std::string payload = std::string(8, '\0') + std::string(260, 'a') + std::string(20, '\0') +
                                    U32(1) + U32(c.poolLength) + Bytes("x\0", 2) + U32(c.entryCount) +
                                    U32(0) + U32(7) + Bytes("f\0\0\0", 4) + U32(0);
        const uint32_t used = uint32_t(payload.size());
        WriteBytes(dir / "db", kText + U32(2) + U32(used + 12) + U32(used) + payload + kMarker);
        UCBlockFile file(kTagDataHeader);
        ASSERT_TRUE(file.Open(dir / "db"));
        const std::string at = std::to_string(c.poolLength) + " " + std::to_string(c.entryCount);

        FindData record;
        // The path field has no NUL in its 260 bytes, so reading it must stop by itself, after 259
        // characters.
        ASSERT_TRUE(ReadFileRecord(file, 0, record)) << at;
        EXPECT_EQ(RecordPath(record), std::string(259, 'a')) << at;
        std::string pool;
        EXPECT_EQ(file.ReadBlock(0, kNamePoolOffset, pool, c.poolLength), c.poolRead) << at;
        std::vector<sTagInfoSave> entries;
        // The entries are read at their true place, 2 bytes of pool and 4 of count after the
        // pool's start, whatever pool length the case claims. Each case thus tests the two limits
        // independently.
        EXPECT_EQ(ReadTagEntries(file, 0, kNamePoolOffset + 6, c.entryCount, entries), c.entriesRead) << at;
        if (c.entriesRead) {
            EXPECT_EQ(entries.at(0).line, 7) << at;
        }
        // Only three bytes are left from here, one too few for a count.
        uint32_t beyond = 0;
        EXPECT_FALSE(ReadCount(file, 0, used - 3, beyond)) << at;
    }
}

// Offset 2 is the NUL itself and gives an empty text. "cd" has no NUL and ends with the pool. An
// offset at the pool's end or far beyond it gives an empty text too.
TEST(BlockReaders, PoolTextStopsAtTheNulOrThePoolEnd) {
    const std::string pool = Bytes("ab\0cd", 5);
    struct Case { uint32_t offset; std::string expected; };
    const Case cases[] = {{0, "ab"}, {1, "b"}, {2, ""}, {3, "cd"}, {5, ""}, {0xFFFFFFFF, ""}};
    for (const Case& c : cases) EXPECT_EQ(PoolText(pool, c.offset), c.expected) << c.offset;
}

// The readers over a payload in memory (the name index's, fed by the store) take and
// refuse exactly what the readers of a stored block do, however its counts lie.
TEST(BlockReaders, APayloadReadsAsItsStoredBlock) {
    const std::string names = Bytes("main\0foo\0", 9);
    const std::string entries = U32(0) + U32(10) + Bytes("f\0\0\0", 4) + U32(0) + U32(5) + U32(3) +
                                Bytes("v\0\0\0", 4) + U32(1);
    const std::string whole = kRecordBytes + U32(2) + U32(9) + names + U32(2) + entries + U32(5) + Bytes("\0abc\0", 5);
    struct Case {
        const char* what;
        std::string payload;
    };
    // The whole payload is 350 bytes. Cutting 9 removes the extension length and its pool, cutting
    // 1 leaves a length of 5 with 4 bytes behind it, and the cut at 329 leaves one entry and 4
    // bytes of the second.
    const Case cases[] = {
        {"whole", whole},
        {"no extension pool", whole.substr(0, whole.size() - 9)},
        {"an extension pool longer than the block", whole.substr(0, whole.size() - 1)},
        {"an empty extension pool", whole.substr(0, whole.size() - 9) + U32(0)},
        {"cut inside the entries", whole.substr(0, 300 + 9 + 20)},
        {"more entries than there are", kRecordBytes + U32(2) + U32(9) + names + U32(9) + entries + U32(0)},
        {"a name pool past the end", kRecordBytes + U32(2) + U32(5000) + names + U32(0)},
        {"no entry count", kRecordBytes + U32(2) + U32(9) + names},
        {"the record only", kRecordBytes},
        {"part of a record", kRecordBytes.substr(0, 100)},
        {"empty", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        UCBlockFile file(kTagDataHeader);
        // The description is also the database's file name, so it must be valid as one and differ
        // from case to case.
        ASSERT_TRUE(file.Open(dir / c.what));
        int32_t block = -1;
        ASSERT_TRUE(StoreBlockPayload(file, c.payload, &block)) << c.what;

        FindData stored, inMemory;
        const bool recordRead = ReadFileRecord(file, block, stored);
        // No case states what should be accepted: the stored block's reader gives the expected
        // answer, and the payload's reader has to agree.
        EXPECT_EQ(PayloadRecord(c.payload, inMemory), recordRead) << c.what;
        std::string head;
        BlockNames fromBlock, fromPayload;
        const bool namesRead = ReadBlockHead(file, block, head, stored) && ReadBlockNames(file, block, head, fromBlock);
        ASSERT_EQ(PayloadNames(c.payload, fromPayload), namesRead) << c.what;
        // Both refused the names, so there are no offsets or counts to go on with. The ASSERT
        // above makes sure that neither side continues alone.
        if (!namesRead) continue;
        EXPECT_EQ(fromPayload.namePool, fromBlock.namePool) << c.what;
        EXPECT_EQ(fromPayload.nameCount, fromBlock.nameCount) << c.what;
        std::vector<sTagInfoSave> blockEntries, payloadEntries;
        const bool entriesRead =
            ReadTagEntries(file, block, fromBlock.entriesOffset, fromBlock.entryCount, blockEntries);
        ASSERT_EQ(PayloadEntries(c.payload, fromPayload, payloadEntries), entriesRead) << c.what;
        // Checked after a refusal too: both readers must then leave equally many entries, and
        // below, equal extension pools.
        EXPECT_EQ(payloadEntries.size(), blockEntries.size()) << c.what;
        std::string blockPool;
        std::string_view payloadPool;
        const bool poolRead = ReadExtensionPool(file, block, fromBlock, blockPool);
        ASSERT_EQ(PayloadExtensionPool(c.payload, fromPayload, payloadPool), poolRead) << c.what;
        EXPECT_EQ(payloadPool, blockPool) << c.what;
    }
}
