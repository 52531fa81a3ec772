// quivern-host: loads quivern.dll and calls one of its exports with a request made of
// its arguments joined by TAB, the way an editor macro does. It prints the result text
// and exits with the result code. Its check command says in plain words what a search
// from a file would meet.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "paths/path.h"
#include "ui/resource_ids.h"
#include "win/loaded_dll.h"

#include "setup_check.h"

namespace {

typedef const char*(__cdecl* CursorInfoFunction)(const char*);

const int kMaxRepeat = 100000;
typedef const char*(__cdecl* DialogFunction)(HWND, const char*);

const char kUsage[] =
    "usage: quivern-host --version\n"
    "       quivern-host [--dll PATH] [--english] check SETTINGS_DIR [FILE]\n"
    "       quivern-host [--dll PATH] [--repeat N [--touch LIST]] cursor SETTINGS_DIR OPERATION FILE LINE\n"
    "                    COLUMN [CALLER_FILE...]\n"
    "       quivern-host [--dll PATH] [--repeat N [--touch LIST]] [--answer-dialog ROWS] label SETTINGS_DIR FILE LABEL\n"
    "                    [CALLER_FILE...]\n"
    "       quivern-host [--dll PATH] [--repeat N [--touch LIST]] [--answer-dialog ROWS] refs SETTINGS_DIR FILE LABEL\n"
    "                    [CALLER_FILE...]\n"
    "       quivern-host [--dll PATH] [--repeat N [--touch LIST]] [--answer-dialog ROWS] outline SETTINGS_DIR FILE\n"
    "                    [CALLER_FILE...]\n"
    "       quivern-host [--dll PATH] [--repeat N [--touch LIST]] [--answer-dialog ROWS] callers SETTINGS_DIR FILE\n"
    "                    LABEL [CALLER_FILE...]\n"
    "       quivern-host [--dll PATH] [--repeat N [--touch LIST]] [--answer-dialog ROWS] [--type TEXT] symbols\n"
    "                    SETTINGS_DIR FILE [TEXT] [CALLER_FILE...]\n"
    "\n"
    "Calls CursorInfo, LabelSearch, ReferenceSearch, CallerSearch, FileOutline or\n"
    "SymbolSearch of quivern.dll (by default the one beside this program) with the\n"
    "fields joined by TAB, prints the result text and exits with the result code.\n"
    "\n"
    "check says what a search from FILE would meet: the settings file and what each of\n"
    "its lines gave, the project configurations, the project of FILE and why, the\n"
    "ctags.exe that would run, the data files and quivern.dll. It changes no file and\n"
    "exits with 0 when a search from FILE could work, 1 otherwise; it speaks Japanese\n"
    "when Windows does, English with --english or otherwise.\n"
    "\n"
    "  SETTINGS_DIR  directory that holds quivern.ini (\"\" for none: the data then goes\n"
    "                to the system temporary directory)\n"
    "  OPERATION     0 record, 1 push, 2 back, 3 forward\n"
    "  FILE          for cursor: the file of the current position; otherwise the\n"
    "                document being edited, which selects the project (for outline: the\n"
    "                file whose tags are shown)\n"
    "  LINE COLUMN   the current position\n"
    "  LABEL         the name to look up: its definitions (label), every use (refs) or\n"
    "                the functions that use it (callers)\n"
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
    "  --repeat N    call the export N times (1 to 100000) in this one process, as an\n"
    "                editor window that keeps the DLL loaded does, and print on standard\n"
    "                error how many milliseconds each call took; the result printed and\n"
    "                the exit code are the last call's\n"
    "  --touch LIST  with --repeat: before each call after the first, set the write time\n"
    "                of every file that the text file LIST names (a path a line) to now,\n"
    "                as saving it does, and wait a tenth of a second, as the user's next\n"
    "                key comes later; the wait is no part of the call's time\n"
    "\n"
    "Result: \"0<TAB>file<TAB>line<TAB>column\" on success; 1 nothing there (no earlier\n"
    "or later position, no definition, no use, no tag); 2 too few fields, failure,\n"
    "cancel or no choice; 3 unusable call.\n";

// What the command line asks for.
struct HostOptions {
    std::string dllPath = ProgramDirectory() + "quivern.dll";
    std::string rowsFile;  // --answer-dialog
    std::string typed;     // --type
    int repeat = 1;        // --repeat
    std::string touchList;  // --touch
    bool english = false;
    std::string command;
    std::vector<std::string> fields;  // the arguments after the command
};

// The options, then the command and its fields. False when there is no command.
bool ParseOptions(int argc, char** argv, HostOptions& options) {
    int next = 1;
    for (; next < argc; ++next) {
        const std::string option = argv[next];
        if (option == "--english") {
            options.english = true;
        } else if ((option == "--dll" || option == "--answer-dialog") && next + 1 < argc) {
            (option == "--dll" ? options.dllPath : options.rowsFile) = argv[++next];
        } else if (option == "--type" && next + 1 < argc) {
            options.typed = argv[++next];
        } else if (option == "--touch" && next + 1 < argc) {
            options.touchList = argv[++next];
        } else if (option == "--repeat" && next + 1 < argc) {
            options.repeat = std::atoi(argv[++next]);
            if (options.repeat < 1 || options.repeat > kMaxRepeat) return false;
        } else {
            break;
        }
    }
    if (next >= argc) return false;
    options.command = argv[next];
    options.fields.assign(argv + next + 1, argv + argc);
    return true;
}

std::string JoinFields(const std::vector<std::string>& fields) {
    std::string request;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) request += '\t';
        request += fields[i];
    }
    return request;
}

// The editor passes its own top-level window as the dialogs' owner, on the screen and
// active. So is this one: the first window a process activates takes Wine 10 to 15 ms
// more, which a dialog of the editor's never pays.
HWND CreateOwnerWindow() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    const HWND owner = ::CreateWindowExA(0, "STATIC", "quivern-host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                         CW_USEDEFAULT, 400, 200, nullptr, nullptr, ::GetModuleHandleA(nullptr),
                                         nullptr);
    if (owner == nullptr) return nullptr;
    ::ShowWindow(owner, SW_SHOW);
    ::SetForegroundWindow(owner);
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
    return owner;
}

int ReportLoadFailure(const std::string& dllPath, DWORD error) {
    std::fprintf(stderr, "quivern-host: cannot load %s (error %lu)\n", dllPath.c_str(), error);
    return 3;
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

// The files a --touch list names, a path a line.
std::vector<std::string> ReadTouchList(const std::string& listFile) {
    std::vector<std::string> paths;
    if (listFile.empty()) return paths;
    std::FILE* in = std::fopen(listFile.c_str(), "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "quivern-host: cannot read %s\n", listFile.c_str());
        return paths;
    }
    std::string line;
    for (int c = std::fgetc(in);; c = std::fgetc(in)) {
        if (c == EOF || c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) paths.push_back(line);
            line.clear();
            if (c == EOF) break;
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    std::fclose(in);
    return paths;
}

// A change reaches a change watch a moment after it is made; a user's next key comes
// later still.
const DWORD kTouchedSettleMs = 100;

// Sets the write time of each file to now, as a save does; a file that cannot be touched
// is said so.
void TouchFiles(const std::vector<std::string>& paths) {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    for (const std::string& path : paths) {
        const HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool touched = file != INVALID_HANDLE_VALUE && ::SetFileTime(file, nullptr, nullptr, &now);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        if (!touched) std::fprintf(stderr, "quivern-host: cannot touch %s\n", path.c_str());
    }
    ::Sleep(kTouchedSettleMs);
}

// Makes `call()` (which returns the result text) `repeat` times, each timed on standard
// error when there is more than one, the files of `touched` touched before each but the
// first, and reports the last result.
template <typename Call>
int CallRepeatedly(int repeat, const std::vector<std::string>& touched, Call call) {
    std::string result;
    for (int i = 1; i <= repeat; ++i) {
        if (i > 1 && !touched.empty()) TouchFiles(touched);
        LARGE_INTEGER start;
        ::QueryPerformanceCounter(&start);
        result = call();
        if (repeat > 1) std::fprintf(stderr, "call %d: %.1f ms\n", i, MillisecondsSince(start));
    }
    return Report(result.c_str());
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

void WriteBytesTo(const std::string& path, const std::string& bytes) {
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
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

// Plays the user on a thread of its own while a call runs: once the call's dialog with
// the list `listId` is there (its time since the start goes to stderr), `answer` acts
// on it. When the call ends without that dialog, the player stops looking.
class DialogPlayer {
public:
    DialogPlayer(HWND owner, int listId, std::function<void(HWND dialog)> answer)
        : owner_(owner), listId_(listId), answer_(std::move(answer)) {
        ::QueryPerformanceCounter(&start_);
        thread_ = std::thread([this] { Play(); });
    }
    ~DialogPlayer() {
        done_.store(true);
        thread_.join();
    }
    DialogPlayer(const DialogPlayer&) = delete;
    DialogPlayer& operator=(const DialogPlayer&) = delete;

private:
    void Play() {
        HWND dialog = nullptr;
        while (!done_.load() && (dialog = FindListDialog(owner_, listId_)) == nullptr) ::Sleep(1);
        if (dialog == nullptr) return;
        std::fprintf(stderr, "dialog after %.1f ms\n", MillisecondsSince(start_));
        answer_(dialog);
    }

    const HWND owner_;
    const int listId_;
    const std::function<void(HWND)> answer_;
    LARGE_INTEGER start_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// --answer-dialog: copies the select dialog's rows and closes it without a choice.
void AnswerSelectDialog(HWND dialog, const std::string& rowsFile) {
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SELECT_COPY, BN_CLICKED), 0);
    WriteBytesTo(rowsFile, ClipboardText(dialog));
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// A key at a time, as the editor's user types over the initial text, which the box
// holds selected: the box's change searches and paints the list before the key's
// message returns.
void TypeIntoSymbolBox(HWND dialog, const std::string& typed) {
    const HWND box = ::GetDlgItem(dialog, IDC_SYMBOL_TEXT);
    for (size_t i = 0; i < typed.size(); ++i) {
        LARGE_INTEGER key;
        ::QueryPerformanceCounter(&key);
        const BYTE byte = static_cast<BYTE>(typed[i]);
        ::SendMessageA(box, WM_CHAR, byte, 0);
        if (::IsDBCSLeadByte(byte) && i + 1 < typed.size()) {
            ::SendMessageA(box, WM_CHAR, static_cast<BYTE>(typed[++i]), 0);
        }
        std::fprintf(stderr, "typed %zu list after %.1f ms\n", i + 1, MillisecondsSince(key));
    }
}

std::string SymbolRows(HWND list) {
    std::string rows;
    const int count = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        rows += CellText(list, row, 0) + " " + CellText(list, row, 1) + " " + CellText(list, row, 2) + " " +
                CellText(list, row, 3) + "\n";
    }
    return rows;
}

// The symbol search's user: types into the box, then reads the rows and the line under
// the list, and closes the dialog without a choice.
void AnswerSymbolDialog(HWND dialog, const std::string& rowsFile, const std::string& typed) {
    TypeIntoSymbolBox(dialog, typed);
    if (!rowsFile.empty()) WriteBytesTo(rowsFile, SymbolRows(::GetDlgItem(dialog, IDC_SYMBOL_LIST)));
    char status[512] = {};
    ::GetDlgItemTextA(dialog, IDC_SYMBOL_STATUS, status, sizeof status);
    std::fprintf(stderr, "status %s\n", status);
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

// The player the options ask for, if any.
std::unique_ptr<DialogPlayer> PlayerFor(const HostOptions& options, const std::string& name, HWND owner) {
    if (name == "SymbolSearch") {
        if (options.rowsFile.empty() && options.typed.empty()) return nullptr;
        return std::make_unique<DialogPlayer>(owner, IDC_SYMBOL_LIST, [&options](HWND dialog) {
            AnswerSymbolDialog(dialog, options.rowsFile, options.typed);
        });
    }
    if (options.rowsFile.empty()) return nullptr;
    return std::make_unique<DialogPlayer>(
        owner, IDC_SELECT_LIST, [&options](HWND dialog) { AnswerSelectDialog(dialog, options.rowsFile); });
}

// An export that shows dialogs: it runs with a window of the host's as the owner, and
// with --answer-dialog the host answers its list.
int CallDialogExport(const HostOptions& options, const char* name) {
    const win::LoadedDll dll(options.dllPath);
    if (!dll.IsLoaded()) return ReportLoadFailure(options.dllPath, dll.Error());
    auto function = dll.Export<DialogFunction>(name);
    if (function == nullptr) return 3;
    const std::string request = JoinFields(options.fields);
    HWND owner = CreateOwnerWindow();
    const int code = CallRepeatedly(options.repeat, ReadTouchList(options.touchList), [&]() -> std::string {
        const std::unique_ptr<DialogPlayer> player = PlayerFor(options, name, owner);
        return function(owner, request.c_str());
    });
    if (owner != nullptr) ::DestroyWindow(owner);
    return code;
}

int CallCursorExport(const HostOptions& options, const char* name) {
    const win::LoadedDll dll(options.dllPath);
    if (!dll.IsLoaded()) return ReportLoadFailure(options.dllPath, dll.Error());
    auto function = dll.Export<CursorInfoFunction>(name);
    if (function == nullptr) return 3;
    const std::string request = JoinFields(options.fields);
    return CallRepeatedly(options.repeat, ReadTouchList(options.touchList),
                          [&]() -> std::string { return function(request.c_str()); });
}

int CheckSetup(const HostOptions& options, const char*) {
    if (options.fields.empty() || options.fields.size() > 2) {
        std::fputs(kUsage, stderr);
        return 3;
    }
    const CheckRequest request{options.dllPath, options.fields[0], options.fields.size() > 1 ? options.fields[1] : ""};
    return RunSetupCheck(request, options.english ? Language::English : UserLanguage());
}

// The commands: a name, what runs it and the export it calls.
struct Command {
    const char* name;
    int (*run)(const HostOptions& options, const char* exportName);
    const char* exportName;
};

const Command kCommands[] = {
    {"cursor", CallCursorExport, "CursorInfo"},
    {"label", CallDialogExport, "LabelSearch"},
    {"refs", CallDialogExport, "ReferenceSearch"},
    {"callers", CallDialogExport, "CallerSearch"},
    {"outline", CallDialogExport, "FileOutline"},
    {"symbols", CallDialogExport, "SymbolSearch"},
    {"check", CheckSetup, nullptr},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::puts("quivern-host " QUIVERN_VERSION);
        return 0;
    }
    HostOptions options;
    if (ParseOptions(argc, argv, options)) {
        for (const Command& command : kCommands) {
            if (options.command == command.name) return command.run(options, command.exportName);
        }
    }
    std::fputs(kUsage, stderr);
    return 3;
}
