// A child program whose output the capture and ctags tests know in advance. The first
// argument picks what it does:
//   silent      writes nothing
//   interleave  alternates short writes to standard output and standard error
//   flood       writes FloodBytes(kFloodSize) in writes of 1000 bytes
//   stdin       reports whether its standard input is at its end
//   fail        writes a line to standard error and exits with code 3
//   echo        writes its own command line
//   hang        writes nothing and never ends
//   endless     writes FloodBytes(kFloodSize) over and over, without end
// Anything else, such as a ctags command line when it is planted as ctags.exe: one tag
// line that real ctags never writes.
#include <windows.h>

#include <cstring>
#include <string>

#include "flood_pattern.h"

namespace {

const DWORD kInputWaitMs = 10000;

void Write(DWORD stream, const std::string& text) {
    HANDLE handle = ::GetStdHandle(stream);
    size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!::WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) ||
            written == 0) {
            return;
        }
        done += written;
    }
}

DWORD WINAPI ReadOnce(void* result) {
    char byte;
    DWORD read = 0;
    BOOL ok = ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr);
    *static_cast<bool*>(result) = !ok || read == 0;
    return 0;
}

// A read that has not returned after a while means the input is still open.
void ReportInput() {
    bool atEnd = false;
    HANDLE thread = ::CreateThread(nullptr, 0, ReadOnce, &atEnd, 0, nullptr);
    if (thread == nullptr) return Write(STD_OUTPUT_HANDLE, "no thread\n");
    const bool returned = ::WaitForSingleObject(thread, kInputWaitMs) == WAIT_OBJECT_0;
    ::CloseHandle(thread);
    if (!returned) {
        Write(STD_OUTPUT_HANDLE, "input still open\n");
        ::ExitProcess(1);
    }
    Write(STD_OUTPUT_HANDLE, atEnd ? "end of input\n" : "input had data\n");
}

void Flood() {
    const std::string bytes = FloodBytes(kFloodSize);
    for (size_t i = 0; i < bytes.size(); i += 1000) Write(STD_OUTPUT_HANDLE, bytes.substr(i, 1000));
}

void Endless() {
    const std::string bytes = FloodBytes(kFloodSize);
    for (;;) Write(STD_OUTPUT_HANDLE, bytes);
}

void Interleave() {
    for (int i = 0; i < 20; ++i) {
        Write(STD_OUTPUT_HANDLE, "out" + std::to_string(i) + "\n");
        Write(STD_ERROR_HANDLE, "err" + std::to_string(i) + "\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "silent") == 0) return 0;
    if (std::strcmp(mode, "interleave") == 0) Interleave();
    else if (std::strcmp(mode, "flood") == 0) Flood();
    else if (std::strcmp(mode, "stdin") == 0) ReportInput();
    else if (std::strcmp(mode, "echo") == 0) Write(STD_OUTPUT_HANDLE, ::GetCommandLineA());
    else if (std::strcmp(mode, "hang") == 0) ::Sleep(INFINITE);
    else if (std::strcmp(mode, "endless") == 0) Endless();
    else if (std::strcmp(mode, "fail") == 0) {
        Write(STD_ERROR_HANDLE, "failing\n");
        return 3;
    } else {
        Write(STD_OUTPUT_HANDLE, "planted\tplanted.c\t1;\"\tf\n");
    }
    return 0;
}
