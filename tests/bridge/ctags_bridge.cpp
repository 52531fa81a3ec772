// The tests' ctags.exe: takes the command line the library builds,
//   ctags <options> --excmd=number -f- "<windows path>"
// and runs Debian's ctags on the same file. Wine cannot hand a Windows pipe to a Linux
// program, so ctags writes to a file of the bridge's own; when a shell has renamed it
// to its done name the bridge copies it to its standard output.
// With QUIVERN_CTAGS_LOG set, every run appends the file name to that log.
#include <windows.h>

#include <string>

namespace {

typedef char*(CDECL* UnixNameFunction)(const WCHAR*);
typedef WCHAR*(CDECL* DosNameFunction)(const char*);

const DWORD kWaitLimitMs = 60000;

// Wine's own kernel32 exports for crossing between Windows and Unix file names.
template <typename Function>
Function WineExport(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("kernel32"), name)));
}

std::wstring Widen(const std::string& text, UINT codePage) {
    if (text.empty()) return std::wstring();
    int length = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length, L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// The Unix name (UTF-8) of a Windows path given in the ANSI code page.
std::string UnixName(const std::string& windowsPath) {
    auto function = WineExport<UnixNameFunction>("wine_get_unix_file_name");
    if (function == nullptr) return std::string();
    char* name = function(Widen(windowsPath, CP_ACP).c_str());
    if (name == nullptr) return std::string();
    std::string result = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

std::wstring DosName(const char* unixPath) {
    auto function = WineExport<DosNameFunction>("wine_get_dos_file_name");
    if (function == nullptr) return std::wstring();
    WCHAR* name = function(unixPath);
    if (name == nullptr) return std::wstring();
    std::wstring result = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// Quotes one argument so that the Windows command-line rules give it back unchanged.
std::wstring QuoteArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
        else quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// The arguments after the program name.
std::string ArgumentsOf(const char* commandLine) {
    const char* p = commandLine;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    return p;
}

void AppendLog(const std::string& line) {
    char logPath[MAX_PATH * 4];
    DWORD length = ::GetEnvironmentVariableA("QUIVERN_CTAGS_LOG", logPath, sizeof logPath);
    if (length == 0 || length >= sizeof logPath) return;
    HANDLE log = ::CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\r\n";
    DWORD written = 0;
    ::WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(log);
}

bool CopyToStdout(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    char buffer[65536];
    DWORD read = 0;
    bool ok = true;
    while (ok && ::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        const char* p = buffer;
        while (read > 0) {
            DWORD written = 0;
            if (!::WriteFile(out, p, read, &written, nullptr) || written == 0) {
                ok = false;
                break;
            }
            p += written;
            read -= written;
        }
    }
    ::CloseHandle(file);
    return ok;
}

}  // namespace

int main() {
    const std::string arguments = ArgumentsOf(::GetCommandLineA());
    // The file name is the last quoted text.
    const size_t close = arguments.find_last_of('"');
    const size_t open = close == std::string::npos || close == 0 ? std::string::npos
                                                                 : arguments.find_last_of('"', close - 1);
    if (open == std::string::npos) return 2;
    const std::string windowsPath = arguments.substr(open + 1, close - open - 1);
    const std::string options = arguments.substr(0, open);
    AppendLog(windowsPath);

    char tempDir[MAX_PATH], unique[MAX_PATH];
    if (!::GetTempPathA(MAX_PATH, tempDir) || !::GetTempFileNameA(tempDir, "ctg", 0, unique)) return 3;
    const std::string outPath = std::string(unique) + ".out";
    const std::string donePath = std::string(unique) + ".done";

    // The options are ANSI text, the Unix names UTF-8: widen each in its own code page.
    const std::string unixPart = ShellQuote(UnixName(windowsPath)) + " > " + ShellQuote(UnixName(outPath)) +
                                 " 2>&1; mv " + ShellQuote(UnixName(outPath)) + " " +
                                 ShellQuote(UnixName(donePath));
    const std::wstring wideScript = Widen("/usr/bin/ctags " + options, CP_ACP) + Widen(unixPart, CP_UTF8);
    std::wstring commandLine = L"sh -c " + QuoteArgument(wideScript);

    const std::wstring shell = DosName("/bin/sh");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(shell.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        ::DeleteFileA(unique);
        return 4;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    // A Linux child cannot be waited for from here: its done file says it has finished.
    const DWORD start = ::GetTickCount();
    while (::GetFileAttributesA(donePath.c_str()) == INVALID_FILE_ATTRIBUTES &&
           ::GetTickCount() - start < kWaitLimitMs) {
        ::Sleep(2);
    }
    const bool copied = CopyToStdout(donePath);
    ::DeleteFileA(donePath.c_str());
    ::DeleteFileA(unique);
    return copied ? 0 : 5;
}
