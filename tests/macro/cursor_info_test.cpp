// CursorInfo through the real quivern.dll: argument checks, the input message box,
// and the jump history kept in the data directory between calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "quivern_dll.h"
#include "support/test_support.h"
#include "support/window_driver.h"
#include "win/handle.h"

using namespace testing_support;
using namespace window_driver;

namespace {

// The calling convention is part of the type because Export cannot check it; a mismatch would
// upset the stack in a 32-bit build.
typedef const char*(__cdecl* CursorInfoFunction)(const char*);

// Puts a TAB between fields and none at the end. Empty fields are kept: {"a", "", "b"} becomes a,
// two TABs, b.
std::string Join(const std::vector<std::string>& fields) {
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? "\t" : "") + fields[i];
    return text;
}

// Calls the DLL the way an editor macro does, with settings, data and sources in a temporary
// directory of its own for each test. The history lives in a file there, so the calls of one test
// build on each other while tests do not.
class CursorInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test calls through a
        // null pointer.
        ASSERT_TRUE(dll_.IsLoaded());
        cursorInfo_ = dll_.Export<CursorInfoFunction>("CursorInfo");
        ASSERT_NE(cursorInfo_, nullptr);
        MakeDirs(dir_ / "macros");
        MakeDirs(dir_ / "data");
        MakeDirs(dir_ / "cfg");
        MakeDirs(dir_ / "Src");
        // This file in the settings directory sends the history to data and the project files to
        // cfg, where the tests look for them.
        WriteBytes(dir_ / "macros\\quivern.ini",
                   "TEMP_DIR = \"" + dir_ / "data" + "\"\r\nCONFIG_DIR = \"" + dir_ / "cfg" + "\"\r\n");
        // The files must exist, because the history drops entries whose file is gone.
        for (const char* name : {"A.c", "B.c", "C.c", "D.c"}) WriteBytes(dir_ / "Src\\" + name, "");
    }

    std::string Settings() const { return dir_ / "macros"; }
    std::string Source(const std::string& name) const { return dir_ / ("Src\\" + name); }
    // The DLL answers in lower case unless the caller passes a spelling of its own.
    std::string Canonical(const std::string& name) const { return Lower(Source(name)); }
    std::string HistoryFile() const { return dir_ / "data\\csr_file"; }

    // One call as an editor macro makes it: operation, file, line, column, extra names.
    std::string Call(const std::string& operation, const std::string& file, int line, int column,
                     const std::vector<std::string>& extra = {}) {
        // The order is fixed by the request format; extra names may follow only after these five
        // fields.
        std::vector<std::string> fields = {Settings(), operation, file, std::to_string(line),
                                           std::to_string(column)};
        fields.insert(fields.end(), extra.begin(), extra.end());
        // The joined request lives until the end of this statement, and the answer is copied into
        // the returned string before that.
        return cursorInfo_(Join(fields).c_str());
    }
    std::string Push(const std::string& name, int line) { return Call("1", Source(name), line, 1); }
    std::string Record(const std::string& name, int line) { return Call("0", Source(name), line, 1); }
    // File, line and column merely fill the five required fields: the position returned comes from
    // the history. The file still matters for choosing a project's history.
    std::string Back() { return Call("2", Source("A.c"), 1, 1); }
    std::string Forward() { return Call("3", Source("A.c"), 1, 1); }
    std::string At(const std::string& name, int line, int column = 1) {
        return "0\t" + Canonical(name) + "\t" + std::to_string(line) + "\t" + std::to_string(column);
    }

    TempDir dir_;
    QuivernDll dll_;
    CursorInfoFunction cursorInfo_ = nullptr;
};

const char kStored[] = "0\t\t0\t0";  // record and push carry no position back

}  // namespace

// Compares addresses, so two separate functions that behave alike would fail.
TEST_F(CursorInfoTest, BothNamesAreOneFunction) {
    EXPECT_EQ(dll_.Export<CursorInfoFunction>("_CursorInfo"), cursorInfo_);
}

TEST_F(CursorInfoTest, UnreadableRequestGivesThree) {
    EXPECT_STREQ(cursorInfo_(nullptr), "3");
    // A pointer that is not null but faults on the first read: the DLL has to catch the access
    // violation, or the test process would end here.
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(cursorInfo_(static_cast<const char*>(page)), "3");
    VirtualFree(page, 0, MEM_RELEASE);
}

TEST_F(CursorInfoTest, TooFewFieldsShowTheInputMessage) {
    const std::string requests[] = {
        "",
        Settings() + "\t1\t" + Source("A.c") + "\t10",       // four fields
        Settings() + "\t1\t" + Source("A.c") + "\t10\t",     // an empty last field does not count
    };
    for (const std::string& request : requests) {
        SeenMessageBox seen;
        // The message box blocks the calling thread, so a second thread has to be waiting to
        // answer it before the call is made.
        std::thread user([&seen] { seen = AnswerMessageBox(WaitForDialogTitled("CursorInfo")); });
        const std::string result = cursorInfo_(request.c_str());
        // seen is written by the other thread, so it may be read only after the join.
        user.join();
        EXPECT_TRUE(seen.found) << request;
        EXPECT_EQ(seen.texts, std::vector<std::string>{"input parameter"}) << request;
        EXPECT_EQ(result, "2") << request;
    }
    EXPECT_FALSE(Exists(HistoryFile()));  // nothing is read or written
}

// An empty field in the middle counts, unlike an empty last one, and its line number is stored as
// 0.
TEST_F(CursorInfoTest, EmptyLineFieldStillMakesFiveFields) {
    const std::string request = Settings() + "\t1\t" + Source("A.c") + "\t\t4";
    EXPECT_STREQ(cursorInfo_(request.c_str()), kStored);
    EXPECT_EQ(Back(), At("A.c", 0, 4));
}

// One call and its answer. For back and forward, file and line describe the expected position and
// are not sent; file may be null when expected holds the whole answer.
struct Step {
    char operation;   // 'p' push, 'r' record, 'b' back, 'f' forward
    const char* file;
    int line;
    const char* expected;  // "" for "the position of file/line"
};

// The index names the entry to be overwritten next. Push stores there and moves one past it;
// record stores there and stays. Back steps down and returns that entry, forward steps up and
// returns that one, and "1" means there is none. After pushing A, B and C the index is 3: back
// gives C at 2, then B at 1. A record of D now leaves A, D with index 1, so forward finds nothing
// at 2.
TEST_F(CursorInfoTest, HistoryScenarios) {
    struct Scenario { const char* name; std::vector<Step> steps; };
    const Scenario scenarios[] = {
        {"push then back twice", {{'p', "A.c", 10, kStored}, {'b', "A.c", 10, ""}, {'b', nullptr, 0, "1"}}},
        {"record overwrites at current and cuts the rest",
         {{'p', "A.c", 1, kStored}, {'p', "B.c", 2, kStored}, {'p', "C.c", 3, kStored},
          {'b', "C.c", 3, ""}, {'b', "B.c", 2, ""},                    // current 1
          {'r', "D.c", 4, kStored},                                    // A, D; current 1
          {'f', nullptr, 0, "1"}, {'b', "A.c", 1, ""}, {'f', "D.c", 4, ""}}},
        {"push in the middle moves past the stored entry",
         {{'p', "A.c", 1, kStored}, {'p', "B.c", 2, kStored}, {'p', "C.c", 3, kStored},
          {'b', "C.c", 3, ""}, {'b', "B.c", 2, ""},
          {'p', "D.c", 4, kStored},                                    // A, D; current 2
          {'f', nullptr, 0, "1"}, {'b', "D.c", 4, ""}, {'b', "A.c", 1, ""}, {'b', nullptr, 0, "1"}}},
        {"forward from the start",
         {{'p', "A.c", 1, kStored}, {'p', "B.c", 2, kStored}, {'b', "B.c", 2, ""}, {'b', "A.c", 1, ""},
          {'f', "B.c", 2, ""}, {'f', nullptr, 0, "1"}}},
        {"missing file stores nothing", {{'p', "missing.c", 5, kStored}, {'b', nullptr, 0, "1"}}},
    };
    for (const Scenario& scenario : scenarios) {
        // SetUp runs once for the whole table, so each scenario has to begin without the history
        // of the one before.
        DeleteFileA(HistoryFile().c_str());
        for (const Step& step : scenario.steps) {
            std::string result;
            switch (step.operation) {
                case 'p': result = Push(step.file, step.line); break;
                case 'r': result = Record(step.file, step.line); break;
                case 'b': result = Back(); break;
                default: result = Forward(); break;
            }
            // At is evaluated only for an empty expected text, so a null file never reaches a
            // std::string.
            const std::string expected = *step.expected ? step.expected : At(step.file, step.line);
            // A fatal check, since every later step depends on the state this one leaves.
            ASSERT_EQ(result, expected) << scenario.name << ", step " << step.operation;
        }
    }
}

TEST_F(CursorInfoTest, HistoryFileBytes) {
    Push("A.c", 10);
    Call("1", Source("B.c"), 200, 5);
    // Two pushes leave the index at 2 and back lowers it to 1, the second number in the file; the
    // first is the count.
    Back();
    EXPECT_EQ(ReadBytes(HistoryFile()), "#Cursor History Data\r\n2\r\n1\r\n" + Canonical("A.c") + "\t10\t1\r\n" +
                                            Canonical("B.c") + "\t200\t5\r\n");
}

TEST_F(CursorInfoTest, BackAfterEntriesVanished) {
    Push("A.c", 1);
    Push("B.c", 2);
    Push("C.c", 3);  // current 3
    DeleteFileA(Source("B.c").c_str());
    DeleteFileA(Source("C.c").c_str());
    EXPECT_EQ(Back(), At("A.c", 1));  // the index is clamped to the one surviving entry first
    // The last back left the index at 0. With A gone too the history is empty, which gives the
    // same answer as standing at its start.
    DeleteFileA(Source("A.c").c_str());
    EXPECT_EQ(Back(), "1");
}

TEST_F(CursorInfoTest, OperationNumbers) {
    Push("A.c", 1);
    EXPECT_EQ(Call("7", Source("A.c"), 1, 1), "3");
    // The record lands at index 1, behind A, and does not advance. Back therefore returns A rather
    // than B, and forward then reaches B.
    EXPECT_EQ(Call("abc", Source("B.c"), 2, 1), kStored);  // no digits: record
    EXPECT_EQ(Back(), At("A.c", 1));
    EXPECT_EQ(Forward(), At("B.c", 2));
    // An unknown operation still rewrites the file, dropping vanished entries.
    DeleteFileA(Source("B.c").c_str());
    EXPECT_EQ(Call("5", Source("A.c"), 1, 1), "3");
    // B stood at index 1 itself, not before it, so its removal leaves the index at 1, now just
    // past the one remaining entry.
    EXPECT_EQ(ReadBytes(HistoryFile()), "#Cursor History Data\r\n1\r\n1\r\n" + Canonical("A.c") + "\t1\t1\r\n");
}

TEST_F(CursorInfoTest, AHistoryThatCannotBeSavedAnswersTwoAndStaysAsItWas) {
    Push("A.c", 1);
    Push("B.c", 2);
    Push("C.c", 3);
    Back();
    Back();  // at B: back and forward both have somewhere to go
    // Holds A, B, C and index 1. Comparing all bytes later shows that neither the entries nor the
    // index changed.
    const std::string before = ReadBytes(HistoryFile());

    struct Case { const char* operation; const char* expected; };
    const Case cases[] = {
        {"1", "2"},  // push
        {"0", "2"},  // record
        {"2", "2"},  // back: the index would not move, so the position is not handed out
        {"3", "2"},  // forward
        {"7", "3"},  // an unusable call stays one
    };
    {
        // Another program keeps the history open and shares no delete access for longer
        // than a replace waits.
        win::FileHandle held(CreateFileA(HistoryFile().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held.IsValid());
        // Share mode FILE_SHARE_READ lets the DLL and ReadBytes read the history while it cannot
        // be replaced, so each call fails at the save, not at the load.
        for (const Case& c : cases) {
            EXPECT_EQ(Call(c.operation, Source("D.c"), 4, 1), c.expected) << c.operation;
            EXPECT_EQ(ReadBytes(HistoryFile()), before) << c.operation;
        }
    }
    // The handle was closed with the block above. Walking from index 1 to both ends shows that the
    // refused calls left no trace in the DLL's state either.
    EXPECT_EQ(Back(), At("A.c", 1));
    EXPECT_EQ(Forward(), At("B.c", 2));
    EXPECT_EQ(Forward(), At("C.c", 3));
    EXPECT_EQ(Forward(), "1");
}

TEST_F(CursorInfoTest, ResultTakesTheCallersSpelling) {
    Push("A.c", 7);
    // Differs from the stored path in case alone. The extra names are matched without regard to
    // case, and the answer repeats the matching one letter for letter; Src\B.c, listed first, is
    // passed over.
    const std::string spelled = dir_ / "SRC\\a.C";
    EXPECT_EQ(Call("2", Source("B.c"), 1, 1, {dir_ / "Src\\B.c", spelled}), "0\t" + spelled + "\t7\t1");
}

TEST_F(CursorInfoTest, ProjectHistoryHasTheProjectsName) {
    // The base directory covers Src, so a request for A.c belongs to this project and its history
    // is named after Proj.cfg instead of going to csr_file.
    WriteBytes(dir_ / "cfg\\Proj.cfg",
               "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Src" + "\r\n\r\n[Directory]\r\n.\r\n");
    Push("A.c", 3);
    EXPECT_TRUE(Exists(dir_ / "data\\Proj.csr"));
    EXPECT_FALSE(Exists(HistoryFile()));
    // Back also sends Src\A.c and so is led to the same project history.
    EXPECT_EQ(Back(), At("A.c", 3));
}
