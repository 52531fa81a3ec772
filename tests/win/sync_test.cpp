// The wait for a state that other threads change: it ends when the state holds, also
// when wakes stand for something else, and after its time when it never holds.
#include "win/sync.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(WaitUntil, EndsWhenTheStateHoldsAndNotAtAWakeForSomethingElse) {
    win::WakeEvent event;
    ASSERT_TRUE(event.IsValid());
    std::atomic<int> state{0};
    std::thread other([&] {
        for (int i = 0; i < 5; ++i) {  // wakes for other waiters
            Sleep(20);
            event.Wake();
        }
        state = 1;
        event.Wake();
    });
    EXPECT_TRUE(win::WaitUntil(event, INFINITE, [&] { return state.load() == 1; }));
    other.join();
    EXPECT_TRUE(win::WaitUntil(event, 0, [] { return true; }));
}

TEST(WaitUntil, GivesUpAfterItsTime) {
    win::WakeEvent event;
    std::thread waker([&] {
        for (int i = 0; i < 10; ++i) {
            Sleep(20);
            event.Wake();
        }
    });
    const DWORD start = GetTickCount();
    EXPECT_FALSE(win::WaitUntil(event, 150, [] { return false; }));
    const DWORD waited = GetTickCount() - start;
    waker.join();
    EXPECT_GE(waited, 140u);
    EXPECT_FALSE(win::WaitUntil(event, 0, [] { return false; }));
}

TEST(Semaphore, EachReleaseLetsOneTakeThrough) {
    win::Semaphore semaphore;
    ASSERT_TRUE(semaphore.IsValid());
    std::atomic<int> taken{0};
    std::thread taker([&] {
        for (int i = 0; i < 3; ++i) taken += semaphore.Take() ? 1 : 0;
    });
    semaphore.Release(2);
    for (DWORD waited = 0; waited < 10000 && taken.load() < 2; waited += 10) Sleep(10);
    Sleep(50);
    EXPECT_EQ(taken.load(), 2);  // and not a third before the next release
    semaphore.Release();
    taker.join();
    EXPECT_EQ(taken.load(), 3);
}
