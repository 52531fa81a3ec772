// The example macros of samples/macros, as far as they can be checked without the
// editor: each request text is built from the macro's own line that builds it, with
// the editor's values (file, line, column, word) and the fields of earlier results put
// in, and sent through quivern-host to the real quivern.dll on a small tree.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

typedef std::map<std::string, std::string> Values;

std::string MacroText(const std::string& name) {
    std::string path = "Z:" QUIVERN_SOURCE_DIR "/samples/macros/" + name;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return ReadBytes(path);
}

// The right side of the macro's line `variable = a + b + ...;`, cut at the top-level +.
std::vector<std::string> Terms(const std::string& macro, const std::string& variable) {
    const std::string text = MacroText(macro);
    const std::string start = "\n" + variable + " = ";
    const size_t begin = text.find(start);
    if (begin == std::string::npos) return {};
    const size_t end = text.find(";", begin);
    std::vector<std::string> terms(1);
    int depth = 0;
    for (size_t i = begin + start.size(); i < end; ++i) {
        const char c = text[i];
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == '+' && depth == 0) {
            terms.emplace_back();
        } else if (c != ' ') {
            terms.back() += c;
        }
    }
    return terms;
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

// A request line evaluated: "literal", $string and str(#number) with the values given.
// Anything else in the line is reported, so that a changed macro fails here.
std::vector<std::string> RequestFields(const std::string& macro, const std::string& variable, const Values& values) {
    std::string request;
    for (const std::string& term : Terms(macro, variable)) {
        const bool literal = term.size() >= 2 && term.front() == '"' && term.back() == '"';
        const bool number = term.compare(0, 5, "str(#") == 0 && term.back() == ')';
        const std::string name = number ? term.substr(4, term.size() - 5) : term;
        if (literal) {
            request += term.substr(1, term.size() - 2);
        } else if (values.count(name)) {
            request += values.at(name);
        } else {
            ADD_FAILURE() << macro << ": " << variable << " has the term " << term;
        }
    }
    EXPECT_FALSE(request.empty()) << macro << " builds no " << variable;
    return SplitAtTab(request);
}

class MacroRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"Quivern", "data", "cfg", "Tree\\Src", "Tree\\Lib"}) MakeDirs(dir_ / sub);
        WriteBytes(Settings() + "\\quivern.ini",
                   "CONFIG_DIR = \"" + dir_ / "cfg" + "\"\r\nTEMP_DIR = \"" + dir_ / "data" + "\"\r\n");
        WriteBytes(dir_ / "cfg\\tree.cfg", "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Tree" +
                                               "\r\nFILE_PATTERNS = *.c;*.h;\r\n\r\n[Directory]\r\nSrc\r\nLib\r\n");
        WriteBytes(Main(), "static int twice(int n) { return 2 * n; }\nint main(void)\n{\n"
                           "    return twice(list_length());\n}\n");
        WriteBytes(List(), "/* lists */\n\nint list_length(void) { return 3; }\n");
    }

    std::string Settings() const { return dir_ / "Quivern"; }
    std::string Main() const { return dir_ / "Tree\\Src\\Main.c"; }
    std::string List() const { return dir_ / "Tree\\Lib\\List.c"; }

    // What the macros know before their first call: $dir, $tab and the editor's position.
    Values At(const std::string& file, int line, int column) const {
        return {{"$dir", Settings()}, {"$tab", "\t"}, {"$file", file}, {"#line", std::to_string(line)},
                {"#column", std::to_string(column)}};
    }

    // With `rowsFile` the host answers a list itself: it writes the rows there, reports
    // the list on its error output and closes it without a choice.
    std::string Host(const std::string& command, const std::vector<std::string>& fields,
                     const std::string& rowsFile = "") {
        // In the build tree the DLL is not beside the host.
        std::string commandLine = "\"" + BuiltFile("tools\\quivern-host.exe") + "\" --dll \"" +
                                  BuiltFile("quivern.dll") + "\" ";
        if (!rowsFile.empty()) commandLine += "--answer-dialog \"" + rowsFile + "\" ";
        commandLine += command;
        for (const std::string& field : fields) commandLine += " \"" + field + "\"";
        const RunResult run = RunProgram(commandLine);
        EXPECT_TRUE(run.started) << commandLine;
        if (rowsFile.empty()) EXPECT_EQ(run.err, "") << commandLine;
        std::string result = run.out;
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
        return result;
    }

    // quivern_jump.mac on `word` at the position: the search, and on a hit the push of
    // the position and the record of where it goes. The search's result.
    std::string Jump(const std::string& file, int line, int column, const std::string& word) {
        Values values = At(file, line, column);
        values["$word"] = word;
        const std::string found = Host("label", RequestFields("quivern_jump.mac", "$search", values));
        const std::vector<std::string> result = SplitAtTab(found);
        if (result.size() != 4 || result[0] != "0") return found;
        values["$to"] = result[1];
        values["#toline"] = result[2];
        EXPECT_EQ(Host("cursor", RequestFields("quivern_jump.mac", "$push", values)), kStored);
        EXPECT_EQ(Host("cursor", RequestFields("quivern_jump.mac", "$record", values)), kStored);
        return found;
    }

    // quivern_refs.mac on `word` at the position, or quivern_outline.mac when `word` is
    // empty: the list, and on a position the push and the record of where it goes.
    std::string Choose(const std::string& file, int line, int column, const std::string& word,
                       const std::string& rowsFile = "") {
        Values values = At(file, line, column);
        values["$word"] = word;
        const std::string macro = word.empty() ? "quivern_outline.mac" : "quivern_refs.mac";
        const std::string found = Host(word.empty() ? "outline" : "refs",
                                       RequestFields(macro, word.empty() ? "$outline" : "$search", values), rowsFile);
        const std::vector<std::string> result = SplitAtTab(found);
        if (result.size() != 4 || result[0] != "0") return found;
        values["$to"] = result[1];
        values["#toline"] = result[2];
        values["#tocolumn"] = result[3];
        EXPECT_EQ(Host("cursor", RequestFields(macro, "$push", values)), kStored);
        EXPECT_EQ(Host("cursor", RequestFields(macro, "$record", values)), kStored);
        return found;
    }

    // quivern_back.mac or quivern_forward.mac at the position: the result.
    std::string Walk(const std::string& macro, const std::string& variable, const std::string& file, int line,
                     int column) {
        return Host("cursor", RequestFields(macro, variable, At(file, line, column)));
    }
    std::string Back(const std::string& file, int line, int column) {
        return Walk("quivern_back.mac", "$back", file, line, column);
    }
    std::string Forward(const std::string& file, int line, int column) {
        return Walk("quivern_forward.mac", "$forward", file, line, column);
    }

    static std::string Position(const std::string& file, int line, int column) {
        return "0\t" + file + "\t" + std::to_string(line) + "\t" + std::to_string(column);
    }

    static constexpr const char* kStored = "0\t\t0\t0";  // push and record carry no position back
    TempDir dir_;
};

}  // namespace

TEST_F(MacroRequestsTest, JumpToAnotherFileThenBackAndForward) {
    EXPECT_EQ(Jump(Main(), 4, 22, "list_length"), Position(List(), 3, 1));
    // Positions the history keeps come back in their canonical spelling unless the
    // editor's own spelling is among the fields, as it is for the current file.
    EXPECT_EQ(Back(List(), 3, 1), Position(Lower(Main()), 4, 22));
    EXPECT_EQ(Back(Main(), 4, 22), "1");
    EXPECT_EQ(Forward(Main(), 4, 22), Position(Lower(List()), 3, 1));
    EXPECT_EQ(Forward(List(), 3, 1), "1");
}

TEST_F(MacroRequestsTest, JumpWithinTheFileComesBackInTheEditorsSpelling) {
    // The macros compare the result's file with the current one to move in place.
    EXPECT_EQ(Jump(Main(), 4, 12, "twice"), Position(Main(), 1, 1));
    EXPECT_EQ(Back(Main(), 1, 1), Position(Main(), 4, 12));
    EXPECT_EQ(Forward(Main(), 4, 12), Position(Main(), 1, 1));
}

TEST_F(MacroRequestsTest, UnknownWordIsTheNoneTheJumpMacroReports) {
    EXPECT_EQ(Jump(Main(), 2, 5, "no_such_label"), "1");
}

// One use or one tag comes straight back; the jump can be walked back. More give the
// list, which the host reads and closes.
TEST_F(MacroRequestsTest, ReferencesAndOutlineJumpAndListWhatTheyFind) {
    EXPECT_EQ(Choose(Main(), 1, 13, "main"), Position(Main(), 2, 5));
    EXPECT_EQ(Back(Main(), 2, 5), Position(Main(), 1, 13));
    EXPECT_EQ(Choose(List(), 1, 1, ""), Position(List(), 3, 1));
    EXPECT_EQ(Back(List(), 3, 1), Position(List(), 1, 1));

    const std::string rows = dir_ / "rows.txt";
    EXPECT_EQ(Choose(Main(), 1, 13, "twice", rows), "2");
    const std::string uses = ReadBytes(rows);
    EXPECT_NE(uses.find("static int twice(int n)"), std::string::npos) << uses;
    EXPECT_NE(uses.find("return twice(list_length());"), std::string::npos) << uses;
    EXPECT_EQ(Choose(Main(), 1, 13, "", rows), "2");
    const std::string tags = ReadBytes(rows);
    EXPECT_NE(tags.find("twice"), std::string::npos) << tags;
    EXPECT_NE(tags.find("main"), std::string::npos) << tags;
}

// quivern_symbols.mac passes the word at the cursor, or the selection, as the box's first
// text: the list holds its matches, which the host reads and closes.
TEST_F(MacroRequestsTest, SymbolsOffersTheMatchesOfTheWord) {
    Values values = At(Main(), 4, 22);
    values["$word"] = "list";
    const std::string rows = dir_ / "rows.txt";
    EXPECT_EQ(Host("symbols", RequestFields("quivern_symbols.mac", "$search", values), rows), "2");
    EXPECT_EQ(ReadBytes(rows), "list_length f " + List() + " 3\n");
}
