// The rows of LabelSearch, FileOutline and SymbolSearch, as their dialogs give them, are
// byte for byte the same whatever the name index beside the tag database is: in step,
// missing, damaged, or left from an older database; and a damaged index is made whole
// again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "index/index_format.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

class NameIndexRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"macros", "data", "cfg", "Tree\\Src", "Tree\\Lib"}) MakeDirs(dir_ / sub);
        WriteBytes(dir_ / "macros\\quivern.ini",
                   "TEMP_DIR = \"" + dir_ / "data" + "\"\r\nCONFIG_DIR = \"" + dir_ / "cfg" + "\"\r\n");
        WriteBytes(dir_ / "cfg\\proj.cfg", "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Tree" +
                                               "\r\nFILE_PATTERNS = *.c;*.h;\r\n\r\n[Directory]\r\nSrc\r\nLib\r\n");
        WriteBytes(dir_ / "Tree\\Src\\main.c", "int main(void) { return 0; }\nvoid triple(void) {}\n");
        // triple is here twice, as a variable and as a member, so both lists have four rows:
        // main.c, b.h and two from a.c for the label; single_one, triple, point and its member for
        // the outline.
        WriteBytes(dir_ / "Tree\\Lib\\a.c", "int single_one;\nint triple;\nstruct point { int triple; };\n");
        WriteBytes(dir_ / "Tree\\Lib\\b.h", "#define triple 3\n");
    }

    std::string Index() const { return dir_ / "data\\proj.idx"; }

    // The rows a call's list shows, through quivern-host, which closes it without a choice.
    std::string Rows(const std::string& command, const std::string& arguments) {
        const std::string rows = dir_ / "rows.txt";
        DeleteFileA(rows.c_str());
        const RunResult run = RunProgram("\"" + BuiltFile("tools\\quivern-host.exe") + "\" --dll \"" +
                                         BuiltFile("quivern.dll") + "\" --answer-dialog \"" + rows + "\" " + command +
                                         " \"" + dir_ / "macros" + "\" " + arguments);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 2u) << run.err;
        return Exists(rows) ? ReadBytes(rows) : std::string();
    }
    std::string LabelRows() { return Rows("label", "\"" + dir_ / "Tree\\Src\\main.c" + "\" triple"); }
    std::string OutlineRows() { return Rows("outline", "\"" + dir_ / "Tree\\Lib\\a.c" + "\""); }
    // Every tag whose name holds an "i", from the symbol search's list.
    std::string SymbolRows() { return Rows("symbols", "\"" + dir_ / "Tree\\Src\\main.c" + "\" i"); }

    TempDir dir_;
    // Must stay below dir_, which its initialiser uses: members are initialised in the order of
    // declaration.
    ScopedEnvironment ctagsLog_{"QUIVERN_CTAGS_LOG", dir_ / "ctags.log"};
};

}  // namespace

TEST_F(NameIndexRowsTest, TheRowsDoNotDependOnTheIndex) {
    const std::string label = LabelRows();
    const std::string outline = OutlineRows();
    // Guards the comparisons below, which two empty lists would also pass.
    ASSERT_EQ(std::count(label.begin(), label.end(), '\n'), 4) << label;
    ASSERT_EQ(std::count(outline.begin(), outline.end(), '\n'), 4) << outline;
    ASSERT_TRUE(Exists(Index()));
    const std::string good = ReadBytes(Index());
    // The database as it was when `older` was written: a.c changed since, and back again.
    const std::string aSource = ReadBytes(dir_ / "Tree\\Lib\\a.c");
    WriteBytes(dir_ / "Tree\\Lib\\a.c", "int other;\n");
    // Called only to bring the database up to date with the changed a.c. Two hits for triple
    // remain, in main.c and b.h, so the list still opens and Rows gets its exit code 2.
    LabelRows();
    const std::string older = good;
    WriteBytes(dir_ / "Tree\\Lib\\a.c", aSource);
    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"in step", [] {}},
        {"missing", [this] { DeleteFileA(Index().c_str()); }},
        {"damaged",
         [this, &good] {
             std::string bytes = good;
             // Flips two bits in every 97th byte from offset 70 on (70, 167, 264 and so on); the
             // exclusive or with a nonzero value changes each byte it touches.
             for (size_t at = 70; at < bytes.size(); at += 97) bytes[at] = static_cast<char>(bytes[at] ^ 0x21);
             WriteBytes(Index(), bytes);
         }},
        {"cut short", [this, &good] { WriteBytes(Index(), good.substr(0, good.size() / 3)); }},
        {"from an older database", [this, &older] { WriteBytes(Index(), older); }},
    };
    for (const Case& c : cases) {
        c.prepare();
        EXPECT_EQ(LabelRows(), label) << c.what;
        // Prepared again because the label search may have repaired or rewritten the index.
        c.prepare();
        EXPECT_EQ(OutlineRows(), outline) << c.what;
    }
}

namespace {

std::vector<SegmentInfo> SegmentsOf(const std::string& bytes, IndexHeader& header) {
    std::vector<SegmentInfo> segments;
    if (!ParseHeader(bytes, header) || header.catalogOffset + header.catalogLength > bytes.size()) return segments;
    const std::string_view catalog = std::string_view(bytes).substr(header.catalogOffset, header.catalogLength);
    if (Checksum(catalog) != header.catalogChecksum || !ParseCatalog(catalog, bytes.size(), segments)) segments.clear();
    return segments;
}

// What stands wrong in an index file, or "" when every part and every name block holds
// its checksum and the header says it is in step.
std::string Damage(const std::string& bytes) {
    IndexHeader header;
    const std::vector<SegmentInfo> segments = SegmentsOf(bytes, header);
    if (segments.empty()) return "header or catalog";
    if (header.state != IndexState::InStep) return "left pending";
    auto part = [&bytes](const IndexPart& p) { return std::string_view(bytes).substr(p.offset, p.length); };
    for (const SegmentInfo& segment : segments) {
        if (Checksum(part(segment.files)) != segment.files.checksum) return "file table";
        if (Checksum(part(segment.blockTable)) != segment.blockTable.checksum) return "block table";
        if (Checksum(part(segment.paths)) != segment.paths.checksum) return "paths";
        for (uint32_t i = 0; i < segment.BlockCount(); ++i) {
            const BlockEntry entry = BlockEntryAt(part(segment.blockTable), i);
            const std::string_view block = part(segment.blocks).substr(entry.offset, entry.length);
            if (static_cast<uint32_t>(Checksum(block)) != entry.checksum) return "name block " + std::to_string(i);
        }
    }
    return "";
}

}  // namespace

// One bit flipped in a part that is read only when needed (a name block, the block
// table, the paths), of the base or of a delta: each call answers as it does without
// an index, the damaged one and the next, and a search that reads the whole index
// makes it whole again while it holds the database.
TEST_F(NameIndexRowsTest, ADamagedBitIsMadeGoodAndNeverChangesTheRows) {
    LabelRows();
    // A file added later is indexed in a delta after the base.
    WriteBytes(dir_ / "Tree\\Lib\\c.c", "int triple_too;\nint third;\n");
    const std::vector<std::string> expected = {LabelRows(), OutlineRows(), SymbolRows()};
    const std::string good = ReadBytes(Index());
    IndexHeader header;
    const std::vector<SegmentInfo> segments = SegmentsOf(good, header);
    ASSERT_EQ(segments.size(), 2u);
    ASSERT_EQ(Damage(good), "");
    ASSERT_TRUE(DeleteFileA(Index().c_str()));
    const std::vector<std::string> withoutIndex = {LabelRows(), OutlineRows(), SymbolRows()};
    ASSERT_EQ(withoutIndex, expected);
    ASSERT_NE(expected[2].find("third"), std::string::npos) << expected[2];
    const SegmentInfo& base = segments[0];
    const SegmentInfo& delta = segments[1];
    struct Case {
        const char* what;
        uint64_t at;
    };
    const Case cases[] = {
        {"a name block of the base", base.blocks.offset + base.blocks.length / 2},
        {"the block table of the base", base.blockTable.offset + 5},
        {"the paths of the base", base.paths.offset + base.paths.length / 2},
        {"a name block of the delta", delta.blocks.offset + delta.blocks.length / 2},
        {"the block table of the delta", delta.blockTable.offset + 9},
        {"the paths of the delta", delta.paths.offset + 1},
    };
    const std::function<std::string()> calls[] = {[this] { return LabelRows(); }, [this] { return OutlineRows(); },
                                                  [this] { return SymbolRows(); }};
    for (const Case& c : cases) {
        std::string damaged = good;
        damaged[c.at] = static_cast<char>(damaged[c.at] ^ 1);
        ASSERT_NE(Damage(damaged), "") << c.what;
        for (size_t call = 0; call < std::size(calls); ++call) {
            WriteBytes(Index(), damaged);
            EXPECT_EQ(calls[call](), expected[call]) << c.what << ", call " << call << " on the damaged index";
            if (call == 2) {
                EXPECT_EQ(Damage(ReadBytes(Index())), "") << c.what << ": not made whole";
            }
            EXPECT_EQ(calls[call](), expected[call]) << c.what << ", call " << call << " after it";
        }
        EXPECT_EQ(Damage(ReadBytes(Index())), "") << c.what;
    }
}
