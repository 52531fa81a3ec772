// The name index beside the tag database: a search through it gives exactly the hits of
// a walk over every block, and an index that is missing, damaged, older than the
// database or left behind by a killed run is never believed, but rebuilt or healed.
#include "index/name_index.h"

#include <windows.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "support/project_fixture.h"
#include "support/byte_image.h"
#include "query/file_tags.h"
#include "index/index_builder.h"
#include "index/index_format.h"
#include "index/segment_stream.h"

using namespace testing_support;

namespace {

// The labels of the tree below: defined once, in several files, twice in one file, in
// no file, and names that differ from a stored one only in case or by a prefix.
const char* const kLabels[] = {"shared", "twice", "only_here", "Shared", "shar", "nowhere", "main", "lib_value",
                               "grown_0", "grown_199"};

std::string Row(const SearchResult& hit) {
    return hit.file + "|" + std::to_string(hit.line) + "|" + static_cast<char>(hit.kind) + "|" + hit.extension;
}

class NameIndexTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        WriteSource("Src\\main.c", "int main(void) { return shared(); }\nint only_here;\n");
        WriteSource("Lib\\one.c", "int shared(void) { return 1; }\nint lib_value = 2;\n");
        WriteSource("Lib\\two.c", "#define twice 1\nint twice;\nstatic int shared(void) { return 3; }\n");
        WriteSource("Lib\\three.h", "struct point { int shared; int x; };\n");
    }

    std::string IndexFile() const { return dir_ / "data\\proj.idx"; }

    // Every label's hits, one text a hit, through whatever index the search finds.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (const char* label : kLabels) {
            std::vector<SearchResult> hits;
            EXPECT_EQ(Find(label, hits), SearchEnd::Done) << label;
            for (const SearchResult& hit : hits) rows.push_back(std::string(label) + ":" + Row(hit));
            rows.push_back("--");
        }
        return rows;
    }

    // The same with no index to be had: a directory stands where it would be, so that
    // every search walks the blocks.
    std::vector<std::string> WalkedRows() {
        const std::string saved = ReadBytes(IndexFile());
        EXPECT_TRUE(DeleteFileA(IndexFile().c_str()));
        MakeDirs(IndexFile());
        const std::vector<std::string> rows = Rows();
        EXPECT_TRUE(RemoveDirectoryA(IndexFile().c_str()));
        WriteBytes(IndexFile(), saved);
        return rows;
    }

    IndexHeader Header() const {
        IndexHeader header;
        EXPECT_TRUE(ParseHeader(ReadBytes(IndexFile()), header));
        return header;
    }

    // Where the block of a stored file stands in the database.
    uint32_t BlockOffsetOf(const std::string& file) const {
        UCBlockFile tagFile(kTagDataHeader);
        EXPECT_TRUE(tagFile.Open(TagFile()));
        for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1)) {
            FindData record;
            if (ReadFileRecord(tagFile, block, record) && RecordPath(record) == Lower(file)) {
                return tagFile.BlockOffset(block);
            }
        }
        return 0;
    }

    // The outline of a file, a text a tag.
    std::vector<std::string> Outline(const std::string& file) {
        const TagConfig config(Settings(), Tree("Src\\main.c"));
        const ProgressStep step = [](UpdatePhase, int, const std::string&) { return false; };
        TagList tags;
        EXPECT_EQ(FileTags(step, config, file, tags, limits_), SearchEnd::Done) << file;
        std::vector<std::string> rows;
        for (const TagData& tag : tags) rows.push_back(tag.name + "|" + std::to_string(tag.line) + "|" + tag.kind);
        return rows;
    }

    // The segments the index on disk lists.
    std::vector<SegmentInfo> Segments() const {
        const IndexHeader header = Header();
        const std::string bytes = ReadBytes(IndexFile());
        std::vector<SegmentInfo> segments;
        EXPECT_TRUE(ParseCatalog(std::string_view(bytes).substr(header.catalogOffset, header.catalogLength),
                                 bytes.size(), segments));
        return segments;
    }

    // Whether the index on disk describes the database as it stands.
    bool IndexInStep() {
        UCBlockFile tagFile(kTagDataHeader);
        EXPECT_TRUE(tagFile.Open(TagFile()));
        NameIndex index(IndexFile());
        index.Open(tagFile, IndexRebuild::ByTheNextUpdate);
        return index.Attach();
    }
};

void Flip(std::string& bytes, size_t at) { bytes[at] = static_cast<char>(bytes[at] ^ 0x5A); }

}  // namespace

TEST_F(NameIndexTest, HitsAreThoseOfAWalkInTheirOrder) {
    const std::vector<std::string> indexed = Rows();
    ASSERT_TRUE(Exists(IndexFile()));
    EXPECT_EQ(Header().state, IndexState::InStep) << "a search distrusted the index it had just made";
    EXPECT_TRUE(IndexInStep());
    EXPECT_EQ(indexed, WalkedRows());
    // A file that grows moves to the end of the database, behind the others.
    std::string grown = "int shared;\n";
    for (int i = 0; i < 200; ++i) grown += "int grown_" + std::to_string(i) + ";\n";
    WriteSource("Lib\\one.c", grown);
    const std::vector<std::string> moved = Rows();
    EXPECT_NE(moved, indexed);
    EXPECT_EQ(moved, WalkedRows());
    EXPECT_EQ(Header().state, IndexState::InStep);
}

// Whatever is wrong with the index, the search answers as a walk does, and the index
// is whole again after it.
TEST_F(NameIndexTest, ADamagedOrMissingIndexIsRebuiltAndNeverBelieved) {
    const std::vector<std::string> expected = Rows();
    const std::string good = ReadBytes(IndexFile());
    const IndexHeader header = Header();
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", [](std::string& bytes) { bytes.clear(); }},
        {"cut inside the header", [](std::string& bytes) { bytes.resize(30); }},
        {"cut inside its segment", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
        {"cut before the catalog's end", [](std::string& bytes) { bytes.pop_back(); }},
        {"a header byte", [](std::string& bytes) { Flip(bytes, 30); }},
        {"a name block's byte", [](std::string& bytes) { Flip(bytes, kIndexHeaderSize + 5); }},
        {"a catalog byte", [&header](std::string& bytes) { Flip(bytes, header.catalogOffset + 9); }},
        {"another file's bytes", [](std::string& bytes) { bytes = "#Name Index (binary)\nnot an index at all"; }},
        // The header of an index that an older version wrote, whole and checked.
        {"an older version",
         [&header](std::string& bytes) {
             IndexHeader older = header;
             older.version = kNameIndexVersion - 1;
             bytes.replace(0, kIndexHeaderSize, WriteHeader(older));
         }},
        // Left by an editor killed between a store into the database and the index's write.
        {"pending stores",
         [&header](std::string& bytes) {
             IndexHeader pending = header;
             pending.state = IndexState::StoresPending;
             bytes.replace(0, kIndexHeaderSize, WriteHeader(pending));
         }},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        if (c.damage) {
            c.damage(bytes);
            WriteBytes(IndexFile(), bytes);
        } else {
            ASSERT_TRUE(DeleteFileA(IndexFile().c_str()));
        }
        EXPECT_EQ(Rows(), expected) << c.what;
        EXPECT_TRUE(IndexInStep()) << c.what << ": not rebuilt";
    }
}

// Damage in the file table of a live entry: its block is read and found other than the
// entry says, and the search walks.
TEST_F(NameIndexTest, AnEntryThatDoesNotDescribeItsBlockIsFoundOut) {
    const std::vector<std::string> expected = Rows();
    const IndexHeader header = Header();
    std::string bytes = ReadBytes(IndexFile());
    std::vector<SegmentInfo> segments;
    ASSERT_TRUE(ParseCatalog(std::string_view(bytes).substr(header.catalogOffset, header.catalogLength), bytes.size(),
                             segments));
    // Every file's fingerprint changed, the table's checksum made right again.
    SegmentInfo& base = segments[0];
    for (uint32_t f = 0; f < base.FileCount(); ++f) Flip(bytes, base.files.offset + f * kFileEntrySize + 33);
    base.files.checksum = Checksum(std::string_view(bytes).substr(base.files.offset, base.files.length));
    const std::string catalog = WriteCatalog(segments);
    bytes.replace(header.catalogOffset, catalog.size(), catalog);
    IndexHeader changed = header;
    changed.catalogChecksum = Checksum(catalog);
    bytes.replace(0, kIndexHeaderSize, WriteHeader(changed));
    WriteBytes(IndexFile(), bytes);
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(IndexInStep());
}

// The database went on without the index (its writes lost, or an editor killed before
// it wrote the index): a file gave way to another whose block has the very same size,
// at the very same place; files changed, vanished, came. The old index, in step with a
// database that is no more, must not be believed.
TEST_F(NameIndexTest, AnIndexLeftFromAnOlderDatabaseIsHealed) {
    WriteSource("Lib\\last.c", "int aaaa;\n");
    Rows();
    const std::string older = ReadBytes(IndexFile());
    const uint32_t place = BlockOffsetOf(Tree("Lib\\last.c"));
    ASSERT_TRUE(DeleteFileA(Tree("Lib\\last.c").c_str()));
    WriteSource("Lib\\then.c", "int bbbb;\n");
    ASSERT_EQ(Find("bbbb").size(), 1u);
    ASSERT_EQ(BlockOffsetOf(Tree("Lib\\then.c")), place) << "the new file's block should stand where the old one did";
    WriteBytes(IndexFile(), older);
    EXPECT_EQ(Find("bbbb").size(), 1u) << "the old index took the block for last.c's";
    EXPECT_TRUE(Find("aaaa").empty());
    WriteSource("Lib\\two.c", "int twice;\nint twice_again;\n");
    ASSERT_TRUE(DeleteFileA(Tree("Lib\\three.h").c_str()));
    WriteSource("Src\\new.c", "int shared;\n");
    const std::vector<std::string> expected = Rows();
    WriteBytes(IndexFile(), older);
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(expected, WalkedRows());
    EXPECT_TRUE(IndexInStep());
}

// A few files changed: their blocks are indexed in a delta after the rest, which stays
// as it was; many deltas are folded into one.
TEST_F(NameIndexTest, ChangedFilesAreAddedWithoutARebuild) {
    for (int i = 0; i < 30; ++i) WriteSource("Lib\\f" + std::to_string(i) + ".c", "int f" + std::to_string(i) + ";\n");
    // Enough tags that stay, so that the changed ones' old tags never outweigh them.
    std::string big;
    for (int i = 0; i < 200; ++i) big += "int big_" + std::to_string(i) + ";\n";
    WriteSource("Lib\\big.c", big);
    Rows();
    const std::string base = ReadBytes(IndexFile());
    const IndexHeader first = Header();
    for (int round = 0; round < 12; ++round) {
        const std::string name = "f" + std::to_string(round);
        WriteSource("Lib\\" + name + ".c", "int " + name + "_changed_" + std::to_string(round) + ";\n");
        ASSERT_EQ(Find(name + "_changed_" + std::to_string(round)).size(), 1u) << round;
        EXPECT_TRUE(Find(name).empty()) << round;
        const std::string now = ReadBytes(IndexFile());
        // The base segment is where it was, byte for byte.
        EXPECT_EQ(now.compare(kIndexHeaderSize, first.catalogOffset - kIndexHeaderSize, base, kIndexHeaderSize,
                              first.catalogOffset - kIndexHeaderSize),
                  0)
            << "rebuilt at round " << round;
    }
    EXPECT_EQ(Rows(), WalkedRows());
    EXPECT_LT(ReadBytes(IndexFile()).size(), 3 * base.size());
}

// The outline finds its file's block through the index, whatever state it is in.
TEST_F(NameIndexTest, TheOutlineGivesTheSameTagsWithAnyIndex) {
    Rows();
    auto outline = [this](const std::string& file) { return Outline(file); };
    const std::vector<std::string> expected = outline(Tree("Lib\\two.c"));
    ASSERT_EQ(expected.size(), 3u);
    const std::string good = ReadBytes(IndexFile());
    std::string damaged = good;
    Flip(damaged, 40);
    for (const std::string* bytes : std::vector<const std::string*>{&good, &damaged}) {
        WriteBytes(IndexFile(), *bytes);
        EXPECT_EQ(outline(Tree("Lib\\two.c")), expected);
    }
    ASSERT_TRUE(DeleteFileA(IndexFile().c_str()));
    EXPECT_EQ(outline(Tree("Lib\\two.c")), expected);
    // A change seen first by the outline: it stores the block and the index follows.
    WriteBytes(IndexFile(), good);
    WriteSource("Lib\\two.c", "int outlined;\n");
    EXPECT_EQ(outline(Tree("Lib\\two.c")), std::vector<std::string>{"outlined|1|v"});
    EXPECT_TRUE(IndexInStep());
    EXPECT_EQ(Find("outlined").size(), 1u);
    EXPECT_EQ(Header().state, IndexState::InStep);
}

// An outline that finds a part of the index damaged and then stores its changed file
// leaves the index to be made anew: a delta would make it look in step, damage and all.
TEST_F(NameIndexTest, AnIndexFoundDamagedIsMadeAnewAndNotFollowed) {
    Rows();
    std::string bytes = ReadBytes(IndexFile());
    const SegmentInfo base = Segments()[0];
    Flip(bytes, base.paths.offset + 1);
    WriteBytes(IndexFile(), bytes);
    WriteSource("Lib\\two.c", "int outlined;\n");
    EXPECT_EQ(Outline(Tree("Lib\\two.c")), std::vector<std::string>{"outlined|1|v"});
    EXPECT_EQ(Header().state, IndexState::StoresPending) << "followed with its damage";
    EXPECT_EQ(Rows(), WalkedRows());
    EXPECT_EQ(Header().state, IndexState::InStep);
    EXPECT_EQ(Segments().size(), 1u) << "not made anew";
}

// The index that a cold update gathers while it stores its blocks is the one a pass
// over the finished database writes, byte for byte: on a new database, where the check
// kept no file and there was no index (every block rewritten into the space the old
// ones left), and after a cold update that was cancelled, its stream dropped half way.
TEST_F(NameIndexTest, AColdIndexHasTheBytesOfAPass) {
    // The update's phase times say whether it wrote the stream's segment.
    const std::string phases = dir_ / "phases.txt";
    const ScopedEnvironment timed("QUIVERN_PHASE_TIMES", phases);
    struct Case {
        const char* what;
        std::function<void()> before;
        int streamed;  // 1: the index is the stream's; 0: a pass's; -1: either
    };
    const Case cases[] = {
        {"a new database", [] {}, 1},
        {"every file changed",
         [this] {
             WriteSource("Src\\main.c", "int main(void) { return twice; }\nint only_here, shar;\n");
             WriteSource("Lib\\one.c", "int shared(int a) { return a; }\n");
             WriteSource("Lib\\two.c", "#define twice 2\nstatic int shared(void) { return 3; }\nint Shared;\n");
             WriteSource("Lib\\three.h", "struct point { int shared; int x; int y; };\nint lib_value;\n");
             ASSERT_TRUE(DeleteFileA(IndexFile().c_str()));
         },
         1},
        // What the cancelled update stored, if anything, the next check keeps.
        {"a cancelled first update",
         [this] {
             ASSERT_TRUE(DeleteFileA(TagFile().c_str()));
             ASSERT_TRUE(DeleteFileA(IndexFile().c_str()));
             int stores = 0;
             cancel_ = [&stores](UpdatePhase phase, int) { return phase == UpdatePhase::Analysis && ++stores > 2; };
             std::vector<SearchResult> hits;
             EXPECT_EQ(Find("shared", hits), SearchEnd::Cancelled);
             cancel_ = nullptr;
         },
         -1},
    };
    for (const Case& c : cases) {
        c.before();
        DeleteFileA(phases.c_str());
        const std::vector<std::string> rows = Rows();
        const std::string times = ReadBytes(phases);
        const bool streamed = times.substr(0, times.find('\n')).find(" index_merge ") != std::string::npos;
        if (c.streamed >= 0) {
            EXPECT_EQ(streamed, c.streamed == 1) << c.what;
        }
        EXPECT_EQ(rows, WalkedRows()) << c.what;
        const std::string gathered = ReadBytes(IndexFile());
        ASSERT_TRUE(DeleteFileA(IndexFile().c_str())) << c.what;
        EXPECT_EQ(Rows(), rows) << c.what;
        EXPECT_EQ(ReadBytes(IndexFile()), gathered) << c.what << ": the pass wrote other bytes";
    }
}

// On its own thread and however its runs are cut, the stream writes what the pass
// writes from the same blocks; blocks stored out of the order they lie in are refused.
TEST_F(NameIndexTest, TheStreamWritesThePassBytesWhateverItsRuns) {
    for (int i = 0; i < 20; ++i) {
        WriteSource("Lib\\n" + std::to_string(i) + ".c",
                    "int shared_" + std::to_string(i % 3) + ";\nint n" + std::to_string(i) + "(void) { return 0; }\n");
    }
    Rows();
    UCBlockFile tagFile(kTagDataHeader);
    ASSERT_TRUE(tagFile.Open(TagFile()));
    std::vector<int32_t> blocks;
    std::vector<std::pair<uint32_t, uint32_t>> stored;
    for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1)) {
        blocks.push_back(block);
        stored.emplace_back(tagFile.BlockOffset(block), tagFile.UsedLength(block));
    }
    ASSERT_GT(blocks.size(), 20u);

    SegmentBuild pass;
    pass.blocks = &blocks;
    pass.scratchPath = dir_ / "pass.scratch";
    SegmentInfo passInfo;
    {
        ::IndexFile out;
        ASSERT_TRUE(out.OpenAlways(dir_ / "pass.idx"));
        ASSERT_TRUE(BuildSegment(tagFile, pass, out, kIndexHeaderSize, passInfo));
    }
    SegmentBuild everyBlockARun;
    everyBlockARun.scratchPath = dir_ / "stream.scratch";
    everyBlockARun.runBytes = 1;
    auto feed = [&](SegmentStream& stream, bool reversed) {
        std::string payload;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const int32_t block = blocks[reversed ? blocks.size() - 1 - i : i];
            ASSERT_TRUE(tagFile.ReadBlock(block, 0, payload, tagFile.UsedLength(block)));
            stream.Stored(tagFile.BlockOffset(block), payload);
        }
    };
    SegmentInfo streamInfo;
    {
        SegmentStream stream(everyBlockARun);
        feed(stream, false);
        EXPECT_TRUE(stream.Covers(stored));
        ::IndexFile out;
        ASSERT_TRUE(out.OpenAlways(dir_ / "stream.idx"));
        ASSERT_TRUE(stream.Write(out, kIndexHeaderSize, streamInfo));
    }
    EXPECT_EQ(ReadBytes(dir_ / "stream.idx"), ReadBytes(dir_ / "pass.idx"));
    EXPECT_EQ(WriteCatalog({streamInfo}), WriteCatalog({passInfo}));

    SegmentStream reversed(everyBlockARun);
    feed(reversed, true);
    EXPECT_FALSE(reversed.Covers(stored));
    ::IndexFile out;
    ASSERT_TRUE(out.OpenAlways(dir_ / "reversed.idx"));
    SegmentInfo info;
    EXPECT_FALSE(reversed.Write(out, kIndexHeaderSize, info));
}
