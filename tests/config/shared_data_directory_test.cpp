// Two settings files with configuration directories of their own and one data
// directory, as a team's macros and a user's own may have them, called through the real
// quivern.dll in turn: each keeps its tags (no ctags run after the first) and its jump
// history, whichever was called last.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// Builds two projects, pA and pB, that differ in settings directory, configuration directory and
// source tree, then drives each through a host program loading the built library. SetUp prepares
// ctags, trees and project files; WriteSettings is called per case because only the data line
// changes. Every call is a new process, so tags and history survive from one call to the next only
// through files on disk.
class SharedDataDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const CtagsKind kind = WindowsCtagsProgram().empty() ? CtagsKind::Bridge : CtagsKind::Windows;
        ctags_ = std::make_unique<ScopedCtags>(kind);
        ASSERT_TRUE(ctags_->available());
        for (const char* side : {"A", "B"}) {
            const std::string tree = dir_ / (std::string("Tree") + side);
            MakeDirs(tree);
            MakeDirs(dir_ / (std::string("cfg") + side));
            // The single entry "." stands for the base directory itself, so TreeA\A.c belongs to
            // pA and TreeB\B.c to pB.
            WriteBytes(dir_ / (std::string("cfg") + side + "\\p" + side + ".cfg"),
                       "[Settings]\r\nBASE_DIRECTORY = " + tree +
                           "\r\nFILE_PATTERNS = *.c;\r\n\r\n[Directory]\r\n.\r\n");
            WriteBytes(tree + "\\" + side + ".c",
                       std::string("int label_") + side + "(void)\r\n{\r\n    return 0;\r\n}\r\n");
        }
    }

    // Settings directories A and B, each with its own CONFIG_DIR and the data line.
    void WriteSettings(const std::string& dataLine) {
        for (const char* side : {"A", "B"}) {
            MakeDirs(Settings(side));
            // The slash binds tighter than the plus, so the path is joined to the temporary
            // directory before the quotes are added around it.
            WriteBytes(Settings(side) + "\\quivern.ini",
                       "CONFIG_DIR = \"" + dir_ / (std::string("cfg") + side) + "\"\r\n" + dataLine);
        }
    }

    std::string Settings(const std::string& side) const { return dir_ / ("set" + side); }
    std::string Source(const std::string& side) const { return dir_ / ("Tree" + side + "\\" + side + ".c"); }

    std::string Host(const std::string& arguments) {
        const RunResult run = RunProgram("\"" + BuiltFile("tools\\quivern-host.exe") + "\" --dll \"" +
                                         BuiltFile("quivern.dll") + "\" " + arguments);
        EXPECT_TRUE(run.started) << arguments;
        return run.out;
    }
    std::string Label(const std::string& side) {
        return Host("label \"" + Settings(side) + "\" \"" + Source(side) + "\" label_" + side);
    }
    std::string Cursor(const std::string& side, int operation, int line) {
        return Host("cursor \"" + Settings(side) + "\" " + std::to_string(operation) + " \"" + Source(side) + "\" " +
                    std::to_string(line) + " 3");
    }
    // The log gets one line per ctags run, however many files that run reads, so counting newlines
    // counts runs.
    size_t CtagsRuns() const {
        const std::string log = ReadBytes(dir_ / "ctags.log");
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    }

    TempDir dir_;
    std::unique_ptr<ScopedCtags> ctags_;
    // Its initializer uses dir_, so dir_ must stay declared above it.
    ScopedEnvironment ctagsLog_{"QUIVERN_CTAGS_LOG", dir_ / "ctags.log"};
};

}  // namespace

TEST_F(SharedDataDirectoryTest, AlternatingCallsKeepEachOthersTagsAndHistory) {
    TempDir tmp;
    // The second case gives no TEMP_DIR, so these variables decide its data directory and keep it
    // apart from the machine's real one.
    ScopedEnvironment tmpVariable("TMP", tmp.path());
    ScopedEnvironment tempVariable("TEMP", tmp.path());
    struct Case { const char* what; std::string dataLine; std::string dataDir; };
    const Case cases[] = {
        {"one TEMP_DIR", "TEMP_DIR = \"" + dir_ / "data" + "\"\r\n", dir_ / "data\\"},
        {"the system's temporary directory", "", tmp.path()},
    };
    MakeDirs(dir_ / "data");
    for (const Case& c : cases) {
        WriteSettings(c.dataLine);
        // The log keeps growing across both cases, so each case compares against its own starting
        // count.
        const size_t runsBefore = CtagsRuns();
        for (const std::string side : {"A", "B"}) {
            EXPECT_EQ(Label(side), "0\t" + Source(side) + "\t1\t1\r\n") << c.what << side;
            // The lines differ, 20 for A and 30 for B, so a history shared or overwritten by the
            // other project would show up in the final answers.
            Cursor(side, 1, side == "A" ? 20 : 30);  // push
        }
        const size_t indexed = CtagsRuns();
        EXPECT_GT(indexed, runsBefore) << c.what;
        for (int round = 0; round < 3; ++round) {
            for (const std::string side : {"A", "B"}) {
                EXPECT_EQ(Label(side), "0\t" + Source(side) + "\t1\t1\r\n") << c.what << side << " round " << round;
            }
        }
        // Six more lookups, three for each side, must add no log line: each is answered from tags
        // already stored.
        EXPECT_EQ(CtagsRuns(), indexed) << c.what << ": a project was indexed again";
        for (const char* name : {"pA.tag", "pA.csr", "pA.uni", "pB.tag", "pB.csr", "pB.uni"}) {
            EXPECT_TRUE(Exists(c.dataDir + name)) << c.what << name;
        }
        EXPECT_EQ(Cursor("A", 2, 1), "0\t" + Lower(Source("A")) + "\t20\t3\r\n") << c.what;
        EXPECT_EQ(Cursor("B", 2, 1), "0\t" + Lower(Source("B")) + "\t30\t3\r\n") << c.what;
    }
}
