// The example macros of samples/macros, as far as they can be checked without the
// editor. Each request text is built from the macro's own line that builds it, with the
// editor's values (file, line, column, word, the open documents) and the fields of
// earlier results put in, and sent through quivern-host, installed as the quick start
// installs it, to the real quivern.dll on a small tree. For every result code a call
// can give, the macro's own message for it is put together the same way; the set-up
// check it tells the user to run is run.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "installed_layout.h"
#include "paths/path.h"
#include "support/test_support.h"
#include "win/file.h"

using namespace testing_support;

namespace {

typedef std::map<std::string, std::string> Values;

std::string MacroText(const std::string& name) {
    std::string path = "Z:" QUIVERN_SOURCE_DIR "/samples/macros/" + name;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return ReadBytes(path);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') {
            lines.emplace_back();
        } else if (c != '\r') {
            lines.back() += c;
        }
    }
    return lines;
}

std::string TrimmedLeft(const std::string& line) {
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

// The lines of the block that `header` opens (a line of its own, such as
// "if (#found == 2) {"), up to its closing brace; empty when the macro has none.
std::string Block(const std::string& macro, const std::string& header) {
    const std::vector<std::string> lines = Lines(MacroText(macro));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (TrimmedLeft(lines[i]) != header) continue;
        const std::string closing = lines[i].substr(0, lines[i].size() - TrimmedLeft(lines[i]).size()) + "}";
        std::string block;
        for (size_t j = i + 1; j < lines.size() && lines[j].compare(0, closing.size() + 1, closing + " ") != 0 && lines[j] != closing; ++j) {
            block += lines[j] + "\n";
        }
        return block;
    }
    return std::string();
}

// Every statement of the text that begins with `start` (such as "$search = " or
// "message "): what follows it up to the semicolon that ends it.
std::vector<std::string> Statements(const std::string& text, const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(text)) {
        const std::string statement = TrimmedLeft(line);
        if (statement.compare(0, start.size(), start) != 0) continue;
        bool quoted = false;
        size_t end = start.size();
        for (; end < statement.size() && (quoted || statement[end] != ';'); ++end) {
            if (quoted && ::IsDBCSLeadByte(static_cast<BYTE>(statement[end]))) {
                ++end;
            } else if (quoted && statement[end] == '\\') {
                ++end;
            } else if (statement[end] == '"') {
                quoted = !quoted;
            }
        }
        found.push_back(statement.substr(start.size(), end - start.size()));
    }
    return found;
}

std::string Statement(const std::string& text, const std::string& start) {
    const std::vector<std::string> found = Statements(text, start);
    EXPECT_EQ(found.size(), 1u) << start;
    return found.empty() ? std::string() : found[0];
}

// An expression of literals, $strings and str(#numbers) joined by +, with the values
// given. Literals are read as the editor reads them: whole two-byte characters, the
// escapes \\ \" \t \r \n. Any other term is reported, so that a changed macro fails here.
std::string Evaluate(const std::string& expression, const Values& values) {
    std::string result, term;
    auto take = [&] {
        const bool number = term.compare(0, 5, "str(#") == 0 && term.back() == ')';
        const std::string name = number ? term.substr(4, term.size() - 5) : term;
        if (values.count(name)) {
            result += values.at(name);
        } else if (!term.empty()) {
            ADD_FAILURE() << "a term that is no value: " << term << " in " << expression;
        }
        term.clear();
    };
    for (size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (c == '"') {
            for (++i; i < expression.size() && expression[i] != '"'; ++i) {
                if (::IsDBCSLeadByte(static_cast<BYTE>(expression[i]))) {
                    result += expression.substr(i++, 2);
                } else if (expression[i] == '\\' && i + 1 < expression.size()) {
                    const char escaped = expression[++i];
                    result += escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped == 'n' ? '\n' : escaped;
                } else {
                    result += expression[i];
                }
            }
        } else if (c == '+') {
            take();
        } else if (c != ' ') {
            term += c;
        }
    }
    take();
    return result;
}

std::vector<std::string> SplitAtTab(const std::string& text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '\t') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The message of the block that `header` opens.
std::string MessageIn(const std::string& macro, const std::string& header, const Values& values) {
    const std::vector<std::string> messages = Statements(Block(macro, header), "message ");
    EXPECT_EQ(messages.size(), 1u) << macro << " shows no message under " << header;
    return messages.empty() ? std::string() : Evaluate(messages[0], values);
}

// What a macro does with each result code of a call: the message it shows.
std::string MessageFor(const std::string& macro, const std::string& code, int value, const Values& values) {
    return MessageIn(macro, "if (" + code + " == " + std::to_string(value) + ") {", values);
}

// The number of the first line of the macro that begins with `start` (indentation
// aside), or the number of lines when none does.
size_t LineOf(const std::string& macro, const std::string& start) {
    const std::vector<std::string> lines = Lines(MacroText(macro));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (TrimmedLeft(lines[i]).compare(0, start.size(), start) == 0) return i;
    }
    ADD_FAILURE() << macro << " has no line that begins with " << start;
    return lines.size();
}

// What the macro makes of the text the editor selected before it sends it: each of its
// cuts "if (strstr($word, X) >= 0) { $word = midstr($word, 0, strstr($word, X)); }",
// in their order, cuts the text at the first X.
std::string PreparedWord(const std::string& macro, const std::string& selected, const Values& values) {
    const std::string opening = "if (strstr($word, ";
    const std::string closing = ") >= 0) {";
    std::string word = selected;
    for (const std::string& line : Lines(MacroText(macro))) {
        const std::string header = TrimmedLeft(line);
        if (header.compare(0, opening.size(), opening) != 0 || header.size() < opening.size() + closing.size() ||
            header.compare(header.size() - closing.size(), closing.size(), closing) != 0) {
            continue;
        }
        const std::string cutAt = header.substr(opening.size(), header.size() - opening.size() - closing.size());
        EXPECT_EQ(TrimmedLeft(Block(macro, header)), "$word = midstr($word, 0, strstr($word, " + cutAt + "));\n")
            << macro << ": " << header;
        const size_t at = word.find(Evaluate(cutAt, values));
        if (at != std::string::npos) word.erase(at);
    }
    return word;
}

const char* const kMacros[] = {"quivern_jump.mac", "quivern_refs.mac", "quivern_callers.mac", "quivern_outline.mac",
                               "quivern_back.mac", "quivern_forward.mac", "quivern_symbols.mac"};

class MacroRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"Quivern\\data", "Quivern\\projects", "Tree\\Src", "Tree\\Lib"}) MakeDirs(dir_ / sub);
        host_ = installed_layout::Install(Settings());
        WriteBytes(Settings() + "\\quivern.ini", "CONFIG_DIR = \"" + Settings() + "\\projects\"\r\nTEMP_DIR = \"" +
                                                     Settings() + "\\data\"\r\n");
        WriteBytes(Settings() + "\\projects\\tree.cfg", "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Tree" +
                                                             "\r\nFILE_PATTERNS = *.c;*.h;\r\n\r\n[Directory]\r\nSrc\r\nLib\r\n");
        WriteBytes(Main(), "static int twice(int n) { return 2 * n; }\nint main(void)\n{\n"
                           "    return twice(list_length()) + half(4);\n}\n");
        WriteBytes(List(), "/* lists */\n\nint list_length(void) { return 3; }\nint half(int n) { return n / 2; }\n");
        WriteBytes(dir_ / "Tree\\Lib\\Other.c", "int half(int n) { return n >> 1; }\n");
        WriteBytes(dir_ / "Tree\\Lib\\Empty.c", "/* nothing here */\n");
        const std::string windows = WindowsCtagsProgram();
        if (!windows.empty()) {
            path_ = std::make_unique<ScopedEnvironment>("PATH", windows.substr(0, windows.rfind('\\')) + ";" + Path());
        }
    }

    static std::string Path() {
        char path[32768];
        const DWORD length = ::GetEnvironmentVariableA("PATH", path, sizeof path);
        return length < sizeof path ? std::string(path, length) : std::string();
    }

    std::string Settings() const { return dir_ / "Quivern"; }
    std::string Main() const { return dir_ / "Tree\\Src\\Main.c"; }
    std::string List() const { return dir_ / "Tree\\Lib\\List.c"; }
    // The editor shows List.c under a spelling of its own.
    std::string OpenList() const { return Changed(List(), [](std::string& name) { CharUpperA(&name[name.rfind('\\') + 1]); }); }

    // What the macros know before their first call: their folder, the editor's position
    // and open documents (the current one first), and the DLL of this width loaded.
    Values At(const std::string& file, int line, int column, const std::string& word = "") const {
        Values values = {{"$dir", Settings()}, {"$tab", "\t"}, {"$file", file}, {"#line", std::to_string(line)},
                         {"#column", std::to_string(column)}, {"$word", word}, {"$arch", installed_layout::Arch()}};
        values["$open"] = "\t" + file + "\t" + (file == Main() ? OpenList() : Main());
        values["$check"] = Evaluate(Statement(MacroText("quivern_jump.mac"), "$check = "), values);
        return values;
    }

    // The host installed beside the macros; with `rowsFile` it answers a list itself:
    // it writes the rows there and closes it without a choice.
    std::string Host(const std::string& command, const std::string& request, const std::string& rowsFile = "") {
        std::string commandLine = "\"" + host_ + "\" ";
        if (!rowsFile.empty()) commandLine += "--answer-dialog \"" + rowsFile + "\" ";
        commandLine += command;
        for (const std::string& field : SplitAtTab(request)) commandLine += " \"" + field + "\"";
        const RunResult run = RunProgram(commandLine);
        EXPECT_TRUE(run.started) << commandLine;
        if (rowsFile.empty()) {
            EXPECT_EQ(run.err, "") << commandLine;
        }
        std::string result = run.out;
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
        return result;
    }

    std::string Request(const std::string& macro, const std::string& variable, const Values& values) {
        return Evaluate(Statement(MacroText(macro), variable + " = "), values);
    }

    // A search macro at the position: its call, and on a position the push of where it
    // starts and the record of where it goes, whose codes land in #pushed and
    // #recorded. The search's result.
    std::string Search(const std::string& macro, const std::string& command, Values& values,
                       const std::string& rowsFile = "") {
        const std::string found = Host(command, Request(macro, "$search", values), rowsFile);
        const std::vector<std::string> result = SplitAtTab(found);
        if (result.size() != 4 || result[0] != "0") return found;
        values["$to"] = result[1];
        values["#toline"] = result[2];
        values["#tocolumn"] = result[3];
        values["#pushed"] = Host("cursor", Request(macro, "$push", values)).substr(0, 1);
        values["#recorded"] = values["#pushed"] == "0" ? Host("cursor", Request(macro, "$record", values)).substr(0, 1) : "0";
        return found;
    }
    std::string Jump(const std::string& file, int line, int column, const std::string& word) {
        Values values = At(file, line, column, word);
        return Search("quivern_jump.mac", "label", values);
    }

    // quivern_back.mac or quivern_forward.mac at the position: the result.
    std::string Back(const std::string& file, int line, int column) {
        return Host("cursor", Request("quivern_back.mac", "$back", At(file, line, column)));
    }
    std::string Forward(const std::string& file, int line, int column) {
        return Host("cursor", Request("quivern_forward.mac", "$forward", At(file, line, column)));
    }

    static std::string Position(const std::string& file, int line, int column) {
        return "0\t" + file + "\t" + std::to_string(line) + "\t" + std::to_string(column);
    }

    // The macro's message for an outcome that it cannot go on from: it names the set-up
    // check, and that check, run as the message says, finds this set-up working, or
    // names `cause`, the file that keeps it from working.
    void ExpectCheckHint(const std::string& message, const Values& values, const std::string& cause = "") {
        EXPECT_NE(message.find("\n" + values.at("$check")), std::string::npos) << message;
        const RunResult check = RunProgram(values.at("$check"));
        EXPECT_EQ(check.exitCode, cause.empty() ? 0u : 1u) << values.at("$check") << "\n" << check.out;
        if (!cause.empty()) {
            EXPECT_NE(check.out.find(cause), std::string::npos) << check.out;
        }
    }

    TempDir dir_;
    std::string host_;
    std::unique_ptr<ScopedEnvironment> path_;
};

}  // namespace

// Each macro loads the DLL from its own folder, the one in x64 first and then the one
// in x86: one of them is this width's, as installed, and loads.
TEST_F(MacroRequestsTest, EachMacroFindsTheDllOfTheEditorsWidthBesideItself) {
    const Values values = At(Main(), 1, 1);
    for (const char* macro : kMacros) {
        SCOPED_TRACE(macro);
        const std::vector<std::string> loads = Statements(MacroText(macro), "loaddll ");
        ASSERT_GE(loads.size(), 2u);
        EXPECT_EQ(Evaluate(loads[0], values), Settings() + "\\x64\\quivern.dll");
        EXPECT_EQ(Evaluate(loads[1], values), Settings() + "\\x86\\quivern.dll");
        const std::string mine = Settings() + "\\" + installed_layout::Arch() + "\\quivern.dll";
        // A macro that has jumped loads it again, from the folder of the width that loaded.
        for (size_t i = 2; i < loads.size(); ++i) EXPECT_EQ(Evaluate(loads[i], values), mine);
        HMODULE dll = ::LoadLibraryA(mine.c_str());
        EXPECT_NE(dll, nullptr) << mine;
        if (dll != nullptr) ::FreeLibrary(dll);
        EXPECT_EQ(Evaluate(Statement(MacroText(macro), "$check = "), values), values.at("$check"));
    }
}

// A jump to another open document comes back in the editor's spelling of it; back and
// forward come back to each end in the editor's spellings, at line and column, and
// say when there is nothing further.
TEST_F(MacroRequestsTest, JumpToAnotherFileThenBackAndForward) {
    EXPECT_EQ(Jump(Main(), 4, 12, "list_length"), Position(OpenList(), 3, 1));
    EXPECT_EQ(Back(OpenList(), 3, 1), Position(Main(), 4, 12));
    EXPECT_EQ(Back(Main(), 4, 12), "1");
    EXPECT_EQ(Forward(Main(), 4, 12), Position(OpenList(), 3, 1));
    EXPECT_EQ(Forward(OpenList(), 3, 1), "1");

    const Values values = At(Main(), 4, 12);
    EXPECT_NE(MessageFor("quivern_back.mac", "#found", 1, values).find("quivern_jump.mac"), std::string::npos);
    EXPECT_NE(MessageFor("quivern_forward.mac", "#found", 1, values).find("quivern_back.mac"), std::string::npos);
}

// Where a result leads, every macro opens the file at the line and then goes to the
// column, or goes to both in the current file.
TEST_F(MacroRequestsTest, EveryMacroGoesToTheLineAndColumn) {
    Values values = At(Main(), 4, 12);
    values["$to"] = OpenList();
    values["#toline"] = "3";
    for (const char* macro : kMacros) {
        SCOPED_TRACE(macro);
        EXPECT_EQ(Evaluate(Statement(MacroText(macro), "openfile "), values), "/j3 \"" + OpenList() + "\"");
        const std::vector<std::string> moves = Statements(MacroText(macro), "moveto2 ");
        EXPECT_EQ(moves, std::vector<std::string>(2, "#tocolumn - 1, #toline"));
    }
}

TEST_F(MacroRequestsTest, JumpWithinTheFileAndTheOutcomesThatDoNotJump) {
    EXPECT_EQ(Jump(Main(), 4, 12, "twice"), Position(Main(), 1, 1));
    EXPECT_EQ(Back(Main(), 1, 1), Position(Main(), 4, 12));

    Values values = At(Main(), 2, 5, "no_such_label");
    EXPECT_EQ(Search("quivern_jump.mac", "label", values), "1");
    EXPECT_NE(MessageFor("quivern_jump.mac", "#found", 1, values).find("no_such_label"), std::string::npos);

    // half has two definitions: the list appears, and closing it is outcome 2.
    values = At(Main(), 4, 36, "half");
    EXPECT_EQ(Search("quivern_jump.mac", "label", values, dir_ / "rows.txt"), "2");
    ExpectCheckHint(MessageFor("quivern_jump.mac", "#found", 2, values), values);
    ExpectCheckHint(MessageFor("quivern_jump.mac", "#found", 3, values), values);
}

// One use or one tag comes straight back; more give the list, which the host closes.
TEST_F(MacroRequestsTest, ReferencesAndOutlineForEveryOutcome) {
    const std::string rows = dir_ / "rows.txt";
    Values values = At(Main(), 1, 13, "main");
    EXPECT_EQ(Search("quivern_refs.mac", "refs", values), Position(Main(), 2, 5));
    EXPECT_EQ(Back(Main(), 2, 5), Position(Main(), 1, 13));
    values = At(Main(), 1, 13, "no_such_word");
    EXPECT_EQ(Search("quivern_refs.mac", "refs", values), "1");
    EXPECT_NE(MessageFor("quivern_refs.mac", "#found", 1, values).find("no_such_word"), std::string::npos);
    values = At(Main(), 1, 13, "twice");
    EXPECT_EQ(Search("quivern_refs.mac", "refs", values, rows), "2");
    EXPECT_NE(ReadBytes(rows).find("return twice(list_length()) + half(4);"), std::string::npos) << ReadBytes(rows);
    ExpectCheckHint(MessageFor("quivern_refs.mac", "#found", 2, values), values);
    ExpectCheckHint(MessageFor("quivern_refs.mac", "#found", 3, values), values);

    // main is the one function that calls twice: its first use comes straight back.
    values = At(Main(), 1, 13, "twice");
    EXPECT_EQ(Search("quivern_callers.mac", "callers", values), Position(Main(), 4, 12));
    values = At(Main(), 1, 13, "no_such_word");
    EXPECT_EQ(Search("quivern_callers.mac", "callers", values), "1");
    EXPECT_NE(MessageFor("quivern_callers.mac", "#found", 1, values).find("no_such_word"), std::string::npos);
    ExpectCheckHint(MessageFor("quivern_callers.mac", "#found", 2, values), values);
    ExpectCheckHint(MessageFor("quivern_callers.mac", "#found", 3, values), values);

    values = At(dir_ / "Tree\\Lib\\Other.c", 1, 1);
    EXPECT_EQ(Search("quivern_outline.mac", "outline", values), Position(dir_ / "Tree\\Lib\\Other.c", 1, 1));
    values = At(dir_ / "Tree\\Lib\\Empty.c", 1, 1);
    EXPECT_EQ(Search("quivern_outline.mac", "outline", values), "1");
    EXPECT_NE(MessageFor("quivern_outline.mac", "#found", 1, values), "");
    values = At(List(), 1, 1);
    EXPECT_EQ(Search("quivern_outline.mac", "outline", values, rows), "2");
    EXPECT_NE(ReadBytes(rows).find("list_length"), std::string::npos) << ReadBytes(rows);
    ExpectCheckHint(MessageFor("quivern_outline.mac", "#found", 2, values), values);
    ExpectCheckHint(MessageFor("quivern_outline.mac", "#found", 3, values), values);
}

// A history that cannot be saved (its file is a folder) or is held by another window
// for longer than a call waits: the jump still goes, and the macro says that back will
// not return there; back says it could not move.
TEST_F(MacroRequestsTest, AHistoryThatCannotBeSavedIsReported) {
    EXPECT_EQ(Jump(Main(), 4, 12, "list_length"), Position(OpenList(), 3, 1));
    const std::string history = Settings() + "\\data\\tree.csr";
    ASSERT_TRUE(::MoveFileA(history.c_str(), (history + ".kept").c_str()));
    MakeDirs(history);
    for (const char* macro : {"quivern_jump.mac", "quivern_refs.mac", "quivern_outline.mac"}) {
        SCOPED_TRACE(macro);
        // Each on what it finds once: a definition, a use, a file's one tag.
        const char kind = macro[std::string("quivern_").size()];
        Values values = kind == 'o' ? At(dir_ / "Tree\\Lib\\Other.c", 1, 1) : At(Main(), 4, 12, kind == 'j' ? "list_length" : "main");
        const std::string command = kind == 'j' ? "label" : kind == 'r' ? "refs" : "outline";
        EXPECT_EQ(SplitAtTab(Search(macro, command, values))[0], "0");
        EXPECT_EQ(values["#pushed"], "2");
        EXPECT_NE(MessageFor(macro, "#pushed", 2, values).find("quivern_back.mac"), std::string::npos);
        // The check finds the history that cannot be written.
        ExpectCheckHint(MessageFor(macro, "#pushed", 3, values), values, history);
        EXPECT_NE(MessageFor(macro, "#recorded", 2, values).find("quivern_forward.mac"), std::string::npos);
        ExpectCheckHint(MessageFor(macro, "#recorded", 3, values), values, history);
    }
    DeleteTree(history);
    ASSERT_TRUE(::MoveFileA((history + ".kept").c_str(), history.c_str()));

    std::string key;
    ASSERT_TRUE(NormalizePath(key, history));
    {
        const win::FileLock held(key, 0);
        ASSERT_TRUE(held.IsHeld());
        EXPECT_EQ(Back(OpenList(), 3, 1), "2");
    }
    const Values values = At(OpenList(), 3, 1);
    for (const char* macro : {"quivern_back.mac", "quivern_forward.mac"}) {
        ExpectCheckHint(MessageFor(macro, "#found", 2, values), values);
        ExpectCheckHint(MessageFor(macro, "#found", 3, values), values);
    }
}

// quivern_symbols.mac passes the word at the cursor, or the selection, as the box's first
// text: the list holds its matches, which the host reads and closes (outcome 2).
TEST_F(MacroRequestsTest, SymbolsOffersTheMatchesOfTheWord) {
    const std::string rows = dir_ / "rows.txt";
    Values values = At(Main(), 4, 22, "list");
    EXPECT_EQ(Search("quivern_symbols.mac", "symbols", values, rows), "2");
    EXPECT_EQ(ReadBytes(rows), "list_length f " + List() + " 3\n");
    ExpectCheckHint(MessageFor("quivern_symbols.mac", "#found", 2, values), values);
    ExpectCheckHint(MessageFor("quivern_symbols.mac", "#found", 3, values), values);
}

// The editor reads the macros as code page 932 with CR LF line ends; saved otherwise,
// their messages come out garbled.
TEST(MacroFilesTest, EachIsCodePage932WithCrLf) {
    for (const char* macro : kMacros) {
        SCOPED_TRACE(macro);
        const std::string text = MacroText(macro);
        EXPECT_GT(::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0), 0);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare LF at byte " << i;
            }
            if (text[i] == '\r') {
                EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "a bare CR at byte " << i;
            }
        }
    }
}

// The word the editor selects may run on over a line end or a TAB: what the macro sends
// is its first line up to the first TAB, and that finds what the bare word finds. A
// selection with nothing before the cut is no word, which the jump macros say.
TEST_F(MacroRequestsTest, TheSelectedWordIsCutAtLineEndsAndTabs) {
    struct Case {
        const char* selected;
        const char* sent;
    };
    const Case cases[] = {
        {"list_length", "list_length"},       {"list_length\r\n", "list_length"}, {"list_length\n", "list_length"},
        {"list_length\r", "list_length"},     {"list_length\tint", "list_length"}, {"list_length\r\nint half", "list_length"},
        {"list_length\t\r\n", "list_length"}, {"\t", ""},                          {"\r\n", ""},
    };
    const Values values = At(Main(), 4, 18);
    for (const char* macro : {"quivern_jump.mac", "quivern_refs.mac", "quivern_symbols.mac"}) {
        for (const Case& c : cases) EXPECT_EQ(PreparedWord(macro, c.selected, values), c.sent) << macro << " " << c.selected;
        // Cut before the request is made, and before the jump macros look for an empty word.
        EXPECT_LT(LineOf(macro, "if (strstr($word, "), LineOf(macro, "$search = "));
    }
    for (const char* macro : {"quivern_jump.mac", "quivern_refs.mac"}) {
        EXPECT_GT(LineOf(macro, "if ($word == \"\") {"), LineOf(macro, "if (strstr($word, "));
        EXPECT_NE(Block(macro, "if ($word == \"\") {").find("endmacro;"), std::string::npos) << macro;
        EXPECT_NE(MessageIn(macro, "if ($word == \"\") {", values), "");
    }

    Values jump = At(Main(), 4, 18, PreparedWord("quivern_jump.mac", "list_length\r\n", values));
    EXPECT_EQ(Search("quivern_jump.mac", "label", jump), Position(OpenList(), 3, 1));
    Values refs = At(Main(), 2, 5, PreparedWord("quivern_refs.mac", "main\tint", values));
    EXPECT_EQ(Search("quivern_refs.mac", "refs", refs), Position(Main(), 2, 5));
    const std::string rows = dir_ / "rows.txt";
    Values symbols = At(Main(), 4, 18, PreparedWord("quivern_symbols.mac", "list\r\n_length", values));
    EXPECT_EQ(Search("quivern_symbols.mac", "symbols", symbols, rows), "2");
    EXPECT_EQ(ReadBytes(rows), "list_length f " + List() + " 3\n");
}

// An empty answer (a DLL without the export, say) is no result: every macro says so,
// with the check to run, before it reads a result code from it.
TEST_F(MacroRequestsTest, AnEmptyAnswerIsReportedAndNotTakenForAJump) {
    const Values values = At(Main(), 4, 12);
    for (const char* macro : kMacros) {
        SCOPED_TRACE(macro);
        const std::string header = "if ($answer == \"\") {";
        EXPECT_LT(LineOf(macro, "$answer = dllfuncstr("), LineOf(macro, header));
        EXPECT_LT(LineOf(macro, header), LineOf(macro, "#found = "));
        EXPECT_NE(Block(macro, header).find("endmacro;"), std::string::npos);
        ExpectCheckHint(MessageIn(macro, header, values), values);
    }
}

// A file that the editor cannot open (deleted since its tags were made): the macro names
// it and ends. The search macros open it before they touch the history, so that a failed
// open leaves no position behind; back and forward say that the history has moved past it.
TEST_F(MacroRequestsTest, AFileThatCannotBeOpenedIsReportedBeforeTheHistoryChanges) {
    const std::string header = "if (#opened == 0) {";
    Values values = At(Main(), 4, 12);
    values["$to"] = dir_ / "Tree\\Lib\\Gone.c";
    for (const char* macro : kMacros) {
        SCOPED_TRACE(macro);
        EXPECT_LT(LineOf(macro, "openfile "), LineOf(macro, "#opened = result;"));
        EXPECT_LT(LineOf(macro, "#opened = result;"), LineOf(macro, header));
        EXPECT_NE(Block(macro, header).find("endmacro;"), std::string::npos);
        EXPECT_NE(MessageIn(macro, header, values).find("\n" + values["$to"] + "\n"), std::string::npos);
    }
    for (const char* macro : {"quivern_jump.mac", "quivern_refs.mac", "quivern_outline.mac", "quivern_symbols.mac"}) {
        SCOPED_TRACE(macro);
        const std::string text = MacroText(macro);
        EXPECT_GT(text.find("dllfuncstr(\"CursorInfo\""), text.find(header));
    }
}
