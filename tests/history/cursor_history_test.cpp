// The cursor history file read and written directly: the positions and the current
// index that a .csr text gives, and the text that a history gives back.
#include "history/cursor_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

const std::string kHeader = "#Cursor History Data\n";

// "file|line|column" of every position, so that a failure shows them all.
std::vector<std::string> Described(const CursorHistory& history) {
    std::vector<std::string> described;
    for (const CursorPos& position : history.positions) {
        described.push_back(position.file + "|" + std::to_string(position.line) + "|" +
                            std::to_string(position.column));
    }
    return described;
}

}  // namespace

TEST(LoadCursorHistory, EntriesOfExistingFilesAndTheIndexWithinThem) {
    TempDir dir;
    const std::string a = dir / "a.c";
    const std::string b = dir / "B.c";
    const std::string hyou = dir / (kHyou + ".c");
    for (const std::string& file : {a, b, hyou}) WriteBytes(file, "");
    const std::string gone = dir / "gone.c";
    const std::string entryA = a + "\t10\t1\n";
    const std::string entryB = b + "\t200\t5\n";
    const std::string entryGone = gone + "\t3\t1\n";

    struct Case { std::string text; std::vector<std::string> positions; uint32_t current; };
    const Case cases[] = {
        {kHeader + "2\n1\n" + entryA + entryB, {a + "|10|1", b + "|200|5"}, 1},
        {kHeader + "2\n2\n" + entryA + entryB, {a + "|10|1", b + "|200|5"}, 2},  // past the newest entry
        {kHeader + "9\n0\n" + entryA, {a + "|10|1"}, 0},                          // the count is not read
        {kHeader + "1\n5\n" + entryA, {a + "|10|1"}, 1},                          // clamped to the entries
        {kHeader + "3\n3\n" + entryGone + entryA + entryB, {a + "|10|1", b + "|200|5"}, 2},  // vanished
        {kHeader + "3\n1\n" + entryGone + entryA + entryB, {a + "|10|1", b + "|200|5"}, 0},  // still on A
        {kHeader + "4\n3\n" + entryGone + entryA + entryGone + entryB, {a + "|10|1", b + "|200|5"}, 1},  // on B
        {kHeader + "3\n1\n" + entryA + entryGone + entryB, {a + "|10|1", b + "|200|5"}, 1},  // not before it
        {kHeader + "3\n1\n" + entryA + entryB + entryGone, {a + "|10|1", b + "|200|5"}, 1},
        {kHeader + "1\n-1\n" + entryA, {a + "|10|1"}, 1},                         // wraps, then clamped
        {kHeader + "1\nnone\n" + entryA, {a + "|10|1"}, 0},
        {kHeader + "1\n1\n" + a + "\t7x\t 3\textra\n", {a + "|7|3"}, 1},         // numbers read as atol
        {kHeader + "1\n1\n" + a + "\t\t\n", {}, 0},         // a trailing TAB makes no column
        {kHeader + "1\n1\n" + a + "\t\t\t\n", {a + "|0|0"}, 1},
        {kHeader + "1\n1\n" + a + "\t10\n", {}, 0},
        {kHeader + "3\n3\n" + a + "\n\n" + kHeader + entryB, {b + "|200|5"}, 0},  // lines of one field: still on B
        {kHeader + "1\n1\n" + dir / "A.C" + "\t1\t1\n", {dir / "A.C" + "|1|1"}, 1},  // the name as written
        {kHeader + "1\n1\n" + hyou + "\t4\t2\n", {hyou + "|4|2"}, 1},
        {"junk\n" + kHeader + "1\n1\n" + entryA, {a + "|10|1"}, 1},               // the header may come late
        {"#Cursor History Data \n1\n1\n" + entryA, {}, 0},                        // only the exact header
        {kHeader + "1\n1\n" + a + "\t10\t1", {a + "|10|1"}, 1},                   // no final line end
        {kHeader + "5\n3\n", {}, 0},
        {kHeader, {}, 0},
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        CursorHistory history;
        history.positions.push_back(CursorPos{a, 99, 99});  // a stale entry is never kept
        history.current = 7;
        LoadCursorHistory(history, c.text);
        EXPECT_EQ(Described(history), c.positions) << c.text;
        EXPECT_EQ(history.current, c.current) << c.text;
    }
}

TEST(SaveCursorHistory, HeaderCountIndexAndOneLinePerEntry) {
    CursorHistory history;
    EXPECT_EQ(SaveCursorHistory(history), kHeader + "0\n0\n");
    history.positions = {{"c:\\src\\a.c", 10, 1}, {"c:\\" + kHyou + "\\b.c", 4294967295u, 0}};
    history.current = 2;
    EXPECT_EQ(SaveCursorHistory(history),
              kHeader + "2\n2\nc:\\src\\a.c\t10\t1\nc:\\" + kHyou + "\\b.c\t4294967295\t0\n");
}

TEST(SaveCursorHistory, TheTextLoadsBackAsTheSameHistory) {
    TempDir dir;
    WriteBytes(dir / "a.c", "");
    WriteBytes(dir / "b.c", "");
    CursorHistory history;
    history.positions = {{dir / "a.c", 10, 1}, {dir / "b.c", 200, 5}, {dir / "a.c", 3, 80}};
    history.current = 1;
    CursorHistory loaded;
    LoadCursorHistory(loaded, SaveCursorHistory(history));
    EXPECT_EQ(Described(loaded), Described(history));
    EXPECT_EQ(loaded.current, 1u);
}
