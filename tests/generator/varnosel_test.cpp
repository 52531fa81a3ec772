// varnosel.exe as a user runs it: started in a real directory tree in the prefix, with
// its standard error and the configuration file it writes checked byte for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "config/config_data.h"
#include "support/test_support.h"
#include "support/unix_links.h"
#include "text/text_file.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

RunResult RunVarnosel(const std::string& arguments, const std::string& currentDir) {
    std::string commandLine = BuiltFile("varnosel.exe");
    if (!arguments.empty()) commandLine += " " + arguments;
    RunResult run = RunProgram(commandLine, currentDir);
    EXPECT_TRUE(run.started) << commandLine;
    return run;
}

// The directory as a shell would make it current: without its trailing backslash.
std::string AsCurrentDir(const TempDir& dir) {
    return dir.path().substr(0, dir.path().size() - 1);
}

// The bytes that a text-mode stream writes for these lines.
std::string DiskLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The lines of a file that must end every line, the last one too, with CR LF.
std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "last line without CR LF: " << bytes.substr(start);
            end = bytes.size();
        }
        lines.push_back(bytes.substr(start, end - start));
        EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << "bare line end: " << lines.back();
        start = end + 2;
    }
    return lines;
}

// The directory lines of a generated file, after the "." that stands for the base.
std::vector<std::string> DirectoryLines(const std::string& bytes) {
    std::vector<std::string> lines = CrLfLines(bytes);
    auto dot = std::find(lines.begin(), lines.end(), ".");
    EXPECT_NE(dot, lines.end()) << bytes;
    if (dot == lines.end()) return {};
    EXPECT_EQ(dot - lines.begin() >= 1 ? *(dot - 1) : "", "[Directory]") << bytes;
    return std::vector<std::string>(dot + 1, lines.end());
}

// Each directory must be followed at once by its whole subtree.
void ExpectPreOrder(const std::vector<std::string>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string prefix = list[i] + "\\";
        size_t descendants = 0;
        for (const std::string& other : list) descendants += other.compare(0, prefix.size(), prefix) == 0;
        for (size_t j = i + 1; j <= i + descendants && j < list.size(); ++j) {
            EXPECT_EQ(list[j].compare(0, prefix.size(), prefix), 0)
                << list[j] << " stands where the subtree of " << list[i] << " belongs";
        }
    }
}

// The names in a directory, "." and ".." left out.
std::set<std::string> NamesIn(const std::string& directory) {
    std::set<std::string> names;
    WIN32_FIND_DATAA entry;
    win::FindHandle find(::FindFirstFileA((directory + "*").c_str(), &entry));
    if (!find.IsValid()) return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") names.insert(name);
    } while (::FindNextFileA(find.Get(), &entry));
    return names;
}

}  // namespace

TEST(Varnosel, WithoutArgumentsPrintsUsage) {
    TempDir dir;
    RunResult run = RunVarnosel("", AsCurrentDir(dir));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              DiskLines({"Usage:",
                         "  varnosel config_file [file_pattern]",
                         "     config_file : \x8d\xec\x90\xac\x82\xb7\x82\xe9\x83\x52\x83\x93\x83\x74\x83\x42"
                         "\x83\x4d\x83\x85\x83\x8c\x81\x5b\x83\x56\x83\x87\x83\x93\x83\x74\x83\x40\x83\x43"
                         "\x83\x8b\x96\xbc",
                         "     file_pattern : C\x83\x5c\x81\x5b\x83\x58\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b"
                         "\x83\x70\x83\x5e\x81\x5b\x83\x93(.c.h \x93\x99)"}));
}

TEST(Varnosel, UnwritableTargetIsNamed) {
    TempDir dir;
    MakeDirs(dir / "adir");
    const std::string names[] = {
        "missing\\proj.cfg",
        "adir",                                 // a directory cannot be opened as a file
        "no" + kHyou + "\\" + kHyou + ".cfg",  // the name comes back in its own bytes
    };
    for (const std::string& name : names) {
        RunResult run = RunVarnosel("\"" + name + "\" .c", AsCurrentDir(dir));
        EXPECT_EQ(run.exitCode, 1u) << name;
        EXPECT_EQ(run.err, "\"" + name + "\" file open error\r\n") << name;
    }
}

TEST(Varnosel, WritesSettingsAndDirectoriesOfTheTree) {
    TempDir dir;
    MakeDirs(dir / "src\\lib");
    WriteBytes(dir / "src\\main.c", "int main;\n");
    WriteBytes(dir / "proj.cfg", std::string(500, 'x') + "\r\n");  // an older, longer file

    RunResult run = RunVarnosel("proj.cfg .c.h", AsCurrentDir(dir));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "\"proj.cfg\" written: 3 folders\r\n");
    EXPECT_EQ(ReadBytes(dir / "proj.cfg"),
              DiskLines({"[Settings]", "BASE_DIRECTORY = " + dir.path(), "FILE_PATTERNS = *.c;*.h;",
                         "CTAGS_OPTION = --langmap=c:.c.h", "", "[Directory]", ".", "src", "src\\lib"}));
}

// An argument that is no list of extensions (the form the configuration itself shows,
// extensions with blanks between them) writes nothing: the earlier file stays, and the
// message says what was expected.
TEST(Varnosel, RefusesAnArgumentThatIsNoListOfExtensions) {
    const char* const arguments[] = {
        "\"*.c;*.h\"", "*.c", ".c;.h", ".c,.h", "\".c .h\"", ".c .h", ".c/.h", "c\\h", ".c:",
    };
    TempDir dir;
    const std::string earlier = "[Settings]\r\nBASE_DIRECTORY = C:\\old\\\r\n";
    for (const char* argument : arguments) {
        WriteBytes(dir / "proj.cfg", earlier);
        RunResult run = RunVarnosel(std::string("proj.cfg ") + argument, AsCurrentDir(dir));
        EXPECT_EQ(run.exitCode, 1u) << argument;
        EXPECT_EQ(run.out, "") << argument;
        EXPECT_NE(run.err.find("as .c.h"), std::string::npos) << argument << ": " << run.err;
        EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << argument << ": " << run.err;
        EXPECT_EQ(ReadBytes(dir / "proj.cfg"), earlier) << argument;
    }
    RunResult run = RunVarnosel("new.cfg .c .h", AsCurrentDir(dir));
    EXPECT_EQ(run.err, "\".h\" is one argument too many: give the extensions as one argument, as .c.h; nothing was "
                       "written\r\n");
    EXPECT_FALSE(Exists(dir / "new.cfg"));
}

// Run again, varnosel lists the folders anew and keeps every [Settings] line it does not
// write itself, saying so; the lines of a key it writes are replaced, and said where
// their value changes.
TEST(Varnosel, RunAgainKeepsTheSettingsItDoesNotWrite) {
    TempDir dir;
    MakeDirs(dir / "src\\new");
    const std::string earlier = "\xEF\xBB\xBF[Settings]\r\nBASE_DIRECTORY = C:\\moved\\\r\n"
                                "FILE_PATTERNS = *.c;*.h;\r\n; assembler too\r\nASM_SOURCE_FILE = *.S;\r\n"
                                "CTAGS_OPTION = --langmap=c:.c.h --kinds-c=+p\r\n\r\n"
                                "[Directory]\r\n.\r\nsrc\r\ngone\r\n";
    struct Case {
        const char* extensions;
        std::vector<std::string> settings;  // the lines after BASE_DIRECTORY
        std::string out;
    };
    const std::string written = "\"proj.cfg\" written: 3 folders\r\n";
    const std::string keptAsm = "kept from the earlier file: ; assembler too\r\n"
                                "kept from the earlier file: ASM_SOURCE_FILE = *.S;\r\n";
    const Case cases[] = {
        {"", {"FILE_PATTERNS = *.c;*.h;", "; assembler too", "ASM_SOURCE_FILE = *.S;",
              "CTAGS_OPTION = --langmap=c:.c.h --kinds-c=+p"},
         written + "kept from the earlier file: FILE_PATTERNS = *.c;*.h;\r\n" + keptAsm +
             "kept from the earlier file: CTAGS_OPTION = --langmap=c:.c.h --kinds-c=+p\r\n"
             "replaced: BASE_DIRECTORY = C:\\moved\\\r\n"},
        {".c.h", {"FILE_PATTERNS = *.c;*.h;", "CTAGS_OPTION = --langmap=c:.c.h", "; assembler too",
                  "ASM_SOURCE_FILE = *.S;"},
         written + keptAsm + "replaced: BASE_DIRECTORY = C:\\moved\\\r\n"
                             "replaced: CTAGS_OPTION = --langmap=c:.c.h --kinds-c=+p\r\n"},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "proj.cfg", earlier);
        RunResult run = RunVarnosel(std::string("proj.cfg ") + c.extensions, AsCurrentDir(dir));
        EXPECT_EQ(run.exitCode, 0u) << c.extensions;
        EXPECT_EQ(run.err, "") << c.extensions;
        EXPECT_EQ(run.out, c.out) << c.extensions;
        std::vector<std::string> lines = {"[Settings]", "BASE_DIRECTORY = " + dir.path()};
        lines.insert(lines.end(), c.settings.begin(), c.settings.end());
        lines.insert(lines.end(), {"", "[Directory]", ".", "src", "src\\new"});
        EXPECT_EQ(ReadBytes(dir / "proj.cfg"), DiskLines(lines)) << c.extensions;
    }
    // A file there that cannot be read would lose what was added to it: nothing is written.
    WriteBytes(dir / "proj.cfg", earlier);
    {
        const win::FileHandle locked(::CreateFileA((dir / "proj.cfg").c_str(), GENERIC_READ, 0, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(locked.IsValid());
        RunResult run = RunVarnosel("proj.cfg", AsCurrentDir(dir));
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_EQ(run.err, "\"proj.cfg\" file open error\r\n");
    }
    EXPECT_EQ(ReadBytes(dir / "proj.cfg"), earlier);
}

TEST(Varnosel, ExtensionArgumentBecomesPatternsAndLangmap) {
    struct Case {
        const char* arguments;
        std::vector<std::string> settings;  // the lines after BASE_DIRECTORY
    };
    const Case cases[] = {
        {"proj.cfg", {}},
        {"proj.cfg \"\"", {}},
        {"proj.cfg cpp", {"FILE_PATTERNS = *.cpp;", "CTAGS_OPTION = --langmap=c:.cpp"}},
        {"proj.cfg .c..h.", {"FILE_PATTERNS = *.c;*.h;", "CTAGS_OPTION = --langmap=c:.c.h"}},
        {"proj.cfg .c++.S.asm_x", {"FILE_PATTERNS = *.c++;*.S;*.asm_x;", "CTAGS_OPTION = --langmap=c:.c++.S.asm_x"}},
    };
    for (const Case& c : cases) {
        TempDir dir;  // no subdirectories
        RunResult run = RunVarnosel(c.arguments, AsCurrentDir(dir));
        EXPECT_EQ(run.exitCode, 0u) << c.arguments;
        std::vector<std::string> lines = {"[Settings]", "BASE_DIRECTORY = " + dir.path()};
        lines.insert(lines.end(), c.settings.begin(), c.settings.end());
        lines.insert(lines.end(), {"", "[Directory]", "."});
        EXPECT_EQ(ReadBytes(dir / "proj.cfg"), DiskLines(lines)) << c.arguments;
    }
}

TEST(Varnosel, ListsEveryDirectoryDepthFirst) {
    TempDir dir;
    const std::vector<std::string> tree = {
        "a", "a\\a1", "a\\a1\\deep", "a\\a2", "b", "x.y", kHyou, kHyou + "\\sub",
        "hidden", "hidden\\inner", "system", ".dot",
    };
    for (const std::string& directory : tree) MakeDirs(dir / directory);
    WriteBytes(dir / "a\\file.c", "");
    WriteBytes(dir / "top.txt", "");
    ASSERT_TRUE(SetFileAttributesA((dir / "hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesA((dir / "system").c_str(), FILE_ATTRIBUTE_SYSTEM));

    RunResult run = RunVarnosel("proj.cfg", AsCurrentDir(dir));
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<std::string> listed = DirectoryLines(ReadBytes(dir / "proj.cfg"));
    EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()),
              std::multiset<std::string>(tree.begin(), tree.end()));
    ExpectPreOrder(listed);
}

// A drive root, as a subst or mapped drive often is for a tree: the base ends with two
// backslashes, and every folder is listed all the same.
TEST(Varnosel, DriveRootGivesBaseWithTwoBackslashesAndListsItsFolders) {
    TempDir dir;
    MakeDirs(dir / "root\\s");
    MakeDirs(dir / "root\\src\\lib");
    MakeExactDir(dir / "root\\x.");  // still left out
    MappedDrive drive(dir / "root\\");
    if (drive.drive().empty()) GTEST_SKIP() << "no drive letter could be mapped in the prefix";
    const std::string root = drive.drive() + "\\";
    RunResult run = RunVarnosel("\"" + dir.path() + "proj.cfg\" c", root);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "\"x.\" cannot be named in a configuration: left out\r\n");
    const std::string text = ReadBytes(dir / "proj.cfg");
    const std::vector<std::string> head = {"[Settings]", "BASE_DIRECTORY = " + root + "\\", "FILE_PATTERNS = *.c;",
                                           "CTAGS_OPTION = --langmap=c:.c", "", "[Directory]", "."};
    EXPECT_EQ(text.substr(0, DiskLines(head).size()), DiskLines(head));
    const std::vector<std::string> listed = DirectoryLines(text);
    EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()),
              (std::multiset<std::string>{"s", "src", "src\\lib"}));
    // The library reads back the root and each of its folders.
    ConfigData config;
    UniquePath table;
    ReadConfigData(ReadTextFile(dir / "proj.cfg"), config, table);
    EXPECT_TRUE(config.valid);
    std::set<std::string> paths;
    for (const auto& entry : config.directoryPaths) paths.insert(entry.second);
    EXPECT_EQ(paths, (std::set<std::string>{root, root + "s\\", root + "src\\", root + "src\\lib\\"}));
}

// Every directory of the tree under its real path; a link into the tree is left out, a
// link out of it followed once, under the link's name.
TEST(Varnosel, ListsDirectoriesUnderTheirRealPaths) {
    struct Case {
        const char* what;
        std::vector<std::string> directories;  // below the test's directory; the base is "tree"
        std::vector<UnixLink> links;           // made in the test's directory
        // The directory lines, in either walk order where the order changes them.
        std::vector<std::multiset<std::string>> listings;
    };
    std::vector<UnixLink> toLib;  // many, so that one comes before src whatever the order
    for (int i = 0; i < 8; ++i) toLib.push_back({"tree/alink" + std::to_string(i), "src/lib"});
    const Case cases[] = {
        {"links to a directory of the tree, listed before or after it", {"tree\\src\\lib\\deep"}, toLib,
         {{"src", "src\\lib", "src\\lib\\deep"}}},
        {"links to the parent and to the base",
         {"tree\\a\\deep"},
         {{"tree/a/up", ".."}, {"tree/a/deep/base", "../.."}},
         {{"a", "a\\deep"}}},
        {"two links to itself in every directory",  // each level used to double the walk
         {"tree\\a\\b"},
         {{"tree/a/one", "."}, {"tree/a/two", "."}, {"tree/a/b/one", "."}, {"tree/a/b/two", "."}},
         {{"a", "a\\b"}}},
        {"a link out of the tree, and one back into it",
         {"tree\\a", "outside\\inner"},
         {{"tree/out", "../outside"}, {"outside/inner/back", "../../tree"}},
         {{"a", "out", "out\\inner"}}},
        {"two links to one directory outside, and a link on from there",
         {"tree\\a", "outside\\inner", "further"},
         {{"tree/one", "../outside"}, {"tree/a/two", "../../outside"}, {"outside/on", "../further"}},
         {{"a", "one", "one\\inner", "one\\on"}, {"a", "a\\two", "a\\two\\inner", "a\\two\\on"}}},
        {"a link to the base's parent: the tree itself is not listed again below it",
         {"tree\\a", "sibling"},
         {{"tree/up", ".."}},
         {{"a", "up", "up\\sibling"}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const std::string& directory : c.directories) MakeDirs(dir / directory);
        UnixLinks links(dir.path(), c.links);
        ASSERT_TRUE(links.made()) << c.what;

        RunResult run = RunVarnosel("proj.cfg", dir / "tree");
        EXPECT_EQ(run.exitCode, 0u) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
        const std::vector<std::string> listed = DirectoryLines(ReadBytes(dir / "tree\\proj.cfg"));
        const std::multiset<std::string> walked(listed.begin(), listed.end());
        EXPECT_NE(std::find(c.listings.begin(), c.listings.end(), walked), c.listings.end())
            << c.what << ": " << ::testing::PrintToString(listed);
        ExpectPreOrder(listed);
    }
}

// Each odd name in a line that the reader, which trims lines and takes "[...]" for a
// section, reads back as written; a name that no path can give as it stands is left out
// and said so.
TEST(Varnosel, OddNamesAreWrittenSoThatTheReaderKeepsThem) {
    const std::string kZo = "\x83\x5d";  // ゾ, whose second byte is "]"
    struct Case { std::string directory; std::string line; };  // no line: left out
    const Case cases[] = {
        {"[old]", ".\\[old]"},
        {"[old]\\sub", "[old]\\sub"},
        {"[" + kZo, ".\\[" + kZo},
        {"[x", "[x"},
        {"[x\\y]", ".\\[x\\y]"},
        {"[", "["},
        {kZo, kZo},
        {" [old]", ".\\ [old]"},
        {"[old] ", ".\\[old] \\"},
        {" lead", ".\\ lead"},
        {" lead\\in", ".\\ lead\\in"},
        {"trail ", "trail \\"},
        {"trail \\in ", "trail \\in \\"},
        {"  both  ", ".\\  both  \\"},
        {"x" + kHyou, "x" + kHyou},
        {kHyou + " ", kHyou + " \\"},
        {"aux", "aux"},
        {"con.c", "con.c"},
        {"nul ", "nul \\"},
        {"a..b", "a..b"},
        {".dot", ".dot"},
        {"x.", ""},
        {"...", ""},
        {"a.b.", ""},
    };
    TempDir dir;
    std::multiset<std::string> lines;
    std::string messages;
    for (const Case& c : cases) {
        MakeExactDir(dir / c.directory);
        if (!c.line.empty()) lines.insert(c.line);
        if (c.line.empty()) messages += "\"" + c.directory + "\" cannot be named in a configuration: left out\r\n";
    }
    MakeExactDir(dir / "x.\\below");  // not listed either, and not said again
    // A character that code page 932 lacks (Hangul) comes from the listing as "?".
    // The test's directory is ASCII, so its bytes widen as they are.
    const std::wstring hangul = L"\\\\?\\" + std::wstring(dir.path().begin(), dir.path().end()) + L"x\uD55C";
    ASSERT_TRUE(CreateDirectoryW(hangul.c_str(), nullptr));
    messages += "\"x?\" cannot be named in a configuration: left out\r\n";

    RunResult run = RunVarnosel("proj.cfg", AsCurrentDir(dir));
    RemoveDirectoryW(hangul.c_str());  // which DeleteTree, listing in code page 932, cannot name
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<std::string> listed = DirectoryLines(ReadBytes(dir / "proj.cfg"));
    EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()), lines);
    const std::vector<std::string> said = CrLfLines(run.err);
    const std::vector<std::string> expected = CrLfLines(messages);
    EXPECT_EQ(std::multiset<std::string>(said.begin(), said.end()),
              std::multiset<std::string>(expected.begin(), expected.end()));
}

TEST(Varnosel, FileThatCannotBeReplacedKeepsItsOldBytes) {
    TempDir dir;
    MakeDirs(dir / "src");
    const std::string old = "[Settings]\r\nBASE_DIRECTORY = C:\\old\\\r\n";
    WriteBytes(dir / "proj.cfg", old);
    {
        // A reader that does not share delete, as an editor with the file open may be.
        win::FileHandle reader(::CreateFileA((dir / "proj.cfg").c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(reader.IsValid());
        RunResult run = RunVarnosel("proj.cfg .c", AsCurrentDir(dir));
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_EQ(run.err, "\"proj.cfg\" file open error\r\n");
    }
    EXPECT_EQ(ReadBytes(dir / "proj.cfg"), old);
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"proj.cfg", "src"}));  // no replacement left behind
}

TEST(Varnosel, CurrentDirectoryTooLongForItsBufferFails) {
    // Fewer than 260 characters, but more than 259 bytes in code page 932: the
    // program's 260-byte buffer cannot take it.
    TempDir dir;
    std::string deep = dir.path();
    for (int level = 0; level < 3; ++level) {
        for (int i = 0; i < 40; ++i) deep += kHyou;
        deep += "\\";
    }
    MakeDirs(deep);
    ASSERT_TRUE(Exists(deep));
    ASSERT_GT(deep.size(), 260u);

    // A missing file is not created; an old one keeps its bytes.
    for (const bool hadFile : {false, true}) {
        const std::string old = "[Settings]\r\n";
        if (hadFile) WriteBytes(dir / "proj.cfg", old);
        RunResult run = RunVarnosel("\"" + dir.path() + "proj.cfg\" .c", deep.substr(0, deep.size() - 1));
        EXPECT_EQ(run.err, "GetCurrentDirectory() error\r\n");
        EXPECT_EQ(run.exitCode, 1u);  // an error line is never followed by success
        EXPECT_EQ(Exists(dir / "proj.cfg"), hadFile);
        if (hadFile) {
            EXPECT_EQ(ReadBytes(dir / "proj.cfg"), old);
        }
    }
}
