// The output parser on crafted output, and CaptureCtags with each ctags: the Debian one
// through the tests' bridge, which stands on the program search path, and the Windows one.
#include "extract/ctags.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "extract/capture.h"
#include "extract/ctags_output.h"
#include "extract/ctags_program.h"
#include "paths/path.h"
#include "support/test_support.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

const char kCSource[] =
    "#define LIMIT 10\n"
    "int counter;\n"
    "static int add(int a, int b)\n"
    "{\n"
    "    return a + b;\n"
    "}\n"
    "struct point { int x; };\n";
const std::vector<std::string> kCTags = {
    "LIMIT|1|d|file:",
    "add|3|f|typeref:typename:int file:",
    "counter|2|v|typeref:typename:int",
    "point|7|s|file:",
    "x|7|m|struct:point typeref:typename:int file:",
};

const char kAsmSource[] =
    "\t.text\n"
    "start:\n"
    "\tmov eax, 1\n"
    "loop_top:\n"
    "\tjmp loop_top\n"
    ".macro pushall\n"
    ".endm\n";
const std::vector<std::string> kAsmTags = {"loop_top|4|l|", "pushall|6|m|", "start|2|l|"};

// name|line|kind|extension, so that a failure shows the whole record.
std::vector<std::string> Describe(const TagList& tags) {
    std::vector<std::string> described;
    for (const TagData& tag : tags) {
        described.push_back(tag.name + "|" + std::to_string(tag.line) + "|" + std::string(1, tag.kind) + "|" +
                            tag.extension);
        EXPECT_EQ(tag.file, "") << tag.name;
    }
    return described;
}

std::vector<std::string> Parse(const std::string& output) {
    TagList tags;
    ParseCtagsOutput(tags, output.data(), output.data() + output.size());
    return Describe(tags);
}

CtagsOutcome Capture(const std::string& options, const std::string& path, TagList& tags) {
    CtagsSettings settings;
    settings.options = options;
    return CaptureCtags(settings, path, tags);
}

// The files that the messages of an output name as not read.
class NotReadNames : public CtagsOutputHandler {
public:
    void Tag(const TagView&) override { ++tags; }
    void NotRead(std::string_view file) override { names.emplace_back(file); }
    size_t tags = 0;
    std::vector<std::string> names;
};

// A directory holding capture_child.exe under the name ctags.exe, which writes a
// tag named "planted" whatever it is asked.
void PlantCtags(const std::string& directory) {
    ASSERT_TRUE(::CopyFileA(ChildPath().c_str(), (directory + "ctags.exe").c_str(), FALSE));
}

}  // namespace

TEST(ParseCtagsOutput, KeepsLinesOfTheExtendedTagShape) {
    struct Case {
        const char* what;
        std::string output;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {"empty output", "", {}},
        {"CR LF after extensions", "main\tsrc\\main.c\t12;\"\tf\tclass:App\taccess:public\r\n",
         {"main|12|f|class:App access:public"}},
        {"CR LF after the kind", "main\tsrc\\main.c\t12;\"\tf\r\n", {"main|12|f|"}},
        {"CR LF after the line field", "main\tsrc\\main.c\t12;\"\r\n", {}},
        {"marker alone", "a\ta.c\t;\"\tv\n", {}},
        {"one byte before the marker", "a\ta.c\t7;\"\tv\n", {"a|7|v|"}},
        {"no digits before the marker", "a\ta.c\t ;\"\tv\n", {"a|0|v|"}},
        {"three extension fields", "x\ta.c\t7;\"\tm\tstruct:point\ttyperef:typename:int\tfile:\n",
         {"x|7|m|struct:point typeref:typename:int file:"}},
        {"a trailing TAB adds no field", "a\ta.c\t1;\"\tv\tfile:\t\n", {"a|1|v|file:"}},
        {"last line without line feed", "a\ta.c\t1;\"\tv\nb\ta.c\t2;\"\td", {"a|1|v|", "b|2|d|"}},
        {"identical lines", "a\ta.c\t1;\"\tv\na\ta.c\t1;\"\tv\n", {"a|1|v|", "a|1|v|"}},
        {"empty lines", "\n\na\ta.c\t1;\"\tv\n\n", {"a|1|v|"}},
        {"old format without marker", "LIMIT\ta.c\t1\nadd\ta.c\t3\n", {}},
        {"fewer than four fields", "a\ta.c\t1;\"\nb\n", {}},
        {"messages and pseudo-tags mixed in",
         "ctags: Warning: ignoring null tag in a.c(line: 3)\n"
         "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
         "add\ta.c\t3;\"\tf\r\n"
         "ctags: Unknown option: --bad\n",
         {"add|3|f|"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.output), c.tags) << c.what;
}

TEST(ReadCtagsOutput, AMessageOfAFileNotOpenedNamesTheFile) {
    struct Case {
        const char* what;
        std::string output;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"the Windows ctags", "ctags.exe: Warning: cannot open input file \"Z:\\src\\aux.c\" : No such file or directory\r\n",
         {"Z:\\src\\aux.c"}},
        {"a file held by another program",
         "ctags.exe: Warning: cannot open \"C:\\src\\held.c\" : Permission denied\r\n", {"C:\\src\\held.c"}},
        {"the Debian ctags", "ctags: Warning: cannot open input file \"/src/a b.c\" : No such file\n", {"/src/a b.c"}},
        {"an option file", "ctags: Warning: cannot open option file \"x.ctags\" : No such file\n", {}},
        {"no closing quote", "ctags: Warning: cannot open input file \"Z:\\src\\a.c\n", {}},
        {"other messages", "ctags: Warning: ignoring null tag in a.c(line: 3)\nctags: Unknown option: --bad\n", {}},
        {"a tag is a tag", "cannot\ta.c\t1;\"\tv\tcannot open input file \"a.c\"\n", {}},
    };
    for (const Case& c : cases) {
        NotReadNames seen;
        ReadCtagsOutput(c.output.data(), c.output.data() + c.output.size(), seen);
        EXPECT_EQ(seen.names, c.names) << c.what;
    }
}

// The same runs with each ctags. Builds differ in the extension fields they write, so
// with the Windows ctags the tags are compared without them.
class RunCtagsWith : public ::testing::TestWithParam<CtagsKind> {
protected:
    void SetUp() override {
        ctags_ = std::make_unique<ScopedCtags>(GetParam());
        if (!ctags_->available()) GTEST_SKIP() << "no Windows ctags on this machine";
    }
    std::vector<std::string> Expected(const std::vector<std::string>& tags) const {
        return GetParam() == CtagsKind::Bridge ? tags : WithoutExtensions(tags);
    }
    std::vector<std::string> Got(const TagList& tags) const { return Expected(Describe(tags)); }

    static std::vector<std::string> WithoutExtensions(const std::vector<std::string>& tags) {
        std::vector<std::string> cut;
        for (const std::string& tag : tags) cut.push_back(tag.substr(0, tag.rfind('|')));
        return cut;
    }

    std::unique_ptr<ScopedCtags> ctags_;
};

TEST_P(RunCtagsWith, ReadsTagsOfCAndAssemblerFiles) {
    TempDir dir;
    struct Case {
        std::string file;
        const char* source;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {"a b " + kHyou + ".c", kCSource, kCTags},  // blank and two-byte name: quoted whole
        {"start.s", kAsmSource, kAsmTags},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / c.file, c.source);
        TagList tags;
        EXPECT_EQ(Capture("", dir / c.file, tags), CtagsOutcome::Tags) << c.file;
        EXPECT_EQ(Got(tags), Expected(c.tags)) << c.file;
    }
}

// To the file functions these names are devices: given as they stand, ctags opens the
// device and reads nothing.
TEST_P(RunCtagsWith, ReadsFilesNamedLikeDevices) {
    TempDir dir;
    for (const char* file : {"aux.c", "CON.c", "com1.c", "Nul.tar.c", "lpt9.c"}) {
        WriteBytes(LiteralPath(dir / file), kCSource);
        TagList tags;
        EXPECT_EQ(Capture("--langmap=c:.c.h", dir / file, tags), CtagsOutcome::Tags) << file;
        EXPECT_EQ(Got(tags), Expected(kCTags)) << file;
    }
}

// A file that another program holds without sharing: ctags says it cannot open it. The
// Debian ctags, a Linux program, does not see Wine's sharing.
TEST(CaptureCtags, AFileCtagsCannotOpenIsNotRead) {
    ScopedCtags windows(CtagsKind::Windows);
    if (!windows.available()) GTEST_SKIP() << "no Windows ctags on this machine";
    TempDir dir;
    WriteBytes(dir / "held.c", kCSource);
    TagList tags(1);
    {
        const win::FileHandle held(::CreateFileA((dir / "held.c").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held.IsValid());
        EXPECT_EQ(Capture("", dir / "held.c", tags), CtagsOutcome::NotRead);
        EXPECT_EQ(tags.size(), 1u);
    }
    tags.clear();
    EXPECT_EQ(Capture("", dir / "held.c", tags), CtagsOutcome::Tags);
    EXPECT_EQ(tags.size(), kCTags.size());
}

// Output of several megabytes is read back from its file in pieces: a line that two
// pieces share is whole all the same, and every line comes once, in order.
TEST_P(RunCtagsWith, ReadsOutputLargerThanOnePieceWhole) {
    TempDir dir;
    const int kDefinitions = 30000;
    std::string source;
    for (int i = 0; i < kDefinitions; ++i) {
        source += "#define LONG_NAMED_REGISTER_FIELD_" + std::to_string(i) + " " + std::to_string(i) + "\n";
    }
    WriteBytes(dir / "many.h", source);
    std::string commandLine = CtagsCommandLine("", {dir / "many.h"});
    std::vector<char> output;
    std::string program;
    ASSERT_TRUE(FindCtagsProgram(program));
    CaptureSettings settings;
    settings.applicationName = program.c_str();
    ASSERT_EQ(RunAndCapture(&commandLine[0], output, settings), CaptureEnd::Finished);
    ASSERT_GT(output.size(), size_t(2) << 20);  // three pieces at least
    TagList inMemory;
    ParseCtagsOutput(inMemory, output.data(), output.data() + output.size());
    ASSERT_EQ(inMemory.size(), size_t(kDefinitions));

    TagList tags;
    EXPECT_EQ(Capture("", dir / "many.h", tags), CtagsOutcome::Tags);
    EXPECT_TRUE(Describe(tags) == Describe(inMemory));
}

TEST_P(RunCtagsWith, ProjectOptionsComeBeforeTheFixedOnes) {
    TempDir dir;
    WriteBytes(dir / "a.c", kCSource);
    WriteBytes(dir / "a.qvc", kCSource);
    struct Case {
        const char* options;
        const char* file;
        std::vector<std::string> tags;
        CtagsOutcome outcome;
    };
    const Case cases[] = {
        {"--langmap=c:.qvc", "a.qvc", kCTags, CtagsOutcome::Tags},
        {"", "a.qvc", {}, CtagsOutcome::Tags},                   // without the option ctags knows no such language
        {"--excmd=pattern", "a.c", kCTags, CtagsOutcome::Tags},  // the later --excmd=number wins
        {"--format=1", "a.c", {}, CtagsOutcome::Tags},           // the old format has no marker
        {"--no-such-option", "a.c", {}, CtagsOutcome::NotRead},  // ctags starts and fails: to be run again
    };
    for (const Case& c : cases) {
        TagList tags;
        EXPECT_EQ(Capture(c.options, dir / c.file, tags), c.outcome) << c.options;
        EXPECT_EQ(Got(tags), Expected(c.tags)) << c.options;
    }
}

INSTANTIATE_TEST_SUITE_P(Ctags, RunCtagsWith, ::testing::Values(CtagsKind::Bridge, CtagsKind::Windows),
                         [](const ::testing::TestParamInfo<CtagsKind>& kind) {
                             return kind.param == CtagsKind::Bridge ? std::string("Bridge") : std::string("Windows");
                         });

TEST(CaptureCtags, NeverRunsCtagsFromTheCurrentDirectory) {
    TempDir tree;
    PlantCtags(tree.path());
    WriteBytes(tree / "a.c", kCSource);
    ScopedCurrentDirectory inTree(tree.path());

    // The platform's own search would run the planted program.
    std::string plainSearch = "ctags --excmd=number -f- \"a.c\"";
    std::vector<char> output;
    ASSERT_EQ(RunAndCapture(&plainSearch[0], output), CaptureEnd::Finished);
    ASSERT_EQ(std::string(output.begin(), output.end()), "planted\tplanted.c\t1;\"\tf\n");

    TagList tags;
    EXPECT_EQ(Capture("", tree / "a.c", tags), CtagsOutcome::Tags);
    EXPECT_EQ(Describe(tags), kCTags);
}

TEST(FindCtagsProgram, SearchesOnlyAbsolutePathEntries) {
    TempDir tree;
    MakeDirs(tree / "bin");
    PlantCtags(tree.path());
    PlantCtags(tree / "bin\\");
    ScopedCurrentDirectory inTree(tree.path());
    std::string program = "unchanged";
    {
        // Empty, relative, drive-relative and root-relative entries all lead into the tree.
        ScopedEnvironment path("PATH", ";.;bin;C:bin;" + tree.path().substr(2));
        EXPECT_FALSE(FindCtagsProgram(program));
        EXPECT_EQ(program, "unchanged");
    }
    ScopedEnvironment path("PATH", ";" + tree.path() + "bin");
    EXPECT_TRUE(FindCtagsProgram(program));
    EXPECT_EQ(program, tree.path() + "bin\\ctags.exe");
}

// An entry in double quotes, as the console accepts it, is the folder without them; a
// ";" inside the quotes is part of the name.
TEST(FindCtagsProgram, TakesPathEntriesInDoubleQuotes) {
    TempDir tree;
    for (const std::string& folder : {std::string("Program Files\\ctags"), std::string("semi;colon")}) {
        MakeDirs(tree / folder);
        PlantCtags(tree / (folder + "\\"));
        for (const std::string& entry : {"\"" + tree / folder + "\"", "\"" + tree / folder + "\\\""}) {
            ScopedEnvironment path("PATH", "C:\\nowhere;" + entry + ";C:\\elsewhere");
            std::string program;
            EXPECT_TRUE(FindCtagsProgram(program)) << entry;
            EXPECT_EQ(program, tree / (folder + "\\ctags.exe")) << entry;
        }
    }
}

// Only the flow tells the user: the run says what happened and shows nothing (a message
// box here would keep the call waiting for an answer).
TEST(CaptureCtags, SaysWhenCtagsCannotBeStarted) {
    TempDir dir, emptyBin;
    WriteBytes(dir / "a.c", kCSource);
    ScopedEnvironment path("PATH", emptyBin.path());
    TagList tags(1);
    EXPECT_EQ(Capture("", dir / "a.c", tags), CtagsOutcome::NotStarted);
    EXPECT_EQ(tags.size(), 1u);
}
