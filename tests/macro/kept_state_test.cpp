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

// The symbol search's controls, written out here rather than taken from ui/.
const int kSymbolTextId = 106;
const int kSymbolListId = 107;

// A file written in the last two seconds is taken for one that may change again: a
// configuration read from it is read again by the next call. The tests put the times of
// what they wrote back by an hour, as if it had been written long before.
const unsigned long long kHourAgo = 36000000000ULL;

unsigned long long Now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

typedef void(__cdecl* DetachFunction)(int);

// What a search answers: its result text and the rows of its list as Copy puts them
// (for the symbol search: name, kind, file and line, a line a row), and what the call
// took from the state kept (the names of its phase record, kept_configuration and so on).
struct Answer {
    std::string result;
    std::string rows;
    std::string kept;
    bool operator==(const Answer& other) const { return result == other.result && rows == other.rows; }
    bool Took(const char* what) const { return kept.find(what) != std::string::npos; }
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << answer.result << "\n" << answer.rows;
}

// A change made between two calls, named for the failure message.
struct Case {
    const char* what;
    std::function<void()> change;
};

// The calls compared with a fresh process's.
enum class Kind { Label, Outline, Symbols, Refs };
const char* const kExportOf[] = {"LabelSearch", "FileOutline", "SymbolSearch", "ReferenceSearch"};
const char* const kCommandOf[] = {"label", "outline", "symbols", "refs"};
// What the symbol search's user types.
const char kTyped[] = "shar";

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

    // The call of that kind in this process: the label search from Src\main.c, the outline
    // of Lib\keep.c, the symbol search with kTyped typed into its box.
    Answer InProcess(Kind kind) {
        const std::string phases = dir_ / "phases.txt";
        SetEnvironmentVariableA("QUIVERN_PHASE_TIMES", phases.c_str());
        DeleteFileA(phases.c_str());
        Answer answer;
        answer.result = Call(Export(kExportOf[int(kind)]), RequestOf(kind), [&] {
            if (kind == Kind::Symbols) {
                AnswerSymbols(answer);
                return;
            }
            HWND dialog = nullptr;
            while (!callDone_ && (dialog = FindDialog({kListId, kCopyId})) == nullptr) Sleep(5);
            if (dialog == nullptr) return;
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kCopyId, BN_CLICKED), 0);
            answer.rows = ClipboardText();
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        SetEnvironmentVariableA("QUIVERN_PHASE_TIMES", nullptr);
        if (Exists(phases)) answer.kept = ReadBytes(phases);
        return answer;
    }
    void AnswerSymbols(Answer& answer) {
        HWND dialog = nullptr;
        while (!callDone_ && (dialog = FindDialog({kSymbolTextId, kSymbolListId})) == nullptr) Sleep(5);
        if (dialog == nullptr) return;
        const HWND box = GetDlgItem(dialog, kSymbolTextId);
        for (char c : std::string(kTyped)) SendMessageA(box, WM_CHAR, static_cast<BYTE>(c), 0);
        const int count = static_cast<int>(SendDlgItemMessageA(dialog, kSymbolListId, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            for (int column = 0; column < 4; ++column) {
                answer.rows += (column > 0 ? " " : "") + ListCellText(dialog, kSymbolListId, row, column);
            }
            answer.rows += "\n";
        }
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    std::string RequestOf(Kind kind) const {
        if (kind == Kind::Outline) return Settings() + "\t" + Tree("Lib\\keep.c");
        return Settings() + "\t" + Tree("Src\\main.c") + "\t" + (kind == Kind::Symbols ? "" : "shared");
    }
    // The same call in a fresh process: the host program.
    Answer Fresh(Kind kind) const {
        const std::string rowsFile = dir_ / "rows.txt";
        DeleteFileA(rowsFile.c_str());
        std::string arguments = "--answer-dialog \"" + rowsFile + "\" ";
        if (kind == Kind::Symbols) arguments += std::string("--type ") + kTyped + " ";
        arguments += std::string(kCommandOf[int(kind)]) + " \"" + Settings() + "\" \"";
        arguments += kind == Kind::Outline ? Tree("Lib\\keep.c") + "\"" : Tree("Src\\main.c") + "\"";
        if (kind == Kind::Label || kind == Kind::Refs) arguments += " shared";
        if (kind == Kind::Symbols) arguments += " \"\"";
        const RunResult run = RunProgram("\"" + BuiltFile("tools\\quivern-host.exe") + "\" --dll \"" +
                                         BuiltFile("quivern.dll") + "\" " + arguments);
        EXPECT_TRUE(run.started);
        Answer answer;
        answer.result = run.out.substr(0, run.out.find_first_of("\r\n"));
        if (Exists(rowsFile)) answer.rows = ReadBytes(rowsFile);
        return answer;
    }

    // Puts the time of a file back by an hour (and a second more at each call, so that no
    // two are alike).
    static void SettleFile(const std::string& path) {
        static unsigned long long seconds = 0;
        if (Exists(path)) SetWriteTime(path, Now() - kHourAgo + 10000000ULL * ++seconds);
    }
    // The same for the settings, the configurations and the text data files.
    void Settle() {
        for (const char* file : {"macros\\quivern.ini", "data\\proj.uni", "data\\directory_info", "data\\data_origin",
                                 "cfg\\proj.cfg", "cfg\\aaa.cfg", "cfg2\\proj.cfg"}) {
            SettleFile(dir_ / file);
        }
    }
    // Lets each kind of call make and write what it keeps, settles what they wrote and lets
    // them read it: the next calls then take the kept state.
    void KeepEverything() {
        for (Kind kind : {Kind::Label, Kind::Outline, Kind::Symbols}) InProcess(kind);
        Settle();
        for (Kind kind : {Kind::Label, Kind::Outline, Kind::Symbols}) InProcess(kind);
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

// The reference search names each use's function from the update's table of files,
// which the call then keeps: a second search in the process crashed on a table already
// given away.
TEST_F(KeptStateTest, ReferenceSearchesOneAfterTheOtherAnswerAsAFreshProcess) {
    WriteBytes(Tree("Src\\use.c"), "void use(void)\n{\n    shared = 2;\n}\n");
    for (const Case& c : std::initializer_list<Case>{
             {"first", [] {}},
             {"second, nothing changed", [] {}},
             {"after a label search", [&] { InProcess(Kind::Label); }},
             {"after a use added", [&] { WriteBytes(Tree("Lib\\keep.c"), "static int shared;\nint g(void) { return shared; }\n"); }},
         }) {
        c.change();
        Sleep(kSettleMs);
        const Answer kept = InProcess(Kind::Refs);
        EXPECT_EQ(kept, Fresh(Kind::Refs)) << c.what;
        EXPECT_NE(kept.rows.find("use"), std::string::npos) << c.what << "\n" << kept.rows;
    }
}

// The configuration kept is taken while nothing it came from has changed, and read anew
// after any change to its files or to the directories it names.
TEST_F(KeptStateTest, AKeptConfigurationIsReadAnewAfterAChangeOfWhatItCameFrom) {
    const std::string ini = dir_ / "macros\\quivern.ini";
    const std::string cfg = dir_ / "cfg\\proj.cfg";
    const std::string settings = ReadBytes(ini);
    const std::string projectText = ReadBytes(cfg);
    MakeDirs(dir_ / "cfg2");
    WriteBytes(dir_ / "cfg2\\proj.cfg", "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Tree" +
                                            "\r\nFILE_PATTERNS = *.c;\r\n\r\n[Directory]\r\nSrc\r\nLib\r\n");
    // The same size and write time, another text.
    const auto rewriteKeepingTime = [](const std::string& path, const std::string& text) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
        ASSERT_EQ(ReadBytes(path).size(), text.size());
        WriteBytes(path, text);
        SetWriteTime(path, (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                               data.ftLastWriteTime.dwLowDateTime);
    };
    std::string withoutLib = projectText;
    withoutLib.replace(withoutLib.find("\nLib\r"), 5, "\nXib\r");
    const Case cases[] = {
        {"quivern.ini names another configuration directory",
         [&] {
             WriteBytes(ini, settings + "CONFIG_DIR = \"" + dir_ / "cfg2\"\r\n");
             SettleFile(ini);
         }},
        {"quivern.ini as it was",
         [&] {
             WriteBytes(ini, settings);
             SettleFile(ini);
         }},
        {"the project's .cfg with another directory, its size and time kept",
         [&] { rewriteKeepingTime(cfg, withoutLib); }},
        {"the project's .cfg as it was", [&] { rewriteKeepingTime(cfg, projectText); }},
        {"another .cfg added",
         [&] {
             WriteBytes(dir_ / "cfg\\aaa.cfg", projectText);
             SettleFile(dir_ / "cfg\\aaa.cfg");
         }},
        {"the other .cfg removed", [&] { ASSERT_TRUE(DeleteFileA((dir_ / "cfg\\aaa.cfg").c_str())); }},
        {"a configured directory made, with its parent",
         [&] {
             MakeDirs(Tree("New\\Sub"));
             WriteBytes(Tree("New\\Sub\\s.c"), "static int shared;\n");
         }},
        {"a configured directory moved in from outside",
         [&] { ASSERT_TRUE(MoveFileA(At("Elsewhere\\Moved").c_str(), Tree("Moved").c_str())); }},
        {"a configured directory removed", [&] { DeleteTree(Tree("Gone")); }},
        {"a configured directory renamed away", [&] { ASSERT_TRUE(MoveFileA(Tree("Lib").c_str(), Tree("Lib2").c_str())); }},
        {"and back", [&] { ASSERT_TRUE(MoveFileA(Tree("Lib2").c_str(), Tree("Lib").c_str())); }},
        {"the unique path table deleted", [&] { ASSERT_TRUE(DeleteFileA((dir_ / "data\\proj.uni").c_str())); }},
        {"the directory cache deleted",
         [&] { ASSERT_TRUE(DeleteFileA((dir_ / "data\\directory_info").c_str())); }},
    };
    KeepEverything();
    for (const Case& c : cases) {
        const Answer same = InProcess(Kind::Label);
        ASSERT_TRUE(same.Took("kept_configuration")) << "before: " << c.what << "\n" << same.kept;
        c.change();
        Sleep(kSettleMs);
        // The first call reads anew; the others may take what it kept.
        EXPECT_FALSE(InProcess(Kind::Label).Took("kept_configuration")) << c.what;
        for (Kind kind : {Kind::Label, Kind::Outline, Kind::Symbols}) {
            EXPECT_EQ(InProcess(kind), Fresh(kind)) << c.what << " " << kCommandOf[int(kind)];
        }
        KeepEverything();
    }
}

// Another process (another editor window) updates the database and the name index
// between two calls, or makes the index anew; then the index is damaged. Each time the
// next call reads what it had kept anew.
TEST_F(KeptStateTest, WhatAnotherProcessWroteOrDamagedIsReadAnew) {
    const std::string index = dir_ / "data\\proj.idx";
    const auto damage = [&index](size_t at) {
        std::string bytes = ReadBytes(index);
        ASSERT_LT(at + 8, bytes.size());
        for (size_t i = at; i < at + 8; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        WriteBytes(index, bytes);
    };
    const Case cases[] = {
        {"another process indexed a changed file",
         [&] {
             WriteBytes(Tree("Lib\\keep.c"), "static int shared;\nstatic int sharp;\n");
             EXPECT_EQ(Fresh(Kind::Label).result, "2");
         }},
        {"another process made the index anew",
         [&] {
             WriteBytes(Tree("Lib\\keep.c"), "static int sharper;\nstatic int shared;\n");
             ASSERT_TRUE(DeleteFileA(index.c_str()));
             EXPECT_EQ(Fresh(Kind::Label).result, "2");
         }},
        {"the index damaged in its first name block", [&] { damage(64); }},
        {"the index damaged in its header", [&] { damage(32); }},
        {"the index damaged at its end", [&] { damage(ReadBytes(index).size() - 16); }},
    };
    for (const Case& c : cases) {
        KeepEverything();
        const Answer same = InProcess(Kind::Symbols);
        ASSERT_TRUE(same.Took("kept_symbols") && same.Took("kept_index")) << "before: " << c.what << "\n" << same.kept;
        c.change();
        Sleep(kSettleMs);
        const Answer first = InProcess(Kind::Symbols);
        EXPECT_FALSE(first.Took("kept_index") || first.Took("kept_symbols")) << c.what << "\n" << first.kept;
        EXPECT_EQ(first, Fresh(Kind::Symbols)) << c.what;
        for (Kind kind : {Kind::Outline, Kind::Label}) {
            EXPECT_EQ(InProcess(kind), Fresh(kind)) << c.what << " " << kCommandOf[int(kind)];
        }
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
