// A small project on disk: settings, a configuration naming the tree's directories,
// a data directory, and a ctags run log kept by the bridge.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <tuple>
#include <vector>

#include "config/tag_config.h"
#include "query/tag_lookup.h"
#include "scan/progress.h"
#include "store/tag_records.h"
#include "support/test_support.h"

class ProjectFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Writes the project configuration: the directories (relative to the tree, as
    // written), the patterns and, when not empty, the ctags options.
    void Configure(const std::vector<std::string>& directories, const std::string& patterns = "*.c;*.h",
                   const std::string& ctagsOption = "");
    std::string Tree(const std::string& relative) const { return dir_ / ("Tree\\" + relative); }
    std::string Settings() const { return dir_ / "macros\\quivern.ini"; }
    std::string TagFile(const std::string& dataDir = "data") const { return dir_ / (dataDir + "\\proj.tag"); }
    // Rewrites the settings: the data directory (relative to the fixture, created here),
    // a CTAGS_JOBS line when `jobs` is not empty and a CTAGS_BATCH line when `batch` is
    // not. Most tests count ctags runs, and so run one file per run.
    void WriteSettings(const std::string& dataDir, const std::string& jobs = "", const std::string& batch = "1");
    void WriteSource(const std::string& relative, const std::string& text);
    // The runs of ctags in the log, and the files they were given.
    size_t CtagsRuns() const;
    size_t CtagsFiles() const;
    // The blocks of the database in a data directory.
    size_t StoredBlocks(const std::string& dataDir = "data") const;

    // FindLabel for a file of the tree's Src directory, within `limits_`; every Step call
    // is recorded.
    SearchEnd Find(const std::string& label, std::vector<SearchResult>& results);
    std::vector<SearchResult> Find(const std::string& label);
    // The recorded calls of one phase: phase, percent, text. A call that repeats the one
    // before it (the update asks for a cancel while it waits) is left out.
    std::vector<std::tuple<int, int, std::string>> Steps(UpdatePhase phase) const;

    testing_support::TempDir dir_;
    testing_support::ScopedEnvironment ctagsLog_{"QUIVERN_CTAGS_LOG", dir_ / "ctags.log"};  // the bridge's run log
    std::vector<std::tuple<int, int, std::string>> steps_;
    // Consulted on every Step: true cancels.
    std::function<bool(UpdatePhase phase, int percent)> cancel_;
    SearchLimits limits_;
};
