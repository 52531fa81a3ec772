// The worker thread of each export call: it splits the request, runs the operation
// and writes the result text into the export's buffer.
#pragma once

#include <windows.h>

#include <cstddef>

struct CallDialogs;

const size_t kResultBufferSize = 1024;

// The result text of a call that failed before or outside its operation.
inline constexpr char kFailedResult[] = "2";

// Handed by an export to its worker; lives on the export's stack for the whole call.
struct WorkerParam {
    CallDialogs* dialogs;  // null for CursorInfo
    const char* request;
    char* result;          // kResultBufferSize bytes
};

// Thread bodies for _beginthreadex; all end with exit code 0.
unsigned __stdcall CursorInfoWorker(void* param);
unsigned __stdcall LabelSearchWorker(void* param);
unsigned __stdcall ReferenceSearchWorker(void* param);
unsigned __stdcall FileOutlineWorker(void* param);
unsigned __stdcall SymbolSearchWorker(void* param);
unsigned __stdcall CallerSearchWorker(void* param);

// Copies the result text into the buffer, the rest NUL. A text of more than 1023
// characters does not fit and gives the failure text instead.
void CopyResult(char* buffer, const char* text);

// The export's wait for its worker thread. Without a thread (it could not be started)
// the result is the failure text, never what the buffer held from the call before.
void AwaitWorker(HANDLE thread, char* result);
