/*
 * Keeps one process-wide record of named numbers, guarded by one lock, and writes it out as a
 * single text line. The outermost Begin reads the path and opens the record, Add and Most both go
 * through Enter to change it, and the matching End formats and appends it. Values that arrive
 * while no record is open are dropped.
 */
#include "win/phase_clock.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>
#include <vector>

#include "win/handle.h"
#include "win/sync.h"

namespace win {

namespace {

const char kVariable[] = "QUIVERN_PHASE_TIMES";

struct Record {
    Lock lock;
    // Atomic because Keeping reads it without the lock; Enter tests it again under the lock, as
    // the record may have ended in between.
    std::atomic<bool> keeping{false};
    int depth = 0;  // Begins not yet ended, on the call's thread
    std::string path;
    std::vector<std::pair<std::string, double>> phases;
};

Record& TheRecord() {
    static Record record;
    return record;
}

std::string VariablePath() {
    char path[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableA(kVariable, path, sizeof path);
    // A path too long for the buffer returns the size needed, not a length, and counts as no path.
    return length == 0 || length >= sizeof path ? std::string() : std::string(path, length);
}

void AppendLine(const std::string& path, const std::string& line) {
    FileHandle file(::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file.IsValid()) ::WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void Enter(const char* phase, double value, bool largest) {
    Record& record = TheRecord();
    Held hold(record.lock);
    if (!record.keeping) return;
    for (auto& entry : record.phases) {
        if (entry.first == phase) {
            // With 5 stored and 3 given, a sum becomes 8 and a largest stays 5.
            entry.second = largest ? std::max(entry.second, value) : entry.second + value;
            return;
        }
    }
    record.phases.emplace_back(phase, value);
}

}  // namespace

double PhaseClock::Now() {
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    // The factor 1000.0 makes this floating-point before the division, so parts of a millisecond
    // survive: 25000 ticks at 10000000 a second give 2.5.
    return counter.QuadPart * 1000.0 / frequency.QuadPart;
}

void PhaseClock::Begin() {
    Record& record = TheRecord();
    Held hold(record.lock);
    if (record.depth > 0) {
        ++record.depth;
        return;
    }
    record.path = VariablePath();
    // Depth stays 0 here, so the matching End finds nothing to close.
    if (record.path.empty()) return;
    record.depth = 1;
    record.phases.clear();
    record.keeping = true;
}

bool PhaseClock::Keeping() { return TheRecord().keeping.load(std::memory_order_relaxed); }

void PhaseClock::Add(const char* phase, double milliseconds) { Enter(phase, milliseconds, false); }

void PhaseClock::Most(const char* phase, double value) { Enter(phase, value, true); }

void PhaseClock::End() {
    Record& record = TheRecord();
    Held hold(record.lock);
    // After two nested Begins the inner End lowers depth to 1 and returns; the outer reaches 0 and
    // writes.
    if (record.depth == 0 || --record.depth > 0) return;
    record.keeping = false;
    std::string line;
    char number[32];
    for (const auto& entry : record.phases) {
        std::snprintf(number, sizeof number, " %.1f", entry.second);
        line += (line.empty() ? "" : " ") + entry.first + number;
    }
    AppendLine(record.path, line + "\n");
}

}  // namespace win
