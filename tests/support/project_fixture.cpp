/*
 * Lays out a small project on disk for each test and measures what a search did with it. SetUp
 * writes default settings and a configuration, and a test adds sources and may write either file
 * again before it calls Find. Find runs FindLabel on behalf of Src\main.c and records its progress
 * calls in steps_, which Steps filters by phase. The counting methods take their numbers from what
 * is on disk, the ctags log and the tag database.
 */
#include "support/project_fixture.h"

#include <windows.h>

#include <algorithm>

#include "query/tag_lookup.h"

using namespace testing_support;

void ProjectFixture::SetUp() {
    for (const char* sub : {"macros", "cfg", "Tree\\Src", "Tree\\Lib"}) MakeDirs(dir_ / sub);
    WriteSettings("data");
    Configure({"Src", "Lib"});
}

void ProjectFixture::WriteSettings(const std::string& dataDir, const std::string& jobs, const std::string& batch) {
    MakeDirs(dir_ / dataDir);
    // The overloaded / binds tighter than +, so each path is joined before the text around it is
    // added.
    std::string text = "TEMP_DIR = \"" + dir_ / dataDir + "\"\r\nCONFIG_DIR = \"" + dir_ / "cfg" + "\"\r\n";
    if (!jobs.empty()) text += "CTAGS_JOBS = " + jobs + "\r\n";
    if (!batch.empty()) text += "CTAGS_BATCH = " + batch + "\r\n";
    WriteBytes(Settings(), text);
}

void ProjectFixture::Configure(const std::vector<std::string>& directories, const std::string& patterns,
                               const std::string& ctagsOption) {
    std::string text = "[Settings]\r\nBASE_DIRECTORY = " + dir_ / "Tree" + "\r\nFILE_PATTERNS = " + patterns + "\r\n";
    if (!ctagsOption.empty()) text += "CTAGS_OPTION = " + ctagsOption + "\r\n";
    text += "\r\n[Directory]\r\n";
    for (const std::string& directory : directories) text += directory + "\r\n";
    WriteBytes(dir_ / "cfg\\proj.cfg", text);
}

void ProjectFixture::WriteSource(const std::string& relative, const std::string& text) {
    WriteBytes(Tree(relative), text);
}

size_t ProjectFixture::CtagsRuns() const {
    const std::string log = ReadBytes(dir_ / "ctags.log");
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
}

size_t ProjectFixture::CtagsFiles() const {
    const std::string log = ReadBytes(dir_ / "ctags.log");
    // Tabs separate the files of one run and a newline ends it: "a.c\tb.c\nc.c\n" is two runs plus
    // one tab, so three files.
    return CtagsRuns() + static_cast<size_t>(std::count(log.begin(), log.end(), '\t'));
}

size_t ProjectFixture::StoredBlocks(const std::string& dataDir) const {
    UCBlockFile file(kTagDataHeader);
    // A database that cannot be opened counts as 0, the same as one without blocks.
    if (!file.Open(TagFile(dataDir))) return 0;
    size_t count = 0;
    // A negative result ends the walk; block + 1 keeps the search from finding the same block
    // again.
    for (int32_t block = file.NextBlock(0); block >= 0; block = file.NextBlock(block + 1)) ++count;
    return count;
}

SearchEnd ProjectFixture::Find(const std::string& label, std::vector<SearchResult>& results) {
    const TagConfig config(Settings(), Tree("Src\\main.c"));
    const ProgressStep step = [this](UpdatePhase phase, int percent, const std::string& text) {
        // Recorded before cancel_ is asked, so the call that cancels is in steps_ too. Nothing
        // here empties steps_, so several searches in one test add up.
        steps_.emplace_back(static_cast<int>(phase), percent, text);
        return cancel_ && cancel_(phase, percent);
    };
    return FindLabel(step, config, results, label, limits_);
}

std::vector<SearchResult> ProjectFixture::Find(const std::string& label) {
    std::vector<SearchResult> results;
    EXPECT_EQ(Find(label, results), SearchEnd::Done) << label;
    return results;
}

std::vector<std::tuple<int, int, std::string>> ProjectFixture::Steps(UpdatePhase phase) const {
    std::vector<std::tuple<int, int, std::string>> selected;
    for (const auto& step : steps_) {
        if (std::get<0>(step) != static_cast<int>(phase)) continue;
        // Only neighbours within the phase are compared: percentages 10, 10, 20, 10 with equal
        // text become 10, 20, 10.
        if (selected.empty() || selected.back() != step) selected.push_back(step);
    }
    return selected;
}
