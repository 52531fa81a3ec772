// Owners for the event and the semaphore that the worker pools use, the one way to
// wait on such an event for a state that other threads change, and a lock with its
// holder.
#pragma once

#include <windows.h>

#include <climits>

#include "win/handle.h"

namespace win {

// An auto-reset event that tells a waiter "something changed: look again". It holds no
// state of its own: one wake may stand for several changes, or for a change another
// waiter was waiting for, so a waiter never takes a wake for its answer (WaitUntil).
class WakeEvent {
public:
    WakeEvent() : event_(::CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    bool IsValid() const { return event_.IsValid(); }
    void Wake() const { ::SetEvent(event_.Get()); }
    // Returns at the next wake, or after `timeoutMs`.
    void WaitForWake(DWORD timeoutMs) const { ::WaitForSingleObject(event_.Get(), timeoutMs); }

private:
    KernelHandle event_;
};

// A count that Release raises and each Take lowers by one, waiting while it is 0.
class Semaphore {
public:
    Semaphore() : semaphore_(::CreateSemaphoreA(nullptr, 0, LONG_MAX, nullptr)) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    bool IsValid() const { return semaphore_.IsValid(); }
    void Release(LONG count = 1) const { ::ReleaseSemaphore(semaphore_.Get(), count, nullptr); }
    // False only when the wait itself failed.
    bool Take() const { return ::WaitForSingleObject(semaphore_.Get(), INFINITE) == WAIT_OBJECT_0; }

private:
    KernelHandle semaphore_;
};

// A lock for state that threads share, with waits on a condition under it. It holds no
// handle: an SRW lock and a condition variable need no release.
class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void Acquire() { ::AcquireSRWLockExclusive(&lock_); }
    void Release() { ::ReleaseSRWLockExclusive(&lock_); }
    // With the lock held: lets it go until a wake of `condition`, and holds it again.
    // A wake may come for nothing, so the waiter looks at the state again.
    void Wait(CONDITION_VARIABLE& condition) { ::SleepConditionVariableSRW(&condition, &lock_, INFINITE, 0); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

// Holds a lock for its life.
class Held {
public:
    explicit Held(Lock& lock) : lock_(lock) { lock_.Acquire(); }
    ~Held() { lock_.Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    Lock& lock_;
};

// Waits until done() holds, at most `timeoutMs` (INFINITE: for as long as it takes), and
// returns whether it holds. done() is asked first and again after every wake, since a
// wake may stand for something else; whoever makes it hold wakes `event` afterwards.
template <typename Done>
bool WaitUntil(const WakeEvent& event, DWORD timeoutMs, Done done) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        DWORD wait = INFINITE;
        if (timeoutMs != INFINITE) {
            const DWORD waited = ::GetTickCount() - start;
            if (waited >= timeoutMs) return false;
            wait = timeoutMs - waited;
        }
        event.WaitForWake(wait);
    }
    return true;
}

}  // namespace win
