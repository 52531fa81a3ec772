#include "macro/worker.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "history/cursor_history.h"
#include "macro/request.h"
#include "ui/caller_search.h"
#include "ui/call_dialogs.h"
#include "ui/file_outline.h"
#include "ui/label_search.h"
#include "ui/reference_search.h"
#include "ui/symbol_search.h"

namespace {

const size_t kCursorInfoFields = 5;

// Too few fields is the one request error the user is told about.
bool HasEnoughFields(const std::vector<std::string>& fields, size_t needed, const char* caption) {
    if (fields.size() >= needed) return true;
    ::MessageBoxA(nullptr, "input parameter", caption, MB_ICONERROR);
    return false;
}

ResultCode RunCursorRequest(const std::vector<std::string>& fields, CursorPos& out) {
    CursorPos input;
    input.file = fields[2];
    input.line = static_cast<uint32_t>(ReadNumberField(fields[3]));
    input.column = static_cast<uint32_t>(ReadNumberField(fields[4]));
    const ResultCode code = RunCursorOperation(SettingsPathFromField(fields[0]),
                                               static_cast<int>(ReadNumberField(fields[1])), input, out);
    if (code == ResultCode::Done) ApplyCallerName(out.file, fields.begin() + kCursorInfoFields, fields.end());
    return code;
}

// An export that shows dialogs: its name, which is the
// caption of the input message, how many fields its request needs before the caller's
// file names, and its body.
struct DialogOperation {
    const char* name;
    size_t fields;
    ResultCode (*run)(const WorkerParam& param, const std::vector<std::string>& fields, CursorPos& out);
    size_t required = 0;  // fewer fields the request must have, where some are optional
};

ResultCode LabelSearchBody(const WorkerParam& param, const std::vector<std::string>& fields, CursorPos& out) {
    return RunLabelSearch(param.dialogs, SettingsPathFromField(fields[0]), fields[1], fields[2], out);
}

ResultCode FileOutlineBody(const WorkerParam& param, const std::vector<std::string>& fields, CursorPos& out) {
    return RunFileOutline(param.dialogs, SettingsPathFromField(fields[0]), fields[1], out);
}

ResultCode ReferenceSearchBody(const WorkerParam& param, const std::vector<std::string>& fields, CursorPos& out) {
    return RunReferenceSearch(param.dialogs, SettingsPathFromField(fields[0]), fields[1], fields[2], out);
}

ResultCode CallerSearchBody(const WorkerParam& param, const std::vector<std::string>& fields, CursorPos& out) {
    return RunCallerSearch(param.dialogs, SettingsPathFromField(fields[0]), fields[1], fields[2], out);
}

// The initial text is the last field a request may end with: empty, it is no field.
ResultCode SymbolSearchBody(const WorkerParam& param, const std::vector<std::string>& fields, CursorPos& out) {
    const std::string initialText = fields.size() > 2 ? fields[2] : std::string();
    return RunSymbolSearch(param.dialogs, SettingsPathFromField(fields[0]), fields[1], initialText, out);
}

const DialogOperation kLabelSearch = {"LabelSearch", 3, LabelSearchBody};
const DialogOperation kReferenceSearch = {"ReferenceSearch", 3, ReferenceSearchBody};
const DialogOperation kFileOutline = {"FileOutline", 2, FileOutlineBody};
const DialogOperation kSymbolSearch = {"SymbolSearch", 3, SymbolSearchBody, 2};
// The same request as ReferenceSearch.
const DialogOperation kCallerSearch = {"CallerSearch", 3, CallerSearchBody};

unsigned RunDialogWorker(void* raw, const DialogOperation& operation) {
    auto* param = static_cast<WorkerParam*>(raw);
    std::string result = kFailedResult;
    try {
        const std::vector<std::string> fields = SplitFields(param->request, '\t');
        CursorPos out;
        ResultCode code = ResultCode::Failed;
        if (HasEnoughFields(fields, operation.required != 0 ? operation.required : operation.fields, operation.name)) {
            code = operation.run(*param, fields, out);
            if (code == ResultCode::Done) ApplyCallerName(out.file, fields.begin() + operation.fields, fields.end());
        }
        result = FormatResult(code, out);
    } catch (...) {
        result = kFailedResult;
    }
    // On every path: the calling thread must never stay in a wait that nobody serves.
    param->dialogs->Finish();
    CopyResult(param->result, result.c_str());
    return 0;
}

}  // namespace

void CopyResult(char* buffer, const char* text) {
    // A result cut to the buffer would name a file that is not there, with code 0.
    if (std::strlen(text) >= kResultBufferSize) text = kFailedResult;
    std::strncpy(buffer, text, kResultBufferSize - 1);
    buffer[kResultBufferSize - 1] = '\0';
}

void AwaitWorker(HANDLE thread, char* result) {
    if (thread == nullptr) {
        CopyResult(result, kFailedResult);
        return;
    }
    ::WaitForSingleObject(thread, INFINITE);
}

unsigned __stdcall CursorInfoWorker(void* raw) {
    auto* param = static_cast<WorkerParam*>(raw);
    // No exception may leave a thread procedure: anything unexpected is a failure.
    try {
        const std::vector<std::string> fields = SplitFields(param->request, '\t');
        CursorPos out;
        ResultCode code = ResultCode::Failed;
        if (HasEnoughFields(fields, kCursorInfoFields, "CursorInfo")) code = RunCursorRequest(fields, out);
        CopyResult(param->result, FormatResult(code, out).c_str());
    } catch (...) {
        CopyResult(param->result, kFailedResult);
    }
    return 0;
}

unsigned __stdcall LabelSearchWorker(void* raw) { return RunDialogWorker(raw, kLabelSearch); }

unsigned __stdcall ReferenceSearchWorker(void* raw) { return RunDialogWorker(raw, kReferenceSearch); }

unsigned __stdcall FileOutlineWorker(void* raw) { return RunDialogWorker(raw, kFileOutline); }

unsigned __stdcall SymbolSearchWorker(void* raw) { return RunDialogWorker(raw, kSymbolSearch); }

unsigned __stdcall CallerSearchWorker(void* raw) { return RunDialogWorker(raw, kCallerSearch); }
