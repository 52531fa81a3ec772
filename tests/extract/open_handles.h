// How many handles the test process holds open.
#pragma once

#include <windows.h>

// Wine's GetProcessHandleCount always reports 0, so the open handles are counted by
// asking about every handle value a small process can have.
inline DWORD OpenHandleCount() {
    DWORD count = 0, flags = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        count += ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    return count;
}
