// quivern-host: loads quivern.dll and calls CursorInfo or LabelSearch with a request
// made of its arguments joined by TAB, the way an editor macro does. It prints the
// result text and exits with the result code.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "paths/path.h"

namespace {

typedef const char*(__cdecl* CursorInfoFunction)(const char*);
typedef const char*(__cdecl* LabelSearchFunction)(HWND, const char*);

const char kUsage[] =
    "usage: quivern-host --version\n"
    "       quivern-host [--dll PATH] cursor SETTINGS_DIR OPERATION FILE LINE COLUMN [CALLER_FILE...]\n"
    "       quivern-host [--dll PATH] label SETTINGS_DIR FILE LABEL [CALLER_FILE...]\n"
    "\n"
    "Calls CursorInfo or LabelSearch of quivern.dll (by default the one beside this\n"
    "program) with the fields joined by TAB, prints the result text and exits with the\n"
    "result code.\n"
    "\n"
    "  SETTINGS_DIR  directory that holds quivern.ini (\"\" for none: the data then goes\n"
    "                to the system temporary directory)\n"
    "  OPERATION     0 record, 1 push, 2 back, 3 forward\n"
    "  FILE          for cursor: the file of the current position; for label: the\n"
    "                document being edited, which selects the project\n"
    "  LINE COLUMN   the current position\n"
    "  LABEL         the name to look up\n"
    "  CALLER_FILE   optional names of open documents; a result naming the same file\n"
    "                comes back in this spelling\n"
    "\n"
    "Result: \"0<TAB>file<TAB>line<TAB>column\" on success; 1 nothing there (no earlier\n"
    "or later position, no definition); 2 too few fields, failure, cancel or no\n"
    "choice; 3 unusable call.\n";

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::puts("quivern-host " QUIVERN_VERSION);
        return 0;
    }
    int next = 1;
    std::string dllPath = DefaultDllPath();
    if (next + 1 < argc && std::string(argv[next]) == "--dll") {
        dllPath = argv[next + 1];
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
    } else if (command == "label") {
        auto labelSearch = FindExport<LabelSearchFunction>(library, "LabelSearch");
        HWND owner = CreateOwnerWindow();
        if (labelSearch != nullptr) code = Report(labelSearch(owner, request.c_str()));
        if (owner != nullptr) ::DestroyWindow(owner);
    } else {
        std::fputs(kUsage, stderr);
    }
    ::FreeLibrary(library);
    return code;
}
