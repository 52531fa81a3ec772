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

struct Gate {
    std::string name;
    win::KernelHandle ready;
    win::KernelHandle start;
};

// The semaphore each pusher releases once it is ready and the event that starts them all.
bool MakeGate(Gate& gate) {
    gate.name = "Local\\quivern-race-test-" + std::to_string(GetCurrentProcessId());
    gate.ready.Reset(CreateSemaphoreA(nullptr, 0, kProcesses, (gate.name + "-ready").c_str()));
    gate.start.Reset(CreateEventA(nullptr, TRUE, FALSE, (gate.name + "-start").c_str()));
    return gate.ready.IsValid() && gate.start.IsValid();
}

std::string PusherCommand(const TempDir& dir, int index, const std::string& gateName) {
    return "\"" + ProgramDirectory() + "history_pusher.exe\" \"" + dir / "macros" + "\" \"" + dir / "A.c" + "\" " +
           std::to_string((index + 1) * kLinesApart) + " " + std::to_string(kPushesEach) + " " + gateName;
}

// Starts the pushers, lets them go at once when all are ready and reads `history` all
// the while they run, sharing no delete access. The runs; `reads` counts the reads.
std::vector<RunResult> PushAtOnce(const TempDir& dir, const std::string& history, int& reads) {
    Gate gate;
    EXPECT_TRUE(MakeGate(gate));
    std::vector<RunResult> runs(kProcesses);
    std::vector<std::thread> pushers;
    for (int i = 0; i < kProcesses; ++i) {
        pushers.emplace_back([&runs, i, command = PusherCommand(dir, i, gate.name)] { runs[i] = RunProgram(command); });
    }
    int readyCount = 0;
    while (readyCount < kProcesses && WaitForSingleObject(gate.ready.Get(), kReadyWaitMs) == WAIT_OBJECT_0) {
        ++readyCount;
    }
    EXPECT_EQ(readyCount, kProcesses);
    std::atomic<bool> finished{false};
    std::atomic<int> readCount{0};
    std::thread reader([&] {
        while (!finished) {
            if (!ReadBytes(history).empty()) ++readCount;
        }
    });
    SetEvent(gate.start.Get());
    for (std::thread& pusher : pushers) pusher.join();
    finished = true;
    reader.join();
    reads = readCount;
    return runs;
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

    int reads = 0;
    std::map<long, std::string> results;
    for (const RunResult& run : PushAtOnce(dir, history, reads)) {
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        AddResults(run.out, results);
    }
    ASSERT_EQ(results.size(), static_cast<size_t>(kProcesses * kPushesEach));

    const std::vector<long> stored = StoredLines(ReadBytes(history));
    std::map<long, int> timesStored;
    for (long line : stored) ++timesStored[line];
    for (const auto& [line, result] : results) {
        // With readers that hold the file for moments only, every push is stored; and
        // whatever a push answered, it is in the history exactly when it answered 0.
        EXPECT_EQ(result, "0\t\t0\t0") << "push of line " << line;
        EXPECT_EQ(timesStored[line], result == "0\t\t0\t0" ? 1 : 0) << "push of line " << line << ": " << result;
    }
    // The processes took turns: otherwise nothing here ran at once.
    int turns = 0;
    for (size_t i = 1; i < stored.size(); ++i) turns += stored[i] / kLinesApart != stored[i - 1] / kLinesApart;
    EXPECT_GT(turns, 0);
    std::printf("%zu of %zu pushes stored, %d turns between the processes, %d reads meanwhile\n", stored.size(),
                results.size(), turns, reads);

    WIN32_FIND_DATAA entry;
    win::FindHandle leftover(FindFirstFileA((dir / "data\\*.new").c_str(), &entry));
    EXPECT_FALSE(leftover.IsValid()) << entry.cFileName;
}
