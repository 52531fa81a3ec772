// The state a process keeps between calls (KEEP_STATE = 1), through the real quivern.dll
// in one process: after each change to the tree, the next call answers as a fresh
// process does, which the host program is.
#include <windows.h>
#define PSAPI_VERSION 2
#include <psapi.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialog_export_fixture.h"
#include "quivern_dll.h"
#include "support/quivern_dialogs.h"
#include "support/test_support.h"
#include "support/window_driver.h"

using namespace quivern_dialogs;
using namespace testing_support;
using namespace window_driver;

namespace {

// A change reaches the library's watch a moment after it is made (under Wine through
// its server); a user's next key comes later still.
const DWORD kSettleMs = 100;

typedef void(__cdecl* DetachFunction)(int);

// What a search answers: its result text and the rows of its list as Copy puts them.
struct Answer {
    std::string result;
    std::string rows;
    bool operator==(const Answer& other) const { return result == other.result && rows == other.rows; }
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << answer.result << "\n" << answer.rows;
}

size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return counters.PrivateUsage;
}

class KeptStateTest : public DialogExportFixture {
protected:
    void SetUp() override {
        DialogExportFixture::SetUp();
        for (const char* sub : {"Tree\\Gone", "Elsewhere\\Moved"}) MakeDirs(dir_ / sub);
        WriteBytes(dir_ / "cfg\\proj.cfg", "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Tree" +
                                               "\r\nFILE_PATTERNS = *.c;*.h;\r\n\r\n[Directory]\r\n.\r\nSrc\r\nLib\r\n"
                                               "Gone\r\nNew\\Sub\r\nMoved\r\n");
        KeepState("");
        WriteBytes(Tree("Src\\main.c"), "static int shared;\nint main(void) { return 0; }\n");
        WriteBytes(Tree("Lib\\keep.c"), "static int shared;\n");
        WriteBytes(Tree("Lib\\keep2.h"), "static int shared;\n");
        WriteBytes(Tree("Gone\\g.c"), "static int shared;\n");
        WriteBytes(dir_ / "Elsewhere\\Moved\\m.c", "static int shared;\n");
    }
    void KeepState(const std::string& extra) { WriteSettings("KEEP_STATE = 1\r\n" + extra); }
    std::string At(const std::string& relative) const { return dir_ / relative; }
    std::string Request(const std::string& label = "shared") const {
        return Settings() + "\t" + Tree("Src\\main.c") + "\t" + label;
    }

    // LabelSearch in this process, the list's rows copied and the list cancelled.
    Answer InProcess() {
        Answer answer;
        const auto search = Export("LabelSearch");
        answer.result = Call(search, Request(), [&] {
            HWND dialog = nullptr;
            while (!callDone_ && (dialog = FindDialog({kListId, kCopyId})) == nullptr) Sleep(5);
            if (dialog == nullptr) return;
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kCopyId, BN_CLICKED), 0);
            answer.rows = ClipboardText();
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        return answer;
    }

    // The same search in a fresh process: the host program.
    Answer Fresh() const {
        const std::string rowsFile = dir_ / "rows.txt";
        DeleteFileA(rowsFile.c_str());
        const RunResult run = RunProgram("\"" + BuiltFile("tools\\quivern-host.exe") + "\" --dll \"" +
                                         BuiltFile("quivern.dll") + "\" --answer-dialog \"" + rowsFile +
                                         "\" label \"" + Settings() + "\" \"" + Tree("Src\\main.c") + "\" shared");
        EXPECT_TRUE(run.started);
        Answer answer;
        answer.result = run.out.substr(0, run.out.find_first_of("\r\n"));
        if (Exists(rowsFile)) answer.rows = ReadBytes(rowsFile);
        return answer;
    }
};

// Each change, between two calls of one process: the answer is a fresh process's.
TEST_F(KeptStateTest, AfterEachChangeTheNextCallAnswersAsAFreshProcess) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"nothing changed yet", [] {}},
        {"nothing changed again", [] {}},
        {"text changed, the same size and a time of the same length",
         [&] { WriteBytes(Tree("Lib\\keep.c"), "static int sharex;\n"); }},
        {"file added", [&] { WriteBytes(Tree("Lib\\new.c"), "static int shared;\n"); }},
        {"file deleted", [&] { ASSERT_TRUE(DeleteFileA(Tree("Lib\\new.c").c_str())); }},
        {"file renamed", [&] { ASSERT_TRUE(MoveFileA(Tree("Lib\\keep2.h").c_str(), Tree("Lib\\kept.h").c_str())); }},
        {"mkdir -p with a source in the new directory",
         [&] {
             MakeDirs(Tree("New\\Sub"));
             WriteBytes(Tree("New\\Sub\\s.c"), "static int shared;\n");
         }},
        {"directory renamed away", [&] { ASSERT_TRUE(MoveFileA(Tree("Gone").c_str(), Tree("Went").c_str())); }},
        {"directory renamed back", [&] { ASSERT_TRUE(MoveFileA(Tree("Went").c_str(), Tree("Gone").c_str())); }},
        {"directory moved in from outside",
         [&] { ASSERT_TRUE(MoveFileA(At("Elsewhere\\Moved").c_str(), Tree("Moved").c_str())); }},
        {"a file in the directory moved in", [&] { WriteBytes(Tree("Moved\\m2.c"), "static int shared;\n"); }},
        {"root renamed away", [&] { ASSERT_TRUE(MoveFileA(At("Tree").c_str(), At("Away").c_str())); }},
        {"root renamed back", [&] { ASSERT_TRUE(MoveFileA(At("Away").c_str(), At("Tree").c_str())); }},
        {"a file deep in the root renamed back", [&] { WriteBytes(Tree("New\\Sub\\t.c"), "static int shared;\n"); }},
        {"the data files deleted", [&] { DeleteFileA((dir_ / "data\\proj.tag").c_str()); }},
        {"nothing changed after they were made anew", [] {}},
        {"a change made by another process",
         [&] {
             ASSERT_TRUE(
                 RunProgram("cmd.exe /c echo static int shared; > \"" + Tree("Src\\other.c") + "\"").started);
         }},
    };
    for (const Case& c : cases) {
        c.change();
        Sleep(kSettleMs);
        const Answer kept = InProcess();
        EXPECT_EQ(kept, Fresh()) << c.what;
    }
}

// The database as an earlier call left it, put back while nothing was listed anew: the
// table the process kept is not the file's, and the check finds the file changed since.
TEST_F(KeptStateTest, ADatabasePutBackFromAnOlderCopyIsCheckedAgain) {
    const std::string database = dir_ / "data\\proj.tag";
    InProcess();
    InProcess();
    ASSERT_TRUE(CopyFileA(database.c_str(), (database + ".old").c_str(), FALSE));
    WriteBytes(Tree("Lib\\keep.c"), "static int sharex;\n");
    Sleep(kSettleMs);
    InProcess();
    InProcess();
    ASSERT_TRUE(CopyFileA((database + ".old").c_str(), database.c_str(), FALSE));
    const Answer kept = InProcess();
    EXPECT_EQ(kept, Fresh());
    EXPECT_EQ(kept.rows.find("keep.c "), std::string::npos) << kept.rows;
}

TEST_F(KeptStateTest, MoreChangesThanTheWatchHoldsAreAllSeen) {
    KeepState("WATCH_BUFFER = 1024\r\n");
    InProcess();
    for (int i = 0; i < 300; ++i) {
        WriteBytes(Tree("Lib\\a_source_file_with_a_long_name_" + std::to_string(i) + ".c"),
                   i % 100 == 0 ? "static int shared;\n" : "int other;\n");
    }
    Sleep(kSettleMs);
    const Answer kept = InProcess();
    EXPECT_EQ(kept, Fresh());
    EXPECT_NE(kept.rows.find("a_source_file_with_a_long_name_200.c"), std::string::npos) << kept.rows;
}

TEST_F(KeptStateTest, WithoutTheWatchChangesAreSeenAsWell) {
    KeepState("WATCH_CHANGES = 0\r\n");
    InProcess();
    WriteBytes(Tree("Gone\\g2.c"), "static int shared;\n");
    const Answer kept = InProcess();
    EXPECT_EQ(kept, Fresh());
    EXPECT_NE(kept.rows.find("g2.c"), std::string::npos) << kept.rows;
}

// The editor frees the library through its detach hook, or with FreeLibrary alone; a
// library loaded again starts afresh.
TEST_F(KeptStateTest, ALibraryLetGoAndLoadedAgainStartsAfresh) {
    InProcess();
    const auto detach = dll_.Export<DetachFunction>("DllDetachFunc_After_Hm866");
    ASSERT_NE(detach, nullptr);
    detach(1);
    WriteBytes(Tree("Src\\after_detach.c"), "static int shared;\n");
    EXPECT_EQ(InProcess(), Fresh()) << "after the detach hook";

    InProcess();
    dll_.Reload();
    ASSERT_TRUE(dll_.IsLoaded());
    WriteBytes(Tree("Lib\\after_reload.c"), "static int shared;\n");
    Sleep(kSettleMs);
    const Answer reloaded = InProcess();
    EXPECT_EQ(reloaded, Fresh()) << "loaded again";
    EXPECT_NE(reloaded.rows.find("after_reload.c"), std::string::npos) << reloaded.rows;
}

TEST_F(KeptStateTest, ManyCallsKeepHandlesAndMemoryFlat) {
    const auto search = Export("LabelSearch");
    const std::string request = Request("main");
    const std::string expected = "0\t" + Tree("Src\\main.c") + "\t2\t1";
    window_driver::OwnerWindow owner;
    const auto calls = [&](int count) {
        for (int i = 0; i < count; ++i) ASSERT_EQ(search(owner.get(), request.c_str()), expected) << i;
    };
    calls(200);
    const DWORD handles = OpenHandleCount();
    const size_t memory = PrivateBytes();
    calls(1800);
    EXPECT_LE(OpenHandleCount(), handles + 5);
    EXPECT_LE(PrivateBytes(), memory + 2 * 1024 * 1024);
}

}  // namespace
