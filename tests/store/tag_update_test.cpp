// The incremental update: what is indexed again, what is dropped, and what an
// unchanged project costs (no ctags run at all).
#include "store/tag_update.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <thread>

#include "support/project_fixture.h"
#include "support/byte_image.h"
#include "support/window_driver.h"
#include "query/tag_lookup.h"
#include "win/handle.h"

using namespace testing_support;
using namespace window_driver;

namespace {

// Creates a file whose full path may be longer than the ANSI calls accept.
void WriteLongNamedFile(const std::string& path) {
    std::wstring wide(L"\\\\?\\");
    for (char c : path) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

// A C file of `functions` functions, <name>_0, <name>_1, ...
std::string CSource(const std::string& name, int functions) {
    std::string text;
    for (int i = 0; i < functions; ++i) text += "int " + name + "_" + std::to_string(i) + "(void) { return 0; }\n";
    return text;
}

// The paths of a walk's table in the order in which the update visits them.
std::vector<std::string> WalkPaths(const SourceFileTable& table) {
    std::vector<std::string> paths;
    table.ForEachInStoreOrder([&](size_t file) { paths.push_back(table.Path(file)); });
    return paths;
}

// Every call of the progress, the number of analysed files from it, and what the search gave.
struct IndexRun {
    std::vector<std::tuple<int, int, std::string>> analysis;
    size_t runs = 0;
    size_t hits = 0;
};

}  // namespace

class TagUpdateTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        WriteStartingTree();
    }

    // main.c in Src, one.c and two.h in Lib.
    void WriteStartingTree() {
        WriteSource("Src\\main.c", "int main(void) { return 0; }\n");
        WriteSource("Lib\\one.c", "int one(void) { return 1; }\n");
        WriteSource("Lib\\two.h", "#define TWO 2\n");
    }

    // Each case of a table starts as a test does: the starting tree alone, and a data
    // directory of its own with nothing indexed yet.
    void StartOver(const std::string& dataDir, const std::string& jobs = "", const std::string& batch = "1") {
        DeleteTree(dir_ / "Tree");
        for (const char* sub : {"Tree\\Src", "Tree\\Lib"}) MakeDirs(dir_ / sub);
        WriteStartingTree();
        WriteSettings(dataDir, jobs, batch);
        steps_.clear();
        cancel_ = nullptr;
    }

    // The source files that the update's walk finds; false when the walk failed.
    bool Collect(SourceFileTable& table) const {
        const TagConfig config(Settings(), Tree("Src\\main.c"));
        return CollectSourceFiles([](UpdatePhase, int, const std::string&) { return false; }, config.configData, table);
    }

    // Cancels the search at the `count`th file that the analysis reports.
    void CancelAtAnalysedFile(int count) {
        analysed_ = 0;
        cancel_ = [this, count](UpdatePhase phase, int percent) {
            return phase == UpdatePhase::Analysis && percent < 100 && ++analysed_ == count;
        };
    }

    int analysed_ = 0;
};

TEST_F(TagUpdateTest, OnlyWhatChangedIsIndexedAgain) {
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* found;  // the label that the next search finds once
        const char* gone;   // a label that it no longer finds, or null
        size_t runs;        // ctags runs, the first index's three included
    };
    const Case cases[] = {
        {"nothing", [] {}, "TWO", nullptr, 3},
        {"the same size, another write time",
         [this] {
             WriteSource("Lib\\one.c", "int uno(void) { return 1; }\n");
             SetWriteTime(Tree("Lib\\one.c"), 116444736000000000ull);
         },
         "uno", "one", 4},
        {"one file deleted and one new",
         [this] {
             DeleteFileA(Tree("Lib\\one.c").c_str());
             WriteSource("Lib\\three.c", "int three;\n");
         },
         "three", "one", 4},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        StartOver("data" + std::to_string(i));
        const size_t before = CtagsRuns();
        ASSERT_EQ(Find("one").size(), 1u) << c.what;
        EXPECT_EQ(CtagsRuns() - before, 3u) << c.what;
        c.change();
        steps_.clear();
        ASSERT_EQ(Find(c.found).size(), 1u) << c.what;
        EXPECT_EQ(CtagsRuns() - before, c.runs) << c.what;
        // One report for each file indexed again, then the phase's end.
        const std::vector<std::tuple<int, int, std::string>> analysis = Steps(UpdatePhase::Analysis);
        ASSERT_EQ(analysis.size(), c.runs - 3 + 1) << c.what;
        const std::tuple<int, int, std::string> done = {3, 100, ""};
        EXPECT_EQ(analysis.back(), done) << c.what;
        if (c.gone != nullptr) {
            EXPECT_TRUE(Find(c.gone).empty()) << c.what;
        }
    }
}

// Universal Ctags reads option files from ./.ctags.d: from the editor's current
// directory, often the tree being edited, they could reconfigure the indexer. Here one
// would make ctags write JSON, which holds no tag lines at all.
TEST_F(TagUpdateTest, OptionFilesOfTheEditorsCurrentDirectoryDoNotReachCtags) {
    MakeDirs(Tree(".ctags.d"));
    WriteSource(".ctags.d\\json.ctags", "--output-format=json\n");
    ScopedCurrentDirectory inTree(Tree(""));
    EXPECT_EQ(Find("one").size(), 1u);
    EXPECT_EQ(Find("TWO").size(), 1u);
}

// A block whose record cannot be read, or whose counts do not add up to its length, is
// deleted by the check and skipped by the search, and the walk goes on with the next
// block: the other files keep their blocks, the damaged file is indexed once again, and
// the call after that runs no ctags at all.
TEST_F(TagUpdateTest, ADamagedBlockIsDeletedAndTheWalkGoesOn) {
    using byte_image::GetU32;
    using byte_image::U32;
    const size_t firstBlock = byte_image::kTagHeader.size();  // its header: state, size, used
    const size_t payload = firstBlock + 12;
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;  // on the database's bytes
    };
    const Case cases[] = {
        {"used shorter than the record", [&](std::string& bytes) { bytes.replace(firstBlock + 8, 4, U32(100)); }},
        {"name count beyond the name pool",
         [&](std::string& bytes) { bytes.replace(payload + 288, 4, U32(GetU32(bytes, payload + 292) + 1)); }},
        {"name pool past the end", [&](std::string& bytes) { bytes.replace(payload + 292, 4, U32(0x7fffffff)); }},
        {"entries past the end",
         [&](std::string& bytes) { bytes.replace(payload + 296 + GetU32(bytes, payload + 292), 4, U32(0x10000000)); }},
        {"extension pool one byte short of the end", [&](std::string& bytes) {
             const size_t names = GetU32(bytes, payload + 292);
             const size_t extensions = payload + 300 + names + 16 * GetU32(bytes, payload + 296 + names);
             bytes.replace(extensions, 4, U32(GetU32(bytes, extensions) - 1));
         }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string dataDir = "data" + std::to_string(i);
        StartOver(dataDir);
        ASSERT_EQ(Find("one").size(), 1u) << c.what;
        std::string bytes = ReadBytes(TagFile(dataDir));
        c.damage(bytes);
        WriteBytes(TagFile(dataDir), bytes);
        const size_t runs = CtagsRuns();
        for (const char* label : {"main", "one", "TWO"}) EXPECT_EQ(Find(label).size(), 1u) << c.what << ": " << label;
        EXPECT_EQ(CtagsRuns(), runs + 1) << c.what << ": only the damaged file is indexed again";
        EXPECT_EQ(StoredBlocks(dataDir), 3u) << c.what;
        const std::string healed = ReadBytes(TagFile(dataDir));
        EXPECT_EQ(Find("one").size(), 1u) << c.what;
        EXPECT_EQ(CtagsRuns(), runs + 1) << c.what;
        EXPECT_EQ(ReadBytes(TagFile(dataDir)).size(), healed.size()) << c.what << ": the database grew again";
    }
}

// A killed editor may leave the output files of its ctags runs in the data directory:
// the next update that runs ctags removes those whose process has ended, and no other.
TEST_F(TagUpdateTest, OutputFilesOfEndedEditorsAreRemovedByTheNextUpdate) {
    const EndedProcess ended = RunToEnd("cmd.exe /c exit 0");
    ASSERT_NE(ended.id, 0u);
    const std::string left = dir_ / ("data\\quivern." + std::to_string(ended.id) + "-3.tmp");
    const std::string running = dir_ / ("data\\quivern." + std::to_string(GetCurrentProcessId()) + "-999999.tmp");
    const std::string foreign = dir_ / "data\\quivern.tmp";
    for (const std::string& path : {left, running, foreign}) WriteBytes(path, "left");
    ASSERT_EQ(Find("one").size(), 1u);
    EXPECT_FALSE(Exists(left));
    EXPECT_TRUE(Exists(running));
    EXPECT_TRUE(Exists(foreign));
}

TEST_F(TagUpdateTest, FileMatchedByTwoPatternsIsEnteredOnce) {
    Configure({"Src", "Lib"}, "*.c;o*.c;*.h");
    SourceFileTable table;
    ASSERT_TRUE(Collect(table));
    EXPECT_EQ(table.PendingCount(), 3u);
    ASSERT_EQ(Find("one").size(), 1u);
    EXPECT_EQ(CtagsRuns(), 3u);
}

TEST_F(TagUpdateTest, PathsOf260CharactersAreLeftOut) {
    const std::string directory = Lower(Tree("Lib\\"));
    std::string fits = directory + std::string(259 - directory.size() - 2, 'f') + ".c";
    std::string tooLong = directory + std::string(260 - directory.size() - 2, 'g') + ".c";
    WriteLongNamedFile(fits);
    WriteLongNamedFile(tooLong);
    SourceFileTable table;
    ASSERT_TRUE(Collect(table));
    bool sawFits = false;
    for (const std::string& path : WalkPaths(table)) {
        EXPECT_LT(path.size(), 260u);
        sawFits = sawFits || path == fits;
    }
    EXPECT_TRUE(sawFits);
    EXPECT_EQ(table.PendingCount(), 4u);
}

TEST_F(TagUpdateTest, NamesWithNegativeHashAreIndexedAndFound) {
    // あ (0x82 0xA0) many times: the byte sum of the path is negative.
    std::string name;
    for (int i = 0; i < 40; ++i) name += "\x82\xa0";
    name += ".c";
    // The remainder of a negative sum can still be 0: lengthen until it is not.
    while (HashPath(Lower(Tree("Lib\\")) + name) >= 0) name = "k" + name;
    WriteSource("Lib\\" + name, "int kana_label;\n");
    const std::vector<SearchResult> hits = Find("kana_label");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].file, Tree("Lib\\" + name));
    EXPECT_EQ(CtagsRuns(), 4u);
    Find("kana_label");
    EXPECT_EQ(CtagsRuns(), 4u);  // its block is kept like any other
}

TEST_F(TagUpdateTest, CheckReportsItsShareOfTheStoredBlocks) {
    Find("one");
    for (const char* name : {"Src\\main.c", "Lib\\one.c", "Lib\\two.h"}) DeleteFileA(Tree(name).c_str());
    steps_.clear();
    Find("one");
    std::vector<int> percents;
    for (const auto& step : Steps(UpdatePhase::Check)) percents.push_back(std::get<1>(step));
    EXPECT_EQ(percents, (std::vector<int>{0, 33, 66, 100}));
}

TEST_F(TagUpdateTest, DatabaseHeldOpenFailsWithoutRunningCtags) {
    limits_.busyWaitMs = 500;
    Find("one");
    const size_t runs = CtagsRuns();
    WriteSource("Lib\\four.c", "int four;\n");
    win::FileHandle holder(CreateFileA(TagFile().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.IsValid());
    std::vector<SearchResult> results;
    const DWORD start = GetTickCount();
    EXPECT_EQ(Find("four", results), SearchEnd::Failed);
    const DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, limits_.busyWaitMs - 100);  // it waited for the other user first, as long as it was told
    EXPECT_LT(waited, kDatabaseBusyWaitMs);
    holder.Close();
    EXPECT_EQ(CtagsRuns(), runs);
    ASSERT_EQ(Find("four").size(), 1u);
}

class ParallelUpdateTest : public TagUpdateTest {
protected:
    // Files n0 .. n<count-1> in Src and Lib; each generation gives them other sizes.
    void WriteTree(int count, int generation = 0) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "n" + std::to_string(i);
            WriteSource((i % 2 ? "Src\\" : "Lib\\") + name + ".c", CSource(name, 1 + (i * 5 + generation) % 17));
        }
    }

    // A file much larger than the rest that the update's walk visits first, so that the
    // children started after its child end before it: in the directory of the lower
    // bucket, in path bucket 0, with a name that sorts before the others.
    std::string WriteSlowFile(int generation) {
        std::string directory = Lower(Tree("Lib\\"));
        const std::string src = Lower(Tree("Src\\"));
        if (HashBucket(HashPath(src)) < HashBucket(HashPath(directory))) directory = src;
        std::string path = directory + "0.c";
        while (HashBucket(HashPath(path)) != 0) path.insert(path.size() - 2, "a");
        WriteBytes(path, CSource("slow" + std::to_string(generation), 20000));
        return path;
    }

    // The paths in the order in which the update visits them.
    std::vector<std::string> WalkOrder() const {
        SourceFileTable table;
        Collect(table);
        return WalkPaths(table);
    }

    IndexRun Index(const std::string& dataDir, const std::string& jobs, const std::string& label) {
        WriteSettings(dataDir, jobs);
        steps_.clear();
        const size_t before = CtagsRuns();
        IndexRun run;
        run.hits = Find(label).size();
        run.analysis = Steps(UpdatePhase::Analysis);
        run.runs = CtagsRuns() - before;
        return run;
    }

    // Indexes the tree one child at a time into data1, with eight into data8: the same
    // progress, the same ctags runs and the same database bytes.
    void ExpectSameIndex(size_t runs) {
        const IndexRun one = Index("data1", "1", "n3_0");
        const IndexRun eight = Index("data8", "8", "n3_0");
        EXPECT_EQ(one.hits, 1u);
        EXPECT_EQ(one.runs, runs);
        EXPECT_EQ(eight.runs, runs);
        EXPECT_EQ(eight.analysis, one.analysis);
        const std::string bytes = ReadBytes(TagFile("data1"));
        EXPECT_GT(bytes.size(), 31u);
        EXPECT_TRUE(ReadBytes(TagFile("data8")) == bytes) << "the databases differ";
        EXPECT_EQ(eight.hits, 1u);
    }
};

TEST_F(ParallelUpdateTest, EightChildrenStoreTheBytesOfOne) {
    WriteTree(24);
    ASSERT_EQ(WalkOrder().front(), WriteSlowFile(0));
    ExpectSameIndex(28);
    // Blocks are deleted, their space is reused and new ones are appended, in one order.
    WriteTree(16, 3);
    WriteSlowFile(3);
    for (const char* gone : {"Lib\\n0.c", "Src\\n21.c", "Lib\\two.h"}) DeleteFileA(Tree(gone).c_str());
    ExpectSameIndex(16);
}

// A cancel during the analysis ends the runs under way: no file of a run that had not
// finished is stored, what was stored before stays, and the next search indexes the
// rest and no more. One ctags at a time or eight, one file a run or three.
TEST_F(ParallelUpdateTest, CancelKeepsWhatWasStoredAndTheNextSearchDoesTheRest) {
    struct Case {
        const char* jobs;
        const char* batch;
        int treeFiles;  // files n0 .. beside the starting tree's three
        int cancelAt;   // the analysed file whose report cancels
        const char* label;
    };
    const Case cases[] = {
        {"1", "1", 0, 3, "one"},
        {"8", "1", 20, 10, "n3_0"},
        {"8", "3", 20, 4, "n3_0"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string what = std::string("jobs ") + c.jobs + ", batch " + c.batch;
        StartOver("data" + std::to_string(i), c.jobs, c.batch);
        WriteTree(c.treeFiles);
        const size_t files = 3 + c.treeFiles;
        const size_t before = CtagsFiles();
        CancelAtAnalysedFile(c.cancelAt);
        std::vector<SearchResult> results;
        EXPECT_EQ(Find(c.label, results), SearchEnd::Cancelled) << what;
        const size_t givenAtCancel = CtagsFiles() - before;
        const size_t stored = StoredBlocks("data" + std::to_string(i));
        EXPECT_LE(stored, givenAtCancel) << what;
        EXPECT_LT(givenAtCancel, files) << what << ": the cancel came after every run";
        cancel_ = nullptr;
        ASSERT_EQ(Find(c.label).size(), 1u) << what;
        EXPECT_EQ(CtagsFiles() - before - givenAtCancel, files - stored) << what;
        ASSERT_EQ(Find("main").size(), 1u) << what;
        EXPECT_EQ(StoredBlocks("data" + std::to_string(i)), files) << what;
    }
}

// The update says so and shows nothing: the flow tells the user, once.
TEST_F(ParallelUpdateTest, CtagsThatCannotBeStartedEndsTheUpdateSilently) {
    WriteTree(12);
    WriteSettings("data", "8");
    TempDir emptyBin;
    std::atomic<bool> searching{true};
    std::vector<SeenMessageBox> boxes;
    std::thread driver([&searching, &boxes] {
        while (searching.load()) {
            const SeenMessageBox seen = AnswerMessageBox(WaitForDialog({}, 50));
            if (!seen.found) continue;
            boxes.push_back(seen);
            WaitUntilGone(seen.window);
        }
    });
    std::vector<SearchResult> results;
    SearchEnd end = SearchEnd::Done;
    {
        ScopedEnvironment path("PATH", emptyBin.path());
        end = Find("n3_0", results);
    }
    searching = false;
    driver.join();
    EXPECT_EQ(end, SearchEnd::CtagsNotStarted);
    EXPECT_TRUE(boxes.empty());
    // Nothing was stored: with ctags back, every file is indexed.
    ASSERT_EQ(Find("n3_0").size(), 1u);
    EXPECT_EQ(CtagsRuns(), 15u);
}

TEST_F(ParallelUpdateTest, LeavesNoHandleOpen) {
    WriteSettings("data", "8");
    WriteTree(12);
    ASSERT_EQ(Find("n3_0").size(), 1u);  // first runs may create handles that stay for good
    const DWORD before = OpenHandleCount();
    for (int generation = 1; generation <= 3; ++generation) {
        WriteTree(12, generation);
        CancelAtAnalysedFile(5);
        std::vector<SearchResult> results;
        EXPECT_EQ(Find("n3_0", results), SearchEnd::Cancelled);
        cancel_ = nullptr;
        EXPECT_EQ(Find("n3_0").size(), 1u);
    }
    EXPECT_EQ(OpenHandleCount(), before);
}
