#include "config/tag_config.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "config/data_files.h"
#include "paths/path.h"
#include "support/test_support.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

// The bytes the system writes at the start of each data file.
const std::string kOwnTag = std::string(kTagDataHeader) + "\x01\x02";
const std::string kOwnUni = std::string(kUniquePathHeader) + "\r\n";
const std::string kOwnCsr = std::string(kCursorHistoryHeader) + "\r\n0\r\n0\r\n";

// A settings file naming cfg\ and data\, and a source tree src\ with src\sub\ and lib\.
class TagConfigTest : public testing::Test {
protected:
    TagConfigTest() {
        MakeDirs(dir / "cfg");
        MakeDirs(dir / "data");
        MakeDirs(dir / "Src\\Sub");
        MakeDirs(dir / "Lib");
        MakeDirs(dir / "Elsewhere");
        WriteBytes(settings, "CONFIG_DIR = \"" + (dir / "cfg") + "\"\r\nTEMP_DIR = \"" + (dir / "data") + "\"\r\n");
    }

    // A project whose base is the fixture directory, listing the given entries.
    void WriteProject(const std::string& name, const std::string& entries, const std::string& settingsLines = "") {
        std::string text = "[Settings]\r\nBASE_DIRECTORY = " + dir.path() + "\r\n" + settingsLines +
                           "\r\n[Directory]\r\n";
        for (char c : entries) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        WriteBytes(dir / ("cfg\\" + name + ".cfg"), text);
    }

    std::unique_ptr<TagConfig> Make(const std::string& currentFile) {
        return std::make_unique<TagConfig>(settings, currentFile);
    }

    // What a flow does first: the configuration, then its clean-up.
    std::unique_ptr<TagConfig> Call(const std::string& currentFile, const std::string& settingsPath = "") {
        auto config = std::make_unique<TagConfig>(settingsPath.empty() ? settings : settingsPath, currentFile);
        config->CleanUpDataFiles();
        return config;
    }

    // The data files of a project, as the system writes them.
    void WriteDataFiles(const std::string& project) {
        WriteBytes(Data(project + ".tag"), kOwnTag);
        WriteBytes(Data(project + ".uni"), kOwnUni);
        WriteBytes(Data(project + ".csr"), kOwnCsr);
    }

    std::string Canonical(const std::string& relative) const { return Lower(dir / relative); }
    std::string Data(const std::string& name) const { return dir / ("data\\" + name); }
    std::string DirInfoFile() const { return ReadBytes(Data("directory_info")); }

    TempDir dir;
    const std::string settings = dir / "quivern.ini";
};

}  // namespace

TEST(CollectProjectNames, BaseNamesOfConfigurationFiles) {
    TempDir dir;
    WriteBytes(dir / "a.cfg", "");
    WriteBytes(dir / "B.cfg", "");
    WriteBytes(dir / ".cfg", "");       // 4 characters: not a project
    WriteBytes(dir / "c.txt", "");
    MakeDirs(dir / "d.cfg");            // a directory is no project either
    WriteBytes("\\\\?\\" + dir / "com1.cfg", "");  // its data files would be the serial port
    WriteBytes("\\\\?\\" + dir / "aux.x.cfg", "");
    std::set<std::string> names;
    EXPECT_TRUE(CollectProjectNames(dir.path(), names));
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), (std::vector<std::string>{"B", "a"}));
    EXPECT_FALSE(CollectProjectNames(dir / "missing\\", names));  // not a listing of nothing
    EXPECT_EQ(names.size(), 2u);
    TempDir empty;
    EXPECT_TRUE(CollectProjectNames(empty.path(), names));
}

TEST(TagConfigDefaults, WithoutSettingsFileBothAreTheTemporaryDirectory) {
    TempDir tmp;
    TempDir source;
    // The process's temporary directory, from TMP or TEMP, is a directory of its own.
    ScopedEnvironment tmpVariable("TMP", tmp.path());
    ScopedEnvironment tempVariable("TEMP", tmp.path());
    WriteBytes(tmp / "old.tag", kOwnTag);
    WriteBytes(tmp / "old.uni", kOwnUni);
    WriteBytes(tmp / "old.csr", kOwnCsr);
    WriteBytes(tmp / "other.tag", "foreign");
    WriteBytes(tmp / "tag_file", kOwnTag);
    WriteBytes(tmp / "csr_file", kOwnCsr);
    for (const std::string& settingsPath : {std::string(), source / "missing\\quivern.ini"}) {
        TagConfig config(settingsPath, source / "a.c");
        EXPECT_EQ(config.dataDir, tmp.path()) << settingsPath;
        EXPECT_EQ(config.configDir, tmp.path()) << settingsPath;
        EXPECT_EQ(config.projectName, "");
    }
    // Without a configuration directory of its own, a call cannot tell a vanished
    // project from one it cannot see: nothing is deleted.
    EXPECT_TRUE(Exists(tmp / "old.tag"));
    EXPECT_TRUE(Exists(tmp / "old.uni"));
    EXPECT_TRUE(Exists(tmp / "old.csr"));
    EXPECT_TRUE(Exists(tmp / "other.tag"));
    EXPECT_TRUE(Exists(tmp / "tag_file"));
    EXPECT_TRUE(Exists(tmp / "csr_file"));
    EXPECT_EQ(ReadBytes(tmp / "directory_info"), "#Directory Information Data\r\n");
}

TEST_F(TagConfigTest, TempDirOnlyMakesItTheConfigurationDirectoryToo) {
    WriteBytes(settings, "TEMP_DIR = " + (dir / "data") + "\n");
    WriteBytes(Data("p.cfg"), "[Settings]\nBASE_DIRECTORY = " + dir.path() + "\n[Directory]\nSrc\n");
    const auto config = Make(dir / "Src\\a.c");
    EXPECT_EQ(config->dataDir, dir / "data\\");
    EXPECT_EQ(config->configDir, dir / "data\\");
    EXPECT_EQ(config->projectName, "p");
    EXPECT_TRUE(config->configData.valid);
}

TEST_F(TagConfigTest, CtagsJobsAndBatchFromTheSettings) {
    const uint32_t processors = std::min(std::max(std::thread::hardware_concurrency(), 1u), 16u);
    struct Case { const char* line; uint32_t jobs; uint32_t batch; };
    const Case cases[] = {
        {"", processors, 128},
        {"CTAGS_JOBS = 1", 1, 128},
        {"CTAGS_JOBS = 8", 8, 128},
        {"CTAGS_JOBS = 0", processors, 128},
        {"CTAGS_JOBS = garbage", processors, 128},
        {"CTAGS_JOBS = 99", 16, 128},
        {"CTAGS_BATCH = 1", processors, 1},
        {"CTAGS_BATCH = 0", processors, 128},
        {"CTAGS_BATCH = 1000", processors, 256},
    };
    for (const Case& c : cases) {
        WriteBytes(settings, "TEMP_DIR = \"" + (dir / "data") + "\"\r\n" + c.line + "\r\n");
        const auto config = Make(dir / "Src\\a.c");
        EXPECT_EQ(config->ctagsJobs, c.jobs) << c.line;
        EXPECT_EQ(config->ctagsBatch, c.batch) << c.line;
    }
}

// A call that cannot see the configuration directory deletes no project's data: not
// when the directory is gone (an offline share), not when CONFIG_DIR is spelled so that
// it is rejected, not without CONFIG_DIR; and a configuration renamed in another case
// still owns its data files. Only a project whose configuration is really gone loses them.
TEST_F(TagConfigTest, TheCleanUpRunsOnlyWithAConfigurationDirectoryItCanSee) {
    WriteProject("Demo", ".\nSrc\n");
    struct Case {
        const char* what;
        std::string settingsText;
        bool oldDeleted;  // old.* were made for cfg\, which no longer has old.cfg
    };
    const std::string data = "TEMP_DIR = \"" + (dir / "data") + "\"\r\n";
    const Case cases[] = {
        {"gone", "CONFIG_DIR = \"" + (dir / "offline") + "\"\r\n" + data, false},
        {"trailing backslash", "CONFIG_DIR = \"" + (dir / "cfg\\") + "\"\r\n" + data, false},
        {"not given", data, false},
        {"seen", "CONFIG_DIR = \"" + (dir / "cfg") + "\"\r\n" + data, true},
    };
    for (const Case& c : cases) {
        WriteDataFiles("demo");
        WriteDataFiles("old");
        WriteBytes(Data("data_origin"), "#Data Origin Data\r\nold\t" + Canonical("cfg\\") + "\r\ndemo\t" +
                                            Canonical("cfg\\") + "\r\n");
        WriteBytes(settings, c.settingsText);
        Call(dir / "Src\\a.c");
        for (const char* extension : {".tag", ".uni", ".csr"}) {
            EXPECT_TRUE(Exists(Data(std::string("demo") + extension))) << c.what << extension;
            EXPECT_EQ(Exists(Data(std::string("old") + extension)), !c.oldDeleted) << c.what << extension;
        }
    }
}

// Two settings files with configuration directories of their own and one data
// directory, named or the system's temporary one: calls through either, in any order,
// keep the other's data files; only a call through the configuration directory that a
// project left deletes its files.
TEST_F(TagConfigTest, ConfigurationDirectoriesSharingADataDirectoryKeepEachOthersFiles) {
    TempDir tmp;
    ScopedEnvironment tmpVariable("TMP", tmp.path());
    ScopedEnvironment tempVariable("TEMP", tmp.path());
    struct Case { const char* what; std::string dataLine; std::string dataDir; };
    const Case cases[] = {
        {"one TEMP_DIR", "TEMP_DIR = \"" + (dir / "data") + "\"\r\n", dir / "data\\"},
        {"the system's temporary directory", "", tmp.path()},
    };
    for (const Case& c : cases) {
        const std::string settingsOf[] = {dir / "setA\\quivern.ini", dir / "setB\\quivern.ini"};
        const std::string projects[] = {"pa", "pb"};
        const std::string sources[] = {dir / "Src\\a.c", dir / "Lib\\b.c"};
        for (int i = 0; i < 2; ++i) {
            const std::string configDir = dir / (std::string(i == 0 ? "cfgA" : "cfgB"));
            MakeDirs(configDir);
            MakeDirs(DirectoryOf(settingsOf[i]));
            WriteBytes(settingsOf[i], "CONFIG_DIR = \"" + configDir + "\"\r\n" + c.dataLine);
            WriteBytes(configDir + "\\" + projects[i] + ".cfg",
                       "[Settings]\r\nBASE_DIRECTORY = " + dir.path() + "\r\n[Directory]\r\n" +
                           DirectoryOf(sources[i]) + "\r\n");
            EXPECT_EQ(Call(sources[i], settingsOf[i])->projectName, projects[i]) << c.what;
            WriteBytes(c.dataDir + projects[i] + ".tag", kOwnTag);  // as the flow goes on to write them
            WriteBytes(c.dataDir + projects[i] + ".csr", kOwnCsr);
        }
        const auto everyFileOf = [&](const std::string& project) {
            return Exists(c.dataDir + project + ".tag") && Exists(c.dataDir + project + ".uni") &&
                   Exists(c.dataDir + project + ".csr");
        };
        for (int round = 0; round < 3; ++round) {
            for (int i : {1, 0}) Call(sources[i], settingsOf[i]);
            EXPECT_TRUE(everyFileOf("pa")) << c.what << " round " << round;
            EXPECT_TRUE(everyFileOf("pb")) << c.what << " round " << round;
        }
        ASSERT_TRUE(DeleteFileA((dir / "cfgA\\pa.cfg").c_str()));
        Call(sources[1], settingsOf[1]);
        EXPECT_TRUE(everyFileOf("pa")) << c.what;  // cfgB never had pa
        Call(sources[0], settingsOf[0]);
        for (const char* suffix : {".tag", ".uni", ".csr"}) EXPECT_FALSE(Exists(c.dataDir + "pa" + suffix)) << c.what;
        EXPECT_TRUE(everyFileOf("pb")) << c.what;
    }
}

// A question asked without writes chooses as a call does, and leaves every file as it was.
TEST_F(TagConfigTest, WithoutWritesNothingChangesOnDisk) {
    WriteProject("a", "Lib\n");
    WriteProject("p", "Src\n");
    WriteDataFiles("old");
    WriteBytes(Data("data_origin"), "#Data Origin Data\r\nold\t" + Canonical("cfg\\") + "\r\n");
    {
        const TagConfig config(settings, dir / "Src\\x.c", ConfigWrites::None);
        config.CleanUpDataFiles();
        EXPECT_EQ(config.projectName, "p");
        EXPECT_EQ(config.configData.directories, std::set<std::string>{Canonical("Src\\")});
        EXPECT_EQ(config.configData.directoryPaths.at(Canonical("Src\\")), dir / "Src\\");
    }
    for (const char* name : {"a.uni", "p.uni", "directory_info"}) EXPECT_FALSE(Exists(Data(name))) << name;
    for (const char* name : {"old.tag", "old.uni", "old.csr"}) EXPECT_TRUE(Exists(Data(name))) << name;
    EXPECT_EQ(ReadBytes(Data("data_origin")), "#Data Origin Data\r\nold\t" + Canonical("cfg\\") + "\r\n");
}

TEST_F(TagConfigTest, ProjectChoiceAndTheCache) {
    WriteProject("a", ".\nSrc\n");
    WriteProject("B", "Src\nLib\n");
    const std::string src = Canonical("Src\\");
    const std::string header = "#Directory Information Data\r\n";

    // Byte order puts "B" first; the cache learns the choice.
    EXPECT_EQ(Make(dir / "Src\\main.c")->projectName, "B");
    EXPECT_EQ(DirInfoFile(), header + src + "\tB\r\n");

    // A cache naming a project that still lists the directory wins the tie.
    WriteBytes(Data("directory_info"), header + src + "\ta\r\n");
    {
        const auto config = Make(dir / "Src\\main.c");
        EXPECT_EQ(config->projectName, "a");
        EXPECT_EQ(config->configData.directories.count(src), 1u);
        EXPECT_EQ(config->configData.directories.size(), 2u);
    }
    EXPECT_EQ(DirInfoFile(), header + src + "\ta\r\n");

    // The cached project stopped listing it: every project is probed again and the
    // cache corrected.
    WriteProject("a", ".\n");
    EXPECT_EQ(Make(dir / "Src\\main.c")->projectName, "B");
    EXPECT_EQ(DirInfoFile(), header + src + "\tB\r\n");

    // Now none lists it: the entry goes and the made-up configuration is used.
    WriteProject("B", "Lib\n");
    EXPECT_EQ(Make(dir / "Src\\main.c")->projectName, "");
    EXPECT_EQ(DirInfoFile(), header);
}

TEST_F(TagConfigTest, VanishedProjectLosesItsCacheEntryAndDataFiles) {
    WriteProject("live", "Lib\n");
    WriteProject("gone", "Src\n");
    Call(dir / "Src\\x.c");  // records that gone's data files are made for cfg, and writes gone.uni
    WriteBytes(Data("gone.tag"), kOwnTag);
    WriteBytes(Data("gone.csr"), kOwnCsr);
    ASSERT_TRUE(DeleteFileA((dir / "cfg\\gone.cfg").c_str()));

    const std::string header = "#Directory Information Data\r\n";
    WriteBytes(Data("directory_info"), header + Canonical("Src\\") + "\tgone\r\n" + Canonical("Lib\\") +
                                           "\tlive\r\n" + Canonical("Removed\\") + "\tlive\r\n");
    WriteDataFiles("unknown");  // the system's own files, from before the record was kept
    for (const char* extension : {".tag", ".uni", ".csr"}) {
        WriteBytes(Data(std::string("foreign") + extension), "another program's\r\n");
    }
    WriteBytes(Data("live.tag"), kOwnTag);
    WriteBytes(Data("tag_file"), kOwnTag);
    WriteBytes(Data("csr_file"), kOwnCsr);
    {
        const auto config = Call(dir / "Elsewhere\\x.c");
        EXPECT_EQ(config->dirInfo.entries, (std::map<std::string, std::string>{{Canonical("Lib\\"), "live"}}));
    }
    for (const char* extension : {".tag", ".uni", ".csr"}) {
        EXPECT_FALSE(Exists(Data(std::string("gone") + extension))) << extension;
        EXPECT_TRUE(Exists(Data(std::string("unknown") + extension))) << extension;
        EXPECT_TRUE(Exists(Data(std::string("foreign") + extension))) << extension;
    }
    EXPECT_TRUE(Exists(Data("live.tag")));
    EXPECT_TRUE(Exists(Data("tag_file")));
    EXPECT_TRUE(Exists(Data("csr_file")));
    EXPECT_EQ(DirInfoFile(), header + Canonical("Lib\\") + "\tlive\r\n");
    EXPECT_EQ(ReadBytes(Data("data_origin")), "#Data Origin Data\r\nlive\t" + Canonical("cfg\\") + "\r\n");
}

TEST_F(TagConfigTest, MadeUpConfigurationForAnUnclaimedDirectory) {
    WriteProject("p", "Src\n", "FILE_PATTERNS = *.s\r\n");
    // A subdirectory of a listed directory is not part of the project.
    const std::string file = dir / "Src\\Sub\\Main.c";
    const auto config = Make(file);
    EXPECT_EQ(config->projectName, "");
    EXPECT_FALSE(config->configData.valid);
    EXPECT_EQ(config->configData.baseDirectory, "");
    EXPECT_EQ(config->configData.directories, std::set<std::string>{Canonical("Src\\Sub\\")});
    EXPECT_EQ(config->configData.directoryPaths,
              (std::map<std::string, std::string>{{Canonical("Src\\Sub\\"), dir / "Src\\Sub\\"}}));
    EXPECT_EQ(config->configData.filePatterns, (std::set<std::string>{"*.c", "*.cpp", "*.h"}));
    EXPECT_TRUE(config->dirInfo.entries.empty());
}

TEST_F(TagConfigTest, PatternsOfTheProjectOrTheDefaults) {
    WriteProject("p", "Src\n", "C_SOURCE_FILE = *.C;*.H\r\n");
    WriteProject("q", "Lib\n");
    // The file name matches no pattern: only its directory counts.
    EXPECT_EQ(Make(dir / "Src\\notes.txt")->configData.filePatterns, (std::set<std::string>{"*.c", "*.h"}));
    const auto config = Make(dir / "Lib\\x.asm");
    EXPECT_EQ(config->projectName, "q");
    EXPECT_EQ(config->configData.filePatterns, (std::set<std::string>{"*.c", "*.cpp", "*.h"}));
}

TEST_F(TagConfigTest, UnresolvableDirectoriesGiveAnEmptyConfiguration) {
    WriteProject("p", "Src\n");
    const auto config = Make(dir / "Missing\\a.c");
    EXPECT_EQ(config->projectName, "");
    EXPECT_TRUE(config->configData.directories.empty());
    EXPECT_EQ(config->configData.filePatterns, (std::set<std::string>{"*.c", "*.cpp", "*.h"}));

    // An invalid configuration (its base does not resolve) is never chosen.
    WriteBytes(dir / "cfg\\p.cfg", "[Settings]\nBASE_DIRECTORY = " + (dir / "Missing") + "\n[Directory]\n" +
                                       (dir / "Src") + "\n");
    EXPECT_EQ(Make(dir / "Src\\a.c")->projectName, "");
}

TEST_F(TagConfigTest, FileWithoutBackslashIsInTheDriveRoot) {
    std::string root;
    ASSERT_TRUE(NormalizePath(root, "\\"));
    const auto config = Make("a.c");
    EXPECT_EQ(config->configData.directories, std::set<std::string>{root});
    EXPECT_EQ(config->configData.directoryPaths.at(root), "\\");
}

TEST_F(TagConfigTest, ToConfiguredPathGivesTheConfiguredSpelling) {
    WriteProject("p", "Src\n" + Canonical("Lib"));
    const auto config = Make(dir / "Src\\a.c");
    ASSERT_EQ(config->projectName, "p");
    struct Case { std::string path, configured; };
    const Case cases[] = {
        {Canonical("Src\\main.c"), dir / "Src\\main.c"},
        {Canonical("Lib\\x.h"), Canonical("Lib\\x.h")},             // configured in lower case
        {Canonical("Src\\Sub\\main.c"), Canonical("Src\\Sub\\main.c")},  // not a project directory
        {dir / "Src\\main.c", dir / "Src\\main.c"},                 // keys are canonical
        {"main.c", "main.c"},
    };
    const auto configured = [&config](std::string& path) { config->ToConfiguredPath(path); };
    for (const Case& c : cases) EXPECT_EQ(Changed(c.path, configured), c.configured) << c.path;

    const auto madeUp = Make(dir / "Elsewhere\\x.c");
    std::string path = Canonical("Elsewhere\\y.c");
    madeUp->ToConfiguredPath(path);
    EXPECT_EQ(path, dir / "Elsewhere\\y.c");
}

TEST_F(TagConfigTest, UniquePathFileKeepsWhatTheLastReadingUsed) {
    WriteProject("p", "Src\nLib\n.\n");
    // From an earlier configuration: a directory no longer listed, and a stale answer.
    WriteBytes(Data("p.uni"), std::string(kUniquePathHeader) + "\r\n" + (dir / "Elsewhere\\") + "\t" +
                                  Canonical("Elsewhere\\") + "\r\n" + (dir / "Lib\\") + "\t" +
                                  Canonical("Gone\\") + "\r\n");
    const std::string expected = std::string(kUniquePathHeader) + "\r\n" +
                                 dir.path() + "\t" + Lower(dir.path()) + "\r\n" +
                                 dir / ".\\" + "\t" + Lower(dir.path()) + "\r\n" +
                                 dir / "Lib\\" + "\t" + Canonical("Lib\\") + "\r\n" +
                                 dir / "Src\\" + "\t" + Canonical("Src\\") + "\r\n";
    Make(dir / "Src\\a.c");
    EXPECT_EQ(ReadBytes(Data("p.uni")), expected);
    // Read again: the same entries, now all from the file.
    Make(dir / "Lib\\a.c");
    EXPECT_EQ(ReadBytes(Data("p.uni")), expected);
}

TEST_F(TagConfigTest, EveryProbedProjectRewritesItsUniquePathFile) {
    WriteProject("a", "Lib\n");
    WriteProject("b", "Src\n");
    WriteProject("c", "Elsewhere\n");
    Make(dir / "Src\\a.c");
    EXPECT_TRUE(Exists(Data("a.uni")));
    EXPECT_TRUE(Exists(Data("b.uni")));
    EXPECT_FALSE(Exists(Data("c.uni")));  // the probe stopped at b
}

TEST_F(TagConfigTest, LockedDirectoryCacheStaysWhole) {
    WriteProject("p", "Src\n");
    const std::string old = "#Directory Information Data\r\n" + Canonical("Lib\\") + "\tp\r\n";
    WriteBytes(Data("directory_info"), old);
    {
        std::unique_ptr<TagConfig> config = Make(dir / "Src\\a.c");
        EXPECT_EQ(config->projectName, "p");
        // Another process holds the cache open and shares nothing while the call ends.
        win::FileHandle lock(CreateFileA(Data("directory_info").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock.IsValid());
        config.reset();
    }
    EXPECT_EQ(DirInfoFile(), old);

    // A data directory that vanished during the call: nothing is written anywhere.
    {
        const auto config = Make(dir / "Src\\a.c");
        DeleteTree(dir / "data");
    }
    EXPECT_FALSE(Exists(dir / "data"));
}
