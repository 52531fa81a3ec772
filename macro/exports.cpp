// The library's outer shell: the entry point, the exports the editor's macros call,
// and the buffers that carry the result texts back: one for CursorInfo, one for the
// exports that show dialogs (a macro reads each result before its next call).
#include <windows.h>
#include <process.h>

#include "macro/worker.h"
#include "query/kept_projects.h"
#include "ui/call_dialogs.h"
#include "win/handle.h"

namespace {

HINSTANCE moduleInstance = nullptr;
char cursorInfoResult[kResultBufferSize];
char dialogResult[kResultBufferSize];

// A call whose arguments cannot be used gets this text and starts no thread.
const char kRejected[] = "3";
const UINT_PTR kReadableRequestLimit = 65536;

// Runs the worker on its own thread and waits for it; the export never returns while
// its worker runs.
win::KernelHandle StartWorker(unsigned(__stdcall* body)(void*), WorkerParam& param) {
    return win::KernelHandle(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, body, &param, 0, nullptr)));
}

// An export that shows dialogs: this thread serves them while the worker runs `body`.
const char* RunWithDialogs(HWND owner, const char* request, unsigned(__stdcall* body)(void*)) {
    if (::IsBadStringPtrA(request, kReadableRequestLimit)) return kRejected;
    if (!::IsWindow(owner)) return kRejected;
    CallDialogs dialogs(moduleInstance, owner);
    WorkerParam param = {&dialogs, request, dialogResult};
    win::KernelHandle worker = StartWorker(body, param);
    // Without a worker nobody would end the dialogs: show none.
    if (worker.IsValid()) dialogs.RunOnUiThread();
    AwaitWorker(worker.Get(), dialogResult);
    return dialogResult;
}

}  // namespace

// Freed (`reserved` null), the library lets go of what it keeps: a watch's read must
// have ended before its buffer goes. At the end of the process nothing is waited for.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
    if (reason == DLL_PROCESS_DETACH) {
        if (reserved == nullptr) {
            ReleaseKeptProjects();
        } else {
            AbandonKeptProjects();
        }
        moduleInstance = nullptr;
    }
    return TRUE;
}

// The editor calls this before it lets go of the library, with why: 1 freedll, 2 another
// library loaded in its place, 3 the end of the process, 4 the end of the macro, 5 the
// file closed.
extern "C" void __cdecl DllDetachFunc_After_Hm866(int reason) {
    const int kProcessEnd = 3;
    if (reason == kProcessEnd) {
        AbandonKeptProjects();
    } else {
        ReleaseKeptProjects();
    }
}

extern "C" const char* __cdecl CursorInfo(const char* request) {
    if (::IsBadStringPtrA(request, kReadableRequestLimit)) return kRejected;
    WorkerParam param = {nullptr, request, cursorInfoResult};
    AwaitWorker(StartWorker(CursorInfoWorker, param).Get(), cursorInfoResult);
    return cursorInfoResult;
}

extern "C" const char* __cdecl LabelSearch(HWND owner, const char* request) {
    return RunWithDialogs(owner, request, LabelSearchWorker);
}

extern "C" const char* __cdecl ReferenceSearch(HWND owner, const char* request) {
    return RunWithDialogs(owner, request, ReferenceSearchWorker);
}

extern "C" const char* __cdecl FileOutline(HWND owner, const char* request) {
    return RunWithDialogs(owner, request, FileOutlineWorker);
}

extern "C" const char* __cdecl SymbolSearch(HWND owner, const char* request) {
    return RunWithDialogs(owner, request, SymbolSearchWorker);
}

extern "C" const char* __cdecl CallerSearch(HWND owner, const char* request) {
    return RunWithDialogs(owner, request, CallerSearchWorker);
}
