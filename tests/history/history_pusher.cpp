// A child of the history race test. It loads the DLL of the build tree, says it is
// ready, waits for the start, then pushes COUNT positions of FILE (lines FIRST,
// FIRST + 1, ...) through CursorInfo as fast as it can and prints "LINE<TAB>RESULT" for
// each push:
//   history_pusher SETTINGS_DIR FILE FIRST COUNT GATE
// GATE names the test's semaphore GATE-ready, released once, and its event GATE-start.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "macro/quivern_dll.h"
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
    if (argc != 6) return 3;
    const QuivernDll dll;
    const auto cursorInfo = dll.Export<CursorInfoFunction>("CursorInfo");
    if (cursorInfo == nullptr || !AwaitStart(argv[5])) return 2;
    const long first = std::atol(argv[3]);
    const long count = std::atol(argv[4]);
    for (long line = first; line < first + count; ++line) {
        const std::string request = std::string(argv[1]) + "\t1\t" + argv[2] + "\t" + std::to_string(line) + "\t1";
        std::printf("%ld\t%s\n", line, cursorInfo(request.c_str()));
    }
    return 0;
}
