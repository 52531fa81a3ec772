// quivern-host check on the set-ups a new user meets, run from where the archive puts
// the host: what it says, its exit code, and that it changes no file.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "installed_layout.h"
#include "support/test_support.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

typedef std::map<std::string, std::string> Snapshot;  // relative path -> bytes

void TakeSnapshot(const std::string& directory, const std::string& prefix, Snapshot& snapshot) {
    WIN32_FIND_DATAA entry;
    win::FindHandle find(::FindFirstFileA((directory + "*").c_str(), &entry));
    if (!find.IsValid()) return;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            TakeSnapshot(directory + name + "\\", prefix + name + "\\", snapshot);
        } else {
            snapshot[prefix + name] = ReadBytes(directory + name);
        }
    } while (::FindNextFileA(find.Get(), &entry));
}

std::string SystemDirectory() {
    char buffer[MAX_PATH];
    const UINT length = ::GetSystemDirectoryA(buffer, MAX_PATH);
    return std::string(buffer, length);
}

// Which ctags.exe the program search finds: the real Windows one (Debian's through the
// bridge where this machine has no Windows build), none, a program that is no ctags, or
// one that names another ctags and writes no tag (tests/bridge/not_ctags.cpp).
enum class Ctags { Real, None, NotUniversal, OtherCtags };

struct Checked {
    DWORD exitCode = 99;
    std::string out;
};

class SetupCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"Quivern\\projects", "Quivern\\data", "Tree\\Src", "Tree\\Lib", "NotCtags"}) {
            MakeDirs(dir_ / sub);
        }
        host_ = installed_layout::Install(Settings());
        WriteBytes(Main(), "static int twice(int n) { return 2 * n; }\nint main(void) { return twice(1); }\n");
        WriteBytes(dir_ / "Tree\\Lib\\List.c", "int list_length(void) { return 3; }\n");
        // Another program under the name ctags.exe: it answers, but with no tags.
        ::CopyFileA((SystemDirectory() + "\\hostname.exe").c_str(), (dir_ / "NotCtags\\ctags.exe").c_str(), FALSE);
    }

    std::string Settings() const { return dir_ / "Quivern"; }
    std::string Main() const { return dir_ / "Tree\\Src\\Main.c"; }
    std::string WorkingIni() const {
        return "CONFIG_DIR = \"" + Settings() + "\\projects\"\r\nTEMP_DIR = \"" + Settings() + "\\data\"\r\n";
    }
    // The project "tree" with these [Directory] lines.
    std::string Project(const std::string& directories) const {
        return "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Tree" + "\r\nFILE_PATTERNS = *.c;\r\n\r\n[Directory]\r\n" +
               directories;
    }
    void Arrange(const std::string& ini, const std::string& cfg) {
        if (ini.empty()) {
            ::DeleteFileA((Settings() + "\\quivern.ini").c_str());
        } else {
            WriteBytes(Settings() + "\\quivern.ini", ini);
        }
        WriteBytes(Settings() + "\\projects\\tree.cfg", cfg);
    }

    // The ctags the program search finds, for the life of the object.
    std::unique_ptr<ScopedEnvironment> PathWith(Ctags ctags) {
        const std::string system = SystemDirectory() + ";" + SystemDirectory().substr(0, SystemDirectory().rfind('\\'));
        std::string first;
        if (ctags == Ctags::Real) {
            const std::string windows = WindowsCtagsProgram();
            first = windows.empty() ? BuiltFile("tests\\bridge") : windows.substr(0, windows.rfind('\\'));
        } else if (ctags == Ctags::NotUniversal) {
            first = dir_ / "NotCtags";
        } else if (ctags == Ctags::OtherCtags) {
            first = BuiltFile("tests\\not-ctags");
        }
        return std::make_unique<ScopedEnvironment>("PATH", first.empty() ? system : first + ";" + system);
    }

    Checked Check(const std::string& file, bool english = true, const std::string& host = "") {
        std::string commandLine = "\"" + (host.empty() ? host_ : host) + "\"" + (english ? " --english" : "") +
                                  " check \"" + Settings() + "\"";
        if (!file.empty()) commandLine += " \"" + file + "\"";
        const RunResult run = RunProgram(commandLine);
        EXPECT_TRUE(run.started) << commandLine;
        return {run.exitCode, run.out};
    }

    TempDir dir_;
    std::string host_;
};

TEST_F(SetupCheckTest, SaysWhatEachSetUpMeetsAndWhetherASearchCanWork) {
    const std::string missing = Settings() + "\\nowhere";
    const std::string src = dir_ / "Tree\\Src\\";
    struct Case {
        const char* setUp;
        std::string ini, cfg;
        Ctags ctags;
        DWORD exitCode;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"no quivern.ini", "", Project("Src\r\n"), Ctags::Real, 1,
         {"Settings file " + Settings() + "\\quivern.ini does not exist", "belongs to no project",
          "run varnosel in the top folder"}},
        {"an ini naming a missing folder", "CONFIG_DIR = \"" + missing + "\"\r\nTEMP_DIR = \"" + Settings() + "\\data\"\r\n",
         Project("Src\r\n"), Ctags::Real, 1,
         {"line 1, CONFIG_DIR: there is no folder " + missing,
          "Project configurations: " + Settings() + "\\data\\ (the CONFIG_DIR folder " + missing + " does not exist",
          "belongs to no project"}},
        {"no project for the file", WorkingIni(), Project(".\r\nLib\r\n"), Ctags::Real, 1,
         {"no project configuration lists its folder " + src, "tree.cfg lists " + dir_ / "Tree\\ but not this folder",
          "run varnosel again in " + dir_ / "Tree\\"}},
        {"no ctags on PATH", WorkingIni(), Project("Src\r\n"), Ctags::None, 1,
         {"belongs to project tree", "no ctags.exe found", "Install Universal Ctags for Windows"}},
        {"a ctags that is not Universal Ctags", WorkingIni(), Project("Src\r\n"), Ctags::NotUniversal, 1,
         {"ctags: " + dir_ / "NotCtags\\ctags.exe", "Warning: this is not Universal Ctags",
          "writes no tags in the extended format"}},
        {"a working set-up", WorkingIni(), Project("Src\r\nLib\r\n"), Ctags::Real, 0,
         {"belongs to project tree: tree.cfg lists its folder " + src, "version: Universal Ctags",
          "tags in the extended format: 2", "Result: a search from " + Main() + " can work."}},
        {"Universal Ctags only, and it runs", WorkingIni() + "CTAGS_UNIVERSAL_ONLY = 1\r\n", Project("Src\r\n"),
         Ctags::Real, 0, {"line 3, CTAGS_UNIVERSAL_ONLY: a ctags that is not Universal Ctags indexes nothing"}},
        {"Universal Ctags only, and another ctags first on PATH", WorkingIni() + "CTAGS_UNIVERSAL_ONLY = 1\r\n",
         Project("Src\r\n"), Ctags::OtherCtags, 1,
         {"version: Exuberant Ctags 5.8", "so a search refuses this ctags",
          BuiltFile("tests\\not-ctags\\ctags.exe") + " is not Universal Ctags"}},
        {"a configuration saved with a byte order mark", WorkingIni(), "\xEF\xBB\xBF" + Project("Src\r\n"), Ctags::Real, 0,
         {"tree.cfg is saved as UTF-8 with a byte order mark", "save it as ANSI", "belongs to project tree"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setUp);
        Arrange(c.ini, c.cfg);
        const auto path = PathWith(c.ctags);
        const Checked checked = Check(Main());
        EXPECT_EQ(checked.exitCode, c.exitCode) << checked.out;
        for (const std::string& words : c.said) EXPECT_NE(checked.out.find(words), std::string::npos) << words << "\n" << checked.out;
    }
}

// A quivern.dll of the other width beside the host, as when the wrong folder was copied.
TEST_F(SetupCheckTest, NamesADllOfTheOtherWidth) {
    std::string other = BuiltFile(std::string("..\\") + installed_layout::OtherArch() + "\\quivern.dll");
    if (!Exists(other)) GTEST_SKIP() << "the other width is not built: " << other;
    Arrange(WorkingIni(), Project("Src\r\n"));
    const auto path = PathWith(Ctags::Real);
    ASSERT_TRUE(::CopyFileA(other.c_str(), (Settings() + "\\" + installed_layout::Arch() + "\\quivern.dll").c_str(), FALSE));
    const Checked checked = Check(Main());
    EXPECT_EQ(checked.exitCode, 1u);
    const std::string widths = sizeof(void*) == 8 ? "it is 32-bit, so this 64-bit" : "it is 64-bit, so this 32-bit";
    EXPECT_NE(checked.out.find(widths + " quivern-host cannot load it"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("Use quivern.dll and quivern-host.exe of the same folder"), std::string::npos);
}

// A call would drop the cache entry of a project that is gone and the unused entry of
// the unique path table and write both back, and may delete the stale tags of that
// project; the check lists the files and leaves every byte where it was. The search
// afterwards shows that the fixture would have seen a write.
TEST_F(SetupCheckTest, ChangesNoFile) {
    Arrange(WorkingIni(), Project("Src\r\n"));
    const auto path = PathWith(Ctags::Real);
    const RunResult search = RunProgram("\"" + host_ + "\" label \"" + Settings() + "\" \"" + Main() + "\" twice");
    ASSERT_EQ(search.exitCode, 0u) << search.out << search.err;
    const std::string data = Settings() + "\\data\\";
    WriteBytes(data + "gone.tag", ReadBytes(data + "tree.tag"));
    WriteBytes(data + "directory_info", ReadBytes(data + "directory_info") + Lower(dir_ / "Tree\\Lib\\") + "\tgone\r\n");
    WriteBytes(data + "tree.uni", ReadBytes(data + "tree.uni") + Settings() + "\\\t" + Lower(Settings()) + "\\\r\n");
    Snapshot before, after, searched;
    TakeSnapshot(dir_.path(), "", before);

    const Checked checked = Check(Main());
    EXPECT_EQ(checked.exitCode, 0u) << checked.out;
    EXPECT_NE(checked.out.find("Data files in " + data), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("  tree.tag  "), std::string::npos) << checked.out;
    TakeSnapshot(dir_.path(), "", after);
    EXPECT_TRUE(after == before) << "the check changed a file";

    RunProgram("\"" + host_ + "\" label \"" + Settings() + "\" \"" + Main() + "\" twice");
    TakeSnapshot(dir_.path(), "", searched);
    EXPECT_NE(searched["Quivern\\data\\directory_info"], before["Quivern\\data\\directory_info"]);
    EXPECT_NE(searched["Quivern\\data\\tree.uni"], before["Quivern\\data\\tree.uni"]);
}

// Windows here speaks Japanese (code page 932): so does the check, unless told otherwise.
TEST_F(SetupCheckTest, SpeaksTheUsersLanguage) {
    Arrange(WorkingIni(), Project("Src\r\n"));
    const auto path = PathWith(Ctags::Real);
    const std::string result = "\x8c\x8b\x89\xca: ";  // 結果
    const Checked japanese = Check(Main(), false);
    EXPECT_EQ(japanese.exitCode, 0u) << japanese.out;
    EXPECT_NE(japanese.out.find(result + Main()), std::string::npos) << japanese.out;
    const Checked english = Check(Main(), true);
    EXPECT_NE(english.out.find("Result: "), std::string::npos) << english.out;
    EXPECT_EQ(english.out.find(result), std::string::npos) << english.out;
}

// Without a file the check looks at the set-up alone.
TEST_F(SetupCheckTest, WithoutAFileChecksTheSetUp) {
    Arrange(WorkingIni(), Project("Src\r\n"));
    const auto path = PathWith(Ctags::Real);
    const Checked working = Check("");
    EXPECT_EQ(working.exitCode, 0u) << working.out;
    EXPECT_NE(working.out.find("tree.cfg: base folder " + dir_ / "Tree\\, folders listed: 1"), std::string::npos) << working.out;
    const auto none = PathWith(Ctags::None);
    EXPECT_EQ(Check("").exitCode, 1u);
}

// A CONFIG_DIR line that is not read: the fix given is that of the line, not a
// configuration to put into the folder the check fell back on.
TEST_F(SetupCheckTest, TheFixIsThatOfTheSettingsLineItNamed) {
    const std::string data = "TEMP_DIR = \"" + Settings() + "\\data\"\r\n";
    struct Case {
        std::string line;
        std::string fix;
    };
    const Case cases[] = {
        {"CONFIG_DIR = \"" + Settings() + "\\projcts\"",
         "Line 1 of quivern.ini: the CONFIG_DIR folder " + Settings() + "\\projcts does not exist."},
        {"config_dir = \"" + Settings() + "\\projects\"", "Line 1 of quivern.ini: write the key in capitals, CONFIG_DIR."},
        {"CONFIG_DIR = \"" + Settings() + "\\projects\\\"",
         "Line 1 of quivern.ini: remove the backslash before the closing double quote"},
    };
    const auto path = PathWith(Ctags::Real);
    for (const Case& c : cases) {
        Arrange(c.line + "\r\n" + data, Project("Src\r\n"));
        for (const std::string& file : {Main(), std::string()}) {
            const Checked checked = Check(file);
            EXPECT_EQ(checked.exitCode, 1u) << c.line << "\n" << checked.out;
            EXPECT_NE(checked.out.find(c.fix), std::string::npos) << c.line << "\n" << checked.out;
            EXPECT_EQ(checked.out.find("put the NAME.cfg it writes into"), std::string::npos) << checked.out;
        }
    }
}

// A settings file saved as UTF-8 is named, and told to be saved as ANSI; its byte order
// mark is skipped, so that an ASCII one still works. Japanese folder names in UTF-8 are
// other characters in code page 932: that is a problem.
TEST_F(SetupCheckTest, ASettingsFileSavedAsUtf8IsNamed) {
    MakeDirs(Settings() + "\\" + kHyou);
    const std::string utf8Hyou = "\xE8\xA1\xA8";  // 表 in UTF-8
    const auto path = PathWith(Ctags::Real);
    struct Case {
        std::string ini;
        DWORD exitCode;
        std::vector<std::string> said;
    };
    const std::string ini = Settings() + "\\quivern.ini";
    const Case cases[] = {
        {"\xEF\xBB\xBF" + WorkingIni(), 0,
         {ini + " is saved as UTF-8 with a byte order mark", "line 1, CONFIG_DIR: project configurations are in"}},
        {WorkingIni() + "TEMP_DIR = \"" + Settings() + "\\" + utf8Hyou + "\"\r\n", 1,
         {ini + " is saved as UTF-8.", "Save " + ini + " as ANSI"}},
    };
    for (const Case& c : cases) {
        Arrange(c.ini, Project("Src\r\n"));
        const Checked checked = Check(Main());
        EXPECT_EQ(checked.exitCode, c.exitCode) << checked.out;
        for (const std::string& words : c.said) EXPECT_NE(checked.out.find(words), std::string::npos) << words << "\n" << checked.out;
        EXPECT_EQ(checked.out.find("not used"), std::string::npos) << checked.out;
    }
}

// The example quivern.ini, with its folders written in, gives no line it does not use:
// its comments are no settings.
TEST_F(SetupCheckTest, TheExampleSettingsFileHasNoUnusedLine) {
    std::string path = "Z:" QUIVERN_SOURCE_DIR "/samples/macros/quivern.ini";
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    std::string ini = ReadBytes(path);
    for (const char* folder : {"projects", "data"}) {
        const std::string example = std::string("C:\\Users\\me\\AppData\\Local\\quivern\\") + folder;
        const size_t at = ini.find(example);
        ASSERT_NE(at, std::string::npos) << example;
        ini.replace(at, example.size(), Settings() + "\\" + folder);
    }
    Arrange(ini, Project("Src\r\n"));
    const auto ctags = PathWith(Ctags::Real);
    const Checked checked = Check(Main());
    EXPECT_EQ(checked.exitCode, 0u) << checked.out;
    EXPECT_EQ(checked.out.find("not used"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("CTAGS_UNIVERSAL_ONLY: a ctags that is not Universal Ctags indexes nothing"),
              std::string::npos) << checked.out;
}

// A file that a search would find no definitions in says so, and why.
TEST_F(SetupCheckTest, AFileThatGivesNoDefinitionsSaysWhy) {
    const auto path = PathWith(Ctags::Real);
    struct Case {
        const char* file;
        const char* patterns;
        DWORD exitCode;
        std::vector<std::string> said;
    };
    const std::string cfg = Settings() + "\\projects\\tree.cfg";
    const Case cases[] = {
        {"notes.txt", "*.c;", 1,
         {"its name matches none of the project's patterns *.c;", "Add *.txt to FILE_PATTERNS in " + cfg}},
        {"defs.qvx", "*.c;*.qvx;", 1,
         {"ctags knows no language for it (no --langmap gives the extension .qvx a language)",
          "Give the extension .qvx a language in the CTAGS_OPTION of " + cfg}},
        {"empty.c", "*.c;", 0, {"ctags reads it as C and finds no definition in it"}},
    };
    for (const Case& c : cases) {
        const std::string file = dir_ / "Tree\\Src\\" + c.file;
        WriteBytes(file, std::string(c.file) == "empty.c" ? "/* nothing yet */\n" : "int defined_here(void) { return 1; }\n");
        std::string project = Project("Src\r\n");
        project.replace(project.find("*.c;"), 4, c.patterns);
        Arrange(WorkingIni(), project);
        const Checked checked = Check(file);
        EXPECT_EQ(checked.exitCode, c.exitCode) << c.file << "\n" << checked.out;
        for (const std::string& words : c.said) EXPECT_NE(checked.out.find(words), std::string::npos) << words << "\n" << checked.out;
    }
}

// After the options changed, the check says that the next search makes every tag anew.
TEST_F(SetupCheckTest, SaysWhenTheNextSearchIndexesEveryFileAgain) {
    Arrange(WorkingIni(), Project("Src\r\n"));
    const auto path = PathWith(Ctags::Real);
    const RunResult search = RunProgram("\"" + host_ + "\" label \"" + Settings() + "\" \"" + Main() + "\" twice");
    ASSERT_EQ(search.exitCode, 0u) << search.out << search.err;
    EXPECT_EQ(Check(Main()).out.find("indexes every file again"), std::string::npos);
    std::string project = Project("Src\r\n");
    project.insert(project.find("\r\n\r\n"), "\r\nCTAGS_OPTION = --kinds-c=+p");
    Arrange(WorkingIni(), project);
    const Checked checked = Check(Main());
    EXPECT_EQ(checked.exitCode, 0u) << checked.out;
    EXPECT_NE(checked.out.find("the stored tags were made by another ctags or with other options"), std::string::npos)
        << checked.out;
}

// A file in no project has the data files of calls outside any project, each of them
// listed with the others.
TEST_F(SetupCheckTest, ListsEveryDataFileOfCallsOutsideAnyProject) {
    Arrange(WorkingIni(), Project("Src\r\n"));
    const auto path = PathWith(Ctags::Real);
    const char* const unnamed[] = {"tag_file", "idx_file", "csr_file", "ref_file", "ctg_file"};
    for (const char* name : unnamed) WriteBytes(Settings() + "\\data\\" + name, "data");
    const Checked checked = Check(dir_ / "Tree\\Lib\\List.c");  // Lib is in no project
    for (const char* name : unnamed) {
        EXPECT_NE(checked.out.find("  " + std::string(name) + "  "), std::string::npos) << name << "\n" << checked.out;
    }
}

// A data file of the project's that a search cannot write: a folder of its name.
TEST_F(SetupCheckTest, AFolderNamedAsADataFileIsNamed) {
    Arrange(WorkingIni(), Project("Src\r\n"));
    const auto path = PathWith(Ctags::Real);
    const std::string folder = Settings() + "\\data\\tree.tag";
    MakeDirs(folder);
    const Checked checked = Check(Main());
    EXPECT_EQ(checked.exitCode, 1u) << checked.out;
    EXPECT_NE(checked.out.find(folder + " is a folder: a search cannot write its data file"), std::string::npos)
        << checked.out;
    EXPECT_NE(checked.out.find(folder + " is a folder: move it elsewhere or delete it."), std::string::npos)
        << checked.out;
}

// A data folder that is full or cannot be written (a tmpfs of with-small-disk.sh, which
// this test fills, or which is mounted read-only): every search would fail, and the
// check says so, naming the folder.
TEST_F(SetupCheckTest, ADataFolderOnASmallDiskThatTakesNoFile) {
    char variable[MAX_PATH];
    if (GetEnvironmentVariableA("QUIVERN_SMALL_DISK", variable, sizeof variable) == 0) {
        GTEST_SKIP() << "runs on the small disk of with-small-disk.sh";
    }
    const std::string disk = WindowsDirFromEnv("QUIVERN_SMALL_DISK");
    if (GetEnvironmentVariableA("QUIVERN_SMALL_DISK_READ_ONLY", variable, sizeof variable) == 0) {
        ULARGE_INTEGER free = {};
        ASSERT_TRUE(GetDiskFreeSpaceExA(disk.c_str(), &free, nullptr, nullptr));
        WriteBytes(disk + "filler", std::string(static_cast<size_t>(free.QuadPart), 'x'));
    }
    Arrange("CONFIG_DIR = \"" + Settings() + "\\projects\"\r\nTEMP_DIR = \"" + disk.substr(0, disk.size() - 1) +
                "\"\r\n",
            Project("Src\r\n"));
    const auto path = PathWith(Ctags::Real);
    const Checked checked = Check(Main());
    EXPECT_EQ(checked.exitCode, 1u) << checked.out;
    EXPECT_NE(checked.out.find("No file can be made in the data folder " + disk), std::string::npos) << checked.out;
    DeleteFileA((disk + "filler").c_str());
}

}  // namespace
