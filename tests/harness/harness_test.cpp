// The test set-up itself: the prefix speaks code page 932, and the ctags bridge runs
// Debian's ctags on files whose names hold blanks and two-byte characters.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// Counts LF bytes, so a last line without an LF is not counted: "a\nb" gives 1 and "" gives 0.
size_t CountLines(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

TEST(Harness, AnsiCodePageIs932) {
    // Without this every two-byte test would silently test code page 1252.
    ASSERT_EQ(GetACP(), 932u);
}

TEST(Harness, BridgeRunsCtagsOnAwkwardNames) {
    TempDir dir;
    const std::string source = dir / ("a b " + kHyou + ".c");
    WriteBytes(source, "int alpha;\nint beta(void) { return 0; }\n");
    const std::string log = dir / "ctags.log";
    // Declared outside the block so that the result outlives the logging variable, which is wanted
    // for this one run.
    RunResult run;
    {
        ScopedEnvironment logged("QUIVERN_CTAGS_LOG", log);
        run = RunProgram("ctags --langmap=c:.c --excmd=number -f- \"" + source + "\"");
    }
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.out.find("alpha\t"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\t1;\"\tv"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("beta\t"), std::string::npos) << run.out;
    // Comparing the whole log proves a single run that received the name unsplit and with its
    // two-byte character intact.
    EXPECT_EQ(ReadBytes(log), source + "\r\n");
}

TEST(Harness, BridgesRunConcurrently) {
    TempDir dir;
    const int kRuns = 8;
    // Sized before any thread starts: each thread writes its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<RunResult> runs(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) {
        const std::string source = dir / ("f" + std::to_string(i) + ".c");
        WriteBytes(source, "int name" + std::to_string(i) + ";\n");
        // i and source are captured by value because both change or end with the iteration while
        // the thread may still be running.
        threads.emplace_back([&runs, i, source] {
            runs[i] = RunProgram("ctags --excmd=number -f- \"" + source + "\"");
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kRuns; ++i) {
        EXPECT_EQ(CountLines(runs[i].out), 1u) << runs[i].out;
        // rfind with position 0 is a starts-with test; output swapped between two runs would show
        // another number here.
        EXPECT_EQ(runs[i].out.rfind("name" + std::to_string(i) + "\t", 0), 0u) << runs[i].out;
    }
}
