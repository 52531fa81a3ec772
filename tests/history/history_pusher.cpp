// A child of the history race test. It loads the DLL, says it is ready, waits for the
// start, then pushes COUNT positions of FILE (lines FIRST, FIRST + 1, ...) through
// CursorInfo as fast as it can and prints "LINE<TAB>RESULT" for each push:
//   history_pusher DLL SETTINGS_DIR FILE FIRST COUNT GATE
// GATE names the test's semaphore GATE-ready, released once, and its event GATE-start.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "win/handle.h"

namespace {

typedef const char*(__cdecl* CursorInfoFunction)(const char*);

const DWORD kStartWaitMs = 60000;

bool AwaitStart(const std::string& gate) {
    win::KernelHandle ready(::OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, (gate + "-ready").c_str()));
    win::KernelHandle start(::OpenEventA(SYNCHRONIZE, FALSE, (gate + "-start").c_str()));
    if (!ready.IsValid() || !start.IsValid() || !::ReleaseSemaphore(ready.Get(), 1, nullptr)) return false;
    return ::WaitForSingleObject(start.Get(), kStartWaitMs) == WAIT_OBJECT_0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) return 3;
    HMODULE dll = ::LoadLibraryA(argv[1]);
    if (dll == nullptr) return 2;
    auto cursorInfo = reinterpret_cast<CursorInfoFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(dll, "CursorInfo")));
    const long first = std::atol(argv[4]);
    const long count = std::atol(argv[5]);
    int code = cursorInfo != nullptr && AwaitStart(argv[6]) ? 0 : 2;
    for (long line = first; code == 0 && line < first + count; ++line) {
        const std::string request = std::string(argv[2]) + "\t1\t" + argv[3] + "\t" + std::to_string(line) + "\t1";
        std::printf("%ld\t%s\n", line, cursorInfo(request.c_str()));
    }
    ::FreeLibrary(dll);
    return code;
}
