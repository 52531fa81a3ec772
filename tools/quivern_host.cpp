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
    "       quivern-host [--dll PATH] [--answer-dialog ROWS] [--type TEXT] symbols SETTINGS_DIR FILE [TEXT]\n"
    "                    [CALLER_FILE...]\n"
    "\n"
    "Calls CursorInfo, LabelSearch, ReferenceSearch, FileOutline or SymbolSearch of\n"
    "quivern.dll (by default the one beside this program) with the fields joined by TAB,\n"
    "prints the result text and exits with the result code.\n"
    "\n"
    "  SETTINGS_DIR  directory that holds quivern.ini (\"\" for none: the data then goes\n"
    "                to the system temporary directory)\n"
    "  OPERATION     0 record, 1 push, 2 back, 3 forward\n"
    "  FILE          for cursor: the file of the current position; otherwise the\n"
    "                document being edited, which selects the project (for outline: the\n"
    "                file whose tags are shown)\n"
    "  LINE COLUMN   the current position\n"
    "  LABEL         the name to look up: its definitions (label) or every use (refs)\n"
    "  TEXT          for symbols: the text the box holds when the list appears\n"
    "  CALLER_FILE   optional names of open documents; a result naming the same file\n"
    "                comes back in this spelling\n"
    "  --answer-dialog ROWS\n"
    "                when the list to choose from appears, write its rows to the file\n"
    "                ROWS as its Copy button copies them, print on standard error how\n"
    "                many milliseconds after the call it appeared, and close it without\n"
    "                a choice (the result is then 2); for symbols the rows are name,\n"
    "                kind, file and line, and the line under the list goes to standard\n"
    "                error\n"
    "  --type TEXT   for symbols: once the list appears, type TEXT into the box one\n"
    "                character at a time and print on standard error how many\n"
    "                milliseconds each took from the key to the new list on the screen\n"
    "\n"
    "Result: \"0<TAB>file<TAB>line<TAB>column\" on success; 1 nothing there (no earlier\n"
    "or later position, no definition, no use, no tag); 2 too few fields, failure,\n"
    "cancel or no choice; 3 unusable call.\n";

// Where the list of the select dialog is, and its Copy button.
const int kSelectListId = 101;
const int kSelectCopyId = 102;
// The symbol search's box, list and the line under it.
const int kSymbolTextId = 106;
const int kSymbolListId = 107;
const int kSymbolStatusId = 108;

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

// The dialog with the list `listId` that the call shows, owned by the host's window.
HWND FindListDialog(HWND owner, int listId) {
    for (HWND window = ::FindWindowExA(nullptr, nullptr, "#32770", nullptr); window != nullptr;
         window = ::FindWindowExA(nullptr, window, "#32770", nullptr)) {
        if (::GetWindow(window, GW_OWNER) == owner && ::IsWindowVisible(window) &&
            ::GetDlgItem(window, listId) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

HWND FindSelectDialog(HWND owner) { return FindListDialog(owner, kSelectListId); }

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

std::string CellText(HWND list, int row, int column) {
    char text[1024] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
}

void WriteBytesTo(const std::string& path, const std::string& bytes) {
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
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
        WriteBytesTo(rowsFile_, ClipboardText(dialog));
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

    const HWND owner_;
    const std::string rowsFile_;
    LARGE_INTEGER start_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Plays the user of the symbol search: waits for its dialog, types into the box, then
// reads the rows and closes it without a choice.
class SymbolAnswerer {
public:
    SymbolAnswerer(HWND owner, const std::string& rowsFile, const std::string& typed)
        : owner_(owner), rowsFile_(rowsFile), typed_(typed) {
        ::QueryPerformanceCounter(&start_);
        thread_ = std::thread([this] { Answer(); });
    }
    ~SymbolAnswerer() {
        done_.store(true);
        thread_.join();
    }
    SymbolAnswerer(const SymbolAnswerer&) = delete;
    SymbolAnswerer& operator=(const SymbolAnswerer&) = delete;

private:
    void Answer() {
        HWND dialog = nullptr;
        while (!done_.load() && (dialog = FindListDialog(owner_, kSymbolListId)) == nullptr) ::Sleep(1);
        if (dialog == nullptr) return;
        std::fprintf(stderr, "dialog after %.1f ms\n", MillisecondsSince(start_));
        Type(dialog);
        if (!rowsFile_.empty()) WriteBytesTo(rowsFile_, Rows(::GetDlgItem(dialog, kSymbolListId)));
        char status[512] = {};
        ::GetDlgItemTextA(dialog, kSymbolStatusId, status, sizeof status);
        std::fprintf(stderr, "status %s\n", status);
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

    // A key at a time, as the editor's user types over the initial text, which the box
    // holds selected: the box's change searches and paints the list before the key's
    // message returns.
    void Type(HWND dialog) {
        const HWND box = ::GetDlgItem(dialog, kSymbolTextId);
        for (size_t i = 0; i < typed_.size(); ++i) {
            LARGE_INTEGER key;
            ::QueryPerformanceCounter(&key);
            const BYTE byte = static_cast<BYTE>(typed_[i]);
            ::SendMessageA(box, WM_CHAR, byte, 0);
            if (::IsDBCSLeadByte(byte) && i + 1 < typed_.size()) {
                ::SendMessageA(box, WM_CHAR, static_cast<BYTE>(typed_[++i]), 0);
            }
            std::fprintf(stderr, "typed %zu list after %.1f ms\n", i + 1, MillisecondsSince(key));
        }
    }

    static std::string Rows(HWND list) {
        std::string rows;
        const int count = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            rows += CellText(list, row, 0) + " " + CellText(list, row, 1) + " " + CellText(list, row, 2) + " " +
                    CellText(list, row, 3) + "\n";
        }
        return rows;
    }

    const HWND owner_;
    const std::string rowsFile_;
    const std::string typed_;
    LARGE_INTEGER start_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The exports that show dialogs, by command.
const char* DialogExport(const std::string& command) {
    if (command == "label") return "LabelSearch";
    if (command == "refs") return "ReferenceSearch";
    if (command == "outline") return "FileOutline";
    if (command == "symbols") return "SymbolSearch";
    return nullptr;
}

int CallWithDialogs(HMODULE library, const char* name, const std::string& request, const std::string& rowsFile,
                    const std::string& typed) {
    auto function = FindExport<DialogFunction>(library, name);
    if (function == nullptr) return 3;
    HWND owner = CreateOwnerWindow();
    int code = 3;
    {
        std::unique_ptr<DialogAnswerer> answerer;
        std::unique_ptr<SymbolAnswerer> symbols;
        if (std::string(name) == "SymbolSearch") {
            if (!rowsFile.empty() || !typed.empty()) symbols = std::make_unique<SymbolAnswerer>(owner, rowsFile, typed);
        } else if (!rowsFile.empty()) {
            answerer = std::make_unique<DialogAnswerer>(owner, rowsFile);
        }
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
    std::string typed;
    for (;;) {
        if (next + 1 < argc && std::string(argv[next]) == "--dll") {
            dllPath = argv[next + 1];
        } else if (next + 1 < argc && std::string(argv[next]) == "--answer-dialog") {
            rowsFile = argv[next + 1];
        } else if (next + 1 < argc && std::string(argv[next]) == "--type") {
            typed = argv[next + 1];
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
        code = CallWithDialogs(library, name, request, rowsFile, typed);
    } else {
        std::fputs(kUsage, stderr);
    }
    ::FreeLibrary(library);
    return code;
}
