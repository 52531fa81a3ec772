// Several processes push into one jump history at once through the real quivern.dll,
// as editor windows do, while this process keeps reading the file the way another
// program might (sharing no delete access). A push that answers "0" must be stored.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "paths/path.h"
#include "support/test_support.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

const int kProcesses = 3;
const int kPushesEach = 40;
const int kLinesApart = 1000;  // process i pushes lines (i + 1) * kLinesApart, ...
const DWORD kReadyWaitMs = 60000;

// The lines of a text, without their CR LF or LF.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(text.substr(start, cut - start));
    }
    return lines;
}

// The line number of each entry of the history file, oldest first.
std::vector<long> StoredLines(const std::string& bytes) {
    std::vector<long> stored;
    const std::vector<std::string> lines = Lines(bytes);
    for (size_t i = 3; i < lines.size(); ++i) {
        const size_t tab = lines[i].find('\t');
        if (tab != std::string::npos) stored.push_back(std::atol(lines[i].c_str() + tab + 1));
    }
    return stored;
}

// The result of every push a pusher printed, by line.
void AddResults(const std::string& out, std::map<long, std::string>& results) {
    for (const std::string& line : Lines(out)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) results[std::atol(line.c_str())] = line.substr(tab + 1);
    }
}

}  // namespace

TEST(CursorHistoryRace, EveryPushThatAnsweredDoneIsStored) {
    TempDir dir;
    MakeDirs(dir / "macros");
    MakeDirs(dir / "data");
    MakeDirs(dir / "cfg");
    WriteBytes(dir / "macros\\quivern.ini",
               "TEMP_DIR = \"" + dir / "data" + "\"\r\nCONFIG_DIR = \"" + dir / "cfg" + "\"\r\n");
    WriteBytes(dir / "A.c", "");
    const std::string history = dir / "data\\csr_file";

    const std::string gate = "Local\\quivern-race-test-" + std::to_string(GetCurrentProcessId());
    win::KernelHandle ready(CreateSemaphoreA(nullptr, 0, kProcesses, (gate + "-ready").c_str()));
    win::KernelHandle start(CreateEventA(nullptr, TRUE, FALSE, (gate + "-start").c_str()));
    ASSERT_TRUE(ready.IsValid() && start.IsValid());

    std::vector<RunResult> runs(kProcesses);
    std::vector<std::thread> pushers;
    for (int i = 0; i < kProcesses; ++i) {
        const std::string command = "\"" + ProgramDirectory() + "history_pusher.exe\" \"" + BuiltFile("quivern.dll") +
                                    "\" \"" + dir / "macros" + "\" \"" + dir / "A.c" + "\" " +
                                    std::to_string((i + 1) * kLinesApart) + " " + std::to_string(kPushesEach) +
                                    " " + gate;
        pushers.emplace_back([&runs, i, command] { runs[i] = RunProgram(command); });
    }
    int readyCount = 0;
    while (readyCount < kProcesses && WaitForSingleObject(ready.Get(), kReadyWaitMs) == WAIT_OBJECT_0) ++readyCount;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            if (!ReadBytes(history).empty()) ++reads;
        }
    });
    SetEvent(start.Get());
    for (std::thread& pusher : pushers) pusher.join();
    done = true;
    reader.join();
    ASSERT_EQ(readyCount, kProcesses);

    std::map<long, std::string> results;
    for (const RunResult& run : runs) {
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        AddResults(run.out, results);
    }
    ASSERT_EQ(results.size(), static_cast<size_t>(kProcesses * kPushesEach));

    const std::vector<long> stored = StoredLines(ReadBytes(history));
    std::map<long, int> timesStored;
    for (long line : stored) ++timesStored[line];
    int done0 = 0, failed = 0, lost = 0;
    for (const auto& [line, result] : results) {
        if (result == "0\t\t0\t0") {
            ++done0;
            if (timesStored[line] != 1) ++lost;
            EXPECT_EQ(timesStored[line], 1) << "push of line " << line << " answered 0";
        } else {
            ++failed;
            EXPECT_EQ(result, "2") << "push of line " << line;
            EXPECT_EQ(timesStored[line], 0) << "push of line " << line << " answered " << result;
        }
    }
    // The processes took turns: otherwise nothing here ran at once.
    int turns = 0;
    for (size_t i = 1; i < stored.size(); ++i) turns += stored[i] / kLinesApart != stored[i - 1] / kLinesApart;
    EXPECT_GT(turns, 0);
    EXPECT_EQ(failed, 0);
    std::printf("pushes answered 0: %d (lost: %d), answered otherwise: %d; stored %zu; turns %d; reads %d\n",
                done0, lost, failed, stored.size(), turns, reads.load());

    WIN32_FIND_DATAA entry;
    win::FindHandle leftover(FindFirstFileA((dir / "data\\*.new").c_str(), &entry));
    EXPECT_FALSE(leftover.IsValid()) << entry.cFileName;
}
