/*
 * Checks that ParallelFor calls the body once per index, uses more than one thread, and ends early
 * when a round throws.
 */
#include "win/parallel.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

TEST(ParallelFor, EveryRoundOnceOnSeveralThreads) {
    for (size_t count : {0u, 1u, 7u, 500u}) {
        std::vector<std::atomic<int>> calls(count);
        std::vector<DWORD> ids(count);
        win::ParallelFor(count, 4, [&](size_t i) {
            ++calls[i];
            // Each round writes only the slot of its own index, so the plain vector needs no lock.
            ids[i] = GetCurrentThreadId();
            Sleep(1);
        });
        for (size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << count << ": round " << i;
        if (count == 500) {
            EXPECT_GT(std::set<DWORD>(ids.begin(), ids.end()).size(), 1u);
        }
    }
}

TEST(ParallelFor, AThrowingRoundStopsTheRestAndReachesTheCaller) {
    std::atomic<int> calls{0};
    // The runtime_error of round 10 is expected to reach the caller as std::bad_alloc, not under
    // its own type.
    EXPECT_THROW(win::ParallelFor(1000, 4,
                             [&](size_t i) {
                                 ++calls;
                                 if (i == 10) throw std::runtime_error("round 10");
                                 Sleep(1);
                             }),
                 std::bad_alloc);
    EXPECT_LT(calls.load(), 1000);
}
