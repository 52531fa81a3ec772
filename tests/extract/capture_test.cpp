// RunAndCapture against real child processes: capture_child, built beside this test.
#include "extract/capture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "flood_pattern.h"
#include "paths/path.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

struct Captured {
    bool ok;
    std::string output;
};

// `output` starts with what the buffer already held.
Captured Capture(std::string commandLine, const char* applicationName = nullptr, std::string held = "") {
    std::vector<char> output(held.begin(), held.end());
    CaptureSettings settings;
    settings.applicationName = applicationName;
    const bool ok = RunAndCapture(&commandLine[0], output, settings) == CaptureEnd::Finished;
    return {ok, std::string(output.begin(), output.end())};
}

std::string Interleaved() {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "out" + std::to_string(i) + "\nerr" + std::to_string(i) + "\n";
    return text;
}

}  // namespace

TEST(RunAndCapture, CollectsEverythingTheChildWrites) {
    struct Case {
        const char* mode;
        std::string output;
    };
    const Case cases[] = {
        {"silent", ""},
        {"interleave", Interleaved()},       // standard error joins standard output in order
        {"flood", FloodBytes(kFloodSize)},   // many reads, every byte in order
        {"stdin", "end of input\n"},         // the child's input is empty and closed
        {"fail", "failing\n"},               // the exit code is not a failure
    };
    for (const Case& c : cases) {
        // The capture appends: what the buffer held stays in front.
        Captured run = Capture("\"" + ChildPath() + "\" " + c.mode, nullptr, "held");
        EXPECT_TRUE(run.ok) << c.mode;
        EXPECT_EQ(run.output.size(), 4 + c.output.size()) << c.mode;
        EXPECT_TRUE(run.output == "held" + c.output) << c.mode;
    }
}

// The output goes to a file in the given directory, which only a finished run leaves
// open; every other end removes it at once, and ends the child.
TEST(RunAndCapture, EndsRunsThatOutstayOrOutwriteTheirLimitsAndLeavesNoFile) {
    TempDir outputs;
    struct Case {
        const char* mode;
        DWORD timeLimitMs;
        size_t outputLimit;
        bool cancel;
        CaptureEnd end;
    };
    const Case cases[] = {
        {"flood", INFINITE, kFloodSize, false, CaptureEnd::Finished},
        {"hang", 300, SIZE_MAX, false, CaptureEnd::TimedOut},
        {"flood", INFINITE, kFloodSize - 1, false, CaptureEnd::TooMuchOutput},  // seen at the end at the latest
        {"endless", INFINITE, 1 << 20, false, CaptureEnd::TooMuchOutput},       // seen while it writes
        {"hang", INFINITE, SIZE_MAX, true, CaptureEnd::Cancelled},
        {"no-such-mode", INFINITE, SIZE_MAX, false, CaptureEnd::Finished},
    };
    for (const Case& c : cases) {
        std::atomic<bool> cancel{false};
        CaptureSettings settings;
        settings.outputDirectory = outputs.path().c_str();
        settings.timeLimitMs = c.timeLimitMs;
        settings.outputLimit = c.outputLimit;
        settings.cancel = &cancel;
        std::thread canceller([&cancel, &c] {
            Sleep(200);
            if (c.cancel) cancel = true;
        });
        std::string commandLine = "\"" + ChildPath() + "\" " + c.mode;
        win::TemporaryFile output;
        EXPECT_EQ(RunAndCapture(&commandLine[0], output, settings), c.end) << c.mode;
        canceller.join();
        EXPECT_EQ(ProcessesOf(ChildPath()), 0u) << c.mode;
        EXPECT_EQ(output.IsOpen(), c.end == CaptureEnd::Finished) << c.mode;
        if (c.end == CaptureEnd::Finished) {
            EXPECT_NE(FileNames(outputs.path()), "") << c.mode;
        }
        output.Close();
        EXPECT_EQ(FileNames(outputs.path()), "") << c.mode;
    }
    std::string missing = "quivern-no-such-program";
    win::TemporaryFile output;
    CaptureSettings settings;
    settings.outputDirectory = outputs.path().c_str();
    EXPECT_EQ(RunAndCapture(&missing[0], output, settings), CaptureEnd::NotStarted);
    EXPECT_FALSE(output.IsOpen());
    EXPECT_EQ(FileNames(outputs.path()), "");
}

TEST(RunAndCapture, ProgramThatCannotBeStartedLeavesBufferUntouched) {
    const std::string missing = ProgramDirectory() + "no-such-child.exe";
    struct Case {
        std::string commandLine;
        const char* applicationName;
    };
    const Case cases[] = {
        {"quivern-no-such-program argument", nullptr},
        {"\"" + missing + "\"", nullptr},
        {"capture_child echo", missing.c_str()},
    };
    for (const Case& c : cases) {
        Captured run = Capture(c.commandLine, c.applicationName, "keep");
        EXPECT_FALSE(run.ok) << c.commandLine;
        EXPECT_EQ(run.output, "keep") << c.commandLine;
    }
}

TEST(RunAndCapture, ApplicationNameRunsThatFileWithTheCommandLineUnchanged) {
    // The first token names a program that does not exist; the application name wins.
    const std::string commandLine = "quivern-no-such-program echo  --excmd=number -f- \"a b.c\"";
    Captured run = Capture(commandLine, ChildPath().c_str());
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, commandLine);
}

// Under load Wine now and then fails a start that should succeed, and then keeps
// handles of its own; a round in which that happened says nothing about ours.
TEST(RunAndCapture, LeavesNoHandleOpen) {
    const std::string child = ChildPath();
    Capture("\"" + child + "\" flood");  // first runs may create handles that stay for good
    Capture("quivern-no-such-program");
    bool measured = false;
    for (int attempt = 0; attempt < 3 && !measured; ++attempt) {
        const DWORD before = OpenHandleCount();
        bool started = true;
        for (int i = 0; i < 25; ++i) {
            started = Capture("\"" + child + "\" interleave").ok && started;
            EXPECT_FALSE(Capture("quivern-no-such-program").ok);
            EXPECT_FALSE(Capture("x", (child + ".missing").c_str()).ok);
        }
        if (!started) continue;
        measured = true;
        EXPECT_EQ(OpenHandleCount(), before);
    }
    EXPECT_TRUE(measured) << "Wine failed a start in every round";
}
