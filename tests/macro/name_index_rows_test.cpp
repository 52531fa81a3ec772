// The rows of LabelSearch and FileOutline, as the select dialog's Copy gives them, are
// byte for byte the same whatever the name index beside the tag database is: in step,
// missing, damaged, or left from an older database.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// Takes the rows of one label search and one outline as the reference, then replaces the index
// file in several ways and expects the same text again. Each call is a new quivern-host process,
// so nothing carries over in memory and only the files on disk can make a difference.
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
        // Without this, a run that wrote no rows would hand back those of the run before.
        DeleteFileA(rows.c_str());
        const RunResult run = RunProgram("\"" + BuiltFile("tools\\quivern-host.exe") + "\" --dll \"" +
                                         BuiltFile("quivern.dll") + "\" --answer-dialog \"" + rows + "\" " + command +
                                         " \"" + dir_ / "macros" + "\" " + arguments);
        EXPECT_TRUE(run.started);
        // 2 is the result of a list closed without a choice, so this also shows that a dialog came
        // up.
        EXPECT_EQ(run.exitCode, 2u) << run.err;
        return Exists(rows) ? ReadBytes(rows) : std::string();
    }
    std::string LabelRows() { return Rows("label", "\"" + dir_ / "Tree\\Src\\main.c" + "\" triple"); }
    std::string OutlineRows() { return Rows("outline", "\"" + dir_ / "Tree\\Lib\\a.c" + "\""); }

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
