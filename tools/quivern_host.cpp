// quivern-host: loads quivern.dll and calls one of its exports with a request made of
// its arguments joined by TAB, the way an editor macro does. It prints the result text
// and exits with the result code.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "paths/path.h"

namespace {

typedef const char*(__cdecl* CursorInfoFunction)(const char*);
typedef const char*(__cdecl* DialogFunction)(HWND, const char*);

const char kUsage[] =
    "usage: quivern-host --version\n"
    "       quivern-host [--dll PATH] cursor SETTINGS_DIR OPERATION FILE LINE COLUMN [CALLER_FILE...]\n"
    "       quivern-host [--dll PATH] [--answer-dialog ROWS] label SETTINGS_DIR FILE LABEL [CALLER_FILE...]\n"
    "       quivern-host [--dll PATH] [--answer-dialog ROWS] refs SETTINGS_DIR FILE LABEL [CALLER_FILE...]\n"
    "       quivern-host [--dll PATH] [--answer-dialog ROWS] outline SETTINGS_DIR FILE [CALLER_FILE...]\n"
    "\n"
    "Calls CursorInfo, LabelSearch, ReferenceSearch or FileOutline of quivern.dll (by\n"
    "default the one beside this program) with the fields joined by TAB, prints the\n"
    "result text and exits with the result code.\n"
    "\n"
    "  SETTINGS_DIR  directory that holds quivern.ini (\"\" for none: the data then goes\n"
    "                to the system temporary directory)\n"
    "  OPERATION     0 record, 1 push, 2 back, 3 forward\n"
    "  FILE          for cursor: the file of the current position; otherwise the\n"
    "                document being edited, which selects the project (for outline: the\n"
    "                file whose tags are shown)\n"
    "  LINE COLUMN   the current position\n"
    "  LABEL         the name to look up: its definitions (label) or every use (refs)\n"
    "  CALLER_FILE   optional names of open documents; a result naming the same file\n"
    "                comes back in this spelling\n"
    "  --answer-dialog ROWS\n"
    "                when the list to choose from appears, write its rows to the file\n"
    "                ROWS as its Copy button copies them, print on standard error how\n"
    "                many milliseconds after the call it appeared, and close it without\n"
    "                a choice (the result is then 2)\n"
    "\n"
    "Result: \"0<TAB>file<TAB>line<TAB>column\" on success; 1 nothing there (no earlier\n"
    "or later position, no definition, no use, no tag); 2 too few fields, failure,\n"
    "cancel or no choice; 3 unusable call.\n";

// Where the list of the select dialog is, and its Copy button.
const int kSelectListId = 101;
const int kSelectCopyId = 102;

template <typename Function>
Function FindExport(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
}

std::string DefaultDllPath() { return ProgramDirectory() + "quivern.dll"; }

std::string JoinFields(int first, int argc, char** argv) {
    std::string request;
    for (int i = first; i < argc; ++i) {
        if (i > first) request += '\t';
        request += argv[i];
    }
    return request;
}

// The editor passes its own top-level window as the dialogs' owner.
HWND CreateOwnerWindow() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    return ::CreateWindowExA(0, "STATIC", "quivern-host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             400, 200, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
}

int Report(const char* result) {
    std::fwrite(result, 1, std::strlen(result), stdout);
    std::fputc('\n', stdout);
    return std::atoi(result);
}

double MillisecondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// The select dialog that the call shows, owned by the host's window.
HWND FindSelectDialog(HWND owner) {
    for (HWND window = ::FindWindowExA(nullptr, nullptr, "#32770", nullptr); window != nullptr;
         window = ::FindWindowExA(nullptr, window, "#32770", nullptr)) {
        if (::GetWindow(window, GW_OWNER) == owner && ::IsWindowVisible(window) &&
            ::GetDlgItem(window, kSelectListId) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

std::string ClipboardText(HWND window) {
    std::string text;
    if (!::OpenClipboard(window)) return text;
    HANDLE data = ::GetClipboardData(CF_TEXT);
    const char* locked = data != nullptr ? static_cast<const char*>(::GlobalLock(data)) : nullptr;
    if (locked != nullptr) {
        text = locked;
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

// Plays the user for --answer-dialog: waits for the select dialog, copies its rows,
// and closes it without a choice.
class DialogAnswerer {
public:
    DialogAnswerer(HWND owner, const std::string& rowsFile) : owner_(owner), rowsFile_(rowsFile) {
        ::QueryPerformanceCounter(&start_);
        thread_ = std::thread([this] { Answer(); });
    }
    ~DialogAnswerer() {
        done_.store(true);
        thread_.join();
    }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

private:
    void Answer() {
        HWND dialog = nullptr;
        while (!done_.load() && (dialog = FindSelectDialog(owner_)) == nullptr) ::Sleep(1);
        if (dialog == nullptr) return;
        std::fprintf(stderr, "dialog after %.1f ms\n", MillisecondsSince(start_));
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kSelectCopyId, BN_CLICKED), 0);
        const std::string rows = ClipboardText(dialog);
        if (std::FILE* out = std::fopen(rowsFile_.c_str(), "wb")) {
            std::fwrite(rows.data(), 1, rows.size(), out);
            std::fclose(out);
        }
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

    const HWND owner_;
    const std::string rowsFile_;
    LARGE_INTEGER start_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The exports that show dialogs, by command.
const char* DialogExport(const std::string& command) {
    if (command == "label") return "LabelSearch";
    if (command == "refs") return "ReferenceSearch";
    if (command == "outline") return "FileOutline";
    return nullptr;
}

int CallWithDialogs(HMODULE library, const char* name, const std::string& request, const std::string& rowsFile) {
    auto function = FindExport<DialogFunction>(library, name);
    if (function == nullptr) return 3;
    HWND owner = CreateOwnerWindow();
    int code = 3;
    {
        std::unique_ptr<DialogAnswerer> answerer;
        if (!rowsFile.empty()) answerer = std::make_unique<DialogAnswerer>(owner, rowsFile);
        code = Report(function(owner, request.c_str()));
    }
    if (owner != nullptr) ::DestroyWindow(owner);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::puts("quivern-host " QUIVERN_VERSION);
        return 0;
    }
    int next = 1;
    std::string dllPath = DefaultDllPath();
    std::string rowsFile;
    for (;;) {
        if (next + 1 < argc && std::string(argv[next]) == "--dll") {
            dllPath = argv[next + 1];
        } else if (next + 1 < argc && std::string(argv[next]) == "--answer-dialog") {
            rowsFile = argv[next + 1];
        } else {
            break;
        }
        next += 2;
    }
    if (next >= argc) {
        std::fputs(kUsage, stderr);
        return 3;
    }
    const std::string command = argv[next];
    const std::string request = JoinFields(next + 1, argc, argv);

    HMODULE library = ::LoadLibraryA(dllPath.c_str());
    if (library == nullptr) {
        std::fprintf(stderr, "quivern-host: cannot load %s (error %lu)\n", dllPath.c_str(), ::GetLastError());
        return 3;
    }
    int code = 3;
    if (command == "cursor") {
        auto cursorInfo = FindExport<CursorInfoFunction>(library, "CursorInfo");
        if (cursorInfo != nullptr) code = Report(cursorInfo(request.c_str()));
    } else if (const char* name = DialogExport(command)) {
        code = CallWithDialogs(library, name, request, rowsFile);
    } else {
        std::fputs(kUsage, stderr);
    }
    ::FreeLibrary(library);
    return code;
}
