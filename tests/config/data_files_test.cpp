#include "config/data_files.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/unix_links.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

// The bytes the system writes at the start of each data file.
const std::string kOwnTag = std::string(kTagDataHeader) + "\x01\x02";
const std::string kOwnUni = std::string(kUniquePathHeader) + "\r\n";
const std::string kOwnCsr = std::string(kCursorHistoryHeader) + "\r\n0\r\n0\r\n";
const std::string kOwnRef = std::string(kWordFilterHeader) + "filters";

const char kHere[] = "c:\\cfg\\here\\";
const char kThere[] = "c:\\cfg\\there\\";

}  // namespace

// The names the files have always had: a project's, and the shared ones of calls
// outside any project, beside which older data files may still lie.
TEST(DataFilePath, TheProjectsFileOrTheUnnamedOne) {
    struct Case { const DataFileKind& kind; const char* project; const char* path; };
    const Case cases[] = {
        {kTagDatabaseFile, "proj", "c:\\temp\\proj.tag"},
        {kTagDatabaseFile, "", "c:\\temp\\tag_file"},
        {kUniquePathFile, "proj", "c:\\temp\\proj.uni"},
        {kCursorHistoryFile, "proj", "c:\\temp\\proj.csr"},
        {kCursorHistoryFile, "", "c:\\temp\\csr_file"},
        {kWordFilterFile, "proj", "c:\\temp\\proj.ref"},
        {kWordFilterFile, "", "c:\\temp\\ref_file"},
        {kNameIndexFile, "proj", "c:\\temp\\proj.idx"},
        {kNameIndexFile, "", "c:\\temp\\idx_file"},
        {kTagDatabaseFile, "linux.6", "c:\\temp\\linux.6.tag"},
    };
    for (const Case& c : cases) EXPECT_EQ(DataFilePath("c:\\temp\\", c.project, c.kind), c.path) << c.path;
}

TEST(DataOrigin, ReadsBackWhatItWrites) {
    DataOrigin origin;
    origin.entries = {{"linux", kHere}, {"linux", kThere}, {kHyou, kHere}};
    std::string text;
    WriteDataOrigin(text, origin);
    // Pairs in byte order: 0x95, the first byte of 表, comes after every ASCII letter.
    EXPECT_EQ(text, std::string("#Data Origin Data\nlinux\t") + kHere + "\nlinux\t" + kThere + "\n" + kHyou + "\t" +
                        kHere + "\n");
    DataOrigin read;
    ReadDataOrigin("before the header\n" + text + "no-tab\n\tc:\\x\\\nempty\t\n..\\up\tc:\\x\\\na/b\tc:\\x\\\n" +
                       "com1\tc:\\x\\\nAux.c\tc:\\x\\\nlpt9 .x\tc:\\x\\\n",  // devices to the file functions
                   read);
    EXPECT_EQ(read.entries, origin.entries);  // 表 ends with 0x5C and is still a plain name
    ReadDataOrigin("no header\nlinux\tc:\\x\\\n", read);
    EXPECT_TRUE(read.entries.empty());
}

TEST(IsOwnDataFile, OnlyFilesThatBeginAsTheSystemWritesThem) {
    TempDir dir;
    struct Case { const char* name; std::string bytes; size_t kind; bool own; };
    const Case cases[] = {
        {"a.tag", kOwnTag, 0, true},
        {"b.tag", "another program's tags\n", 0, false},
        {"c.tag", "#Tag Data (binary)\r\n", 0, false},  // the binary header has no CR
        {"d.tag", "#Tag", 0, false},
        {"a.uni", kOwnUni, 1, true},
        {"b.uni", std::string(kUniquePathHeader) + "\nc:\\\tc:\\\n", 1, true},
        {"c.uni", "", 1, false},
        {"d.uni", std::string(kUniquePathHeader) + " \r\n", 1, false},
        {"e.uni", kUniquePathHeader, 1, false},  // the header without its line end
        {"f.uni", std::string(kUniquePathHeader) + "\rx", 1, false},
        {"a.csr", kOwnCsr, 2, true},
        {"b.csr", std::string(kCursorHistoryHeader) + "\n", 2, true},
        {"c.csr", kOwnUni, 2, false},  // another kind's header
        {"a.ref", kOwnRef, 3, true},
        {"b.ref", "#Word Filter Data (binary)\r\n", 3, false},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / c.name, c.bytes);
        EXPECT_EQ(IsOwnDataFile(dir / c.name, kDataFileKinds[c.kind]), c.own) << c.name;
    }
    EXPECT_FALSE(IsOwnDataFile(dir / "missing.tag", kDataFileKinds[0]));
    MakeDirs(dir / "dir.tag");
    EXPECT_FALSE(IsOwnDataFile(dir / "dir.tag", kDataFileKinds[0]));
    // A file named like a device is read as the file, not as the serial port.
    WriteBytes("\\\\?\\" + dir / "com1.tag", kOwnTag);
    EXPECT_TRUE(IsOwnDataFile(dir / "com1.tag", kDataFileKinds[0]));
}

// Only a file on disk is read: a pipe that never writes would hold the clean-up, and
// the call that waits for it, for ever.
TEST(IsOwnDataFile, ReadsNothingButAFileOnDisk) {
    const std::string name = "\\\\.\\pipe\\quivern-data-file-" + std::to_string(GetCurrentProcessId());
    win::FileHandle pipe(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096,
                                          0, nullptr));
    ASSERT_TRUE(pipe.IsValid());
    EXPECT_FALSE(IsOwnDataFile(name, kDataFileKinds[0]));
}

// Only a project that the record holds for this configuration directory, and that is
// gone from it, loses its files, and then only the files the system wrote; a name that
// another configuration directory still claims keeps them.
TEST(DeleteStaleDataFiles, OnlyRecordedFilesOfVanishedProjects) {
    TempDir dir;
    struct Case {
        std::string project;
        std::vector<std::string> recordedFor;
        bool deleted;
    };
    const Case cases[] = {
        {"gone", {kHere}, true},
        {"live", {kHere}, false},          // listed, in another letter case
        {"elsewhere", {kThere}, false},    // made for another configuration directory
        {"shared", {kHere, kThere}, false},  // the other one still has it
        {"unknown", {}, false},            // made before the record, or by someone else
        {kHyou, {kHere}, true},
    };
    DataOrigin origin;
    for (const Case& c : cases) {
        WriteBytes(dir / (c.project + ".tag"), kOwnTag);
        WriteBytes(dir / (c.project + ".uni"), kOwnUni);
        WriteBytes(dir / (c.project + ".csr"), kOwnCsr);
        WriteBytes(dir / (c.project + ".ref"), kOwnRef);
        WriteBytes(dir / (c.project + ".txt"), "not a data file");
        for (const std::string& configDir : c.recordedFor) origin.entries.emplace(c.project, configDir);
    }
    WriteBytes(dir / "foreign.tag", "another program's tags\n");
    origin.entries.emplace("foreign", kHere);
    for (const char* name : {"tag_file", "csr_file", "ref_file"}) WriteBytes(dir / name, kOwnTag);

    DeleteStaleDataFiles(dir.path(), kHere, {"LIVE"}, origin);

    for (const Case& c : cases) {
        for (const char* suffix : {".tag", ".uni", ".csr", ".ref"}) {
            EXPECT_EQ(Exists(dir / (c.project + suffix)), !c.deleted) << c.project << suffix;
        }
        EXPECT_TRUE(Exists(dir / (c.project + ".txt"))) << c.project;
    }
    EXPECT_TRUE(Exists(dir / "foreign.tag"));
    for (const char* name : {"tag_file", "csr_file", "ref_file"}) EXPECT_TRUE(Exists(dir / name)) << name;
    const std::set<std::pair<std::string, std::string>> left = {
        {"elsewhere", kThere}, {"live", kHere}, {"shared", kThere}};
    EXPECT_EQ(origin.entries, left);
}

// Under Wine a delete through a symbolic link deletes its target, wherever that is: the
// target of a data file that is a link stays, and a data directory that is itself
// reached through a link is cleaned up as any other.
TEST(DeleteStaleDataFiles, NeverThroughALink) {
    TempDir dir;
    for (const char* folder : {"data", "outside", "real"}) MakeDirs(dir / folder);
    WriteBytes(dir / "outside\\gone.tag", kOwnTag);  // another tree's database, say
    WriteBytes(dir / "outside\\gone.csr", kOwnCsr);
    WriteBytes(dir / "data\\gone.uni", kOwnUni);
    WriteBytes(dir / "data\\kept.ref", kOwnRef);
    WriteBytes(dir / "real\\old.tag", kOwnTag);
    const UnixLinks files(dir / "data\\", {{"gone.tag", "../outside/gone.tag"},
                                            {"gone.csr", "../outside/gone.csr"},
                                            {"gone.ref", "kept.ref"}});
    const UnixLinks folder(dir.path(), {{"linked", "real"}});
    ASSERT_TRUE(files.made() && folder.made());

    DataOrigin origin;
    origin.entries = {{"gone", kHere}, {"old", kHere}};
    DeleteStaleDataFiles(dir / "data\\", kHere, {}, origin);
    EXPECT_EQ(ReadBytes(dir / "outside\\gone.tag"), kOwnTag);
    EXPECT_EQ(ReadBytes(dir / "outside\\gone.csr"), kOwnCsr);
    EXPECT_EQ(ReadBytes(dir / "data\\kept.ref"), kOwnRef);
    EXPECT_FALSE(Exists(dir / "data\\gone.uni"));

    origin.entries = {{"old", kHere}};
    DeleteStaleDataFiles(dir / "linked\\", kHere, {}, origin);
    EXPECT_FALSE(Exists(dir / "real\\old.tag"));
}
