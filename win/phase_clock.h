// The phases of one call timed for the benchmark. Where the environment variable
// QUIVERN_PHASE_TIMES names a file, a record begun on the call's thread collects each
// phase's milliseconds and appends one line to that file when it ends:
//
//   listing 1834.2 check 61.0 planning 4.1 runs 18211.9 storing 3120.4 ...
//
// the phases in the order they were first added. Without the variable nothing is kept,
// and a timer costs the test of one flag: the product itself never sets it.
#pragma once

#include <string>

namespace win {

class PhaseClock {
public:
    // Milliseconds since some fixed point of this process.
    static double Now();
    // Begins a new record when the variable names a file; a record already begun (an
    // outer call's) goes on.
    static void Begin();
    // Whether a record is being kept.
    static bool Keeping();
    // Adds to a phase of the record, from any thread.
    static void Add(const char* phase, double milliseconds);
    // Keeps the largest value given for the phase, from any thread.
    static void Most(const char* phase, double value);
    // Appends the record to the file and ends it; only the Begin that began it ends it.
    static void End();
};

// Adds the time of its life to a phase, and keeps the longest in another when given.
class PhaseTimer {
public:
    explicit PhaseTimer(const char* phase, const char* longest = nullptr)
        : phase_(phase), longest_(longest), keeping_(PhaseClock::Keeping()), start_(keeping_ ? PhaseClock::Now() : 0) {}
    ~PhaseTimer() {
        if (!keeping_) return;
        const double took = PhaseClock::Now() - start_;
        PhaseClock::Add(phase_, took);
        if (longest_ != nullptr) PhaseClock::Most(longest_, took);
    }
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    const char* phase_;
    const char* longest_;
    const bool keeping_;
    const double start_;
};

// A record of one call: begun and ended with its life.
class PhaseRecord {
public:
    PhaseRecord() { PhaseClock::Begin(); }
    ~PhaseRecord() { PhaseClock::End(); }
    PhaseRecord(const PhaseRecord&) = delete;
    PhaseRecord& operator=(const PhaseRecord&) = delete;
};

}  // namespace win
