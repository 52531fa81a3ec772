// The tests' ctags.exe: takes the command line the library builds,
//   ctags <options> --excmd=number -f- "<windows path>" ["<windows path>" ...]
// and runs Debian's ctags on the same files. Wine cannot hand a Windows pipe to a Linux
// program, so ctags writes to a file of the bridge's own; when a shell has renamed it
// to its done name the bridge copies it to its standard output, each line's file field
// back in the spelling the caller used, and exits with ctags's exit code.
// With QUIVERN_CTAGS_LOG set, every run appends a line with its files to that log.
// With QUIVERN_BRIDGE_CRLF set, lines end in CR LF, as the Windows ctags writes them.
// `ctags --version` gives Debian's answer.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "command_line.h"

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

bool ReadWhole(const std::string& path, std::string& content) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
    ::CloseHandle(file);
    return true;
}

// Debian's ctags names each file as it was given, by its Unix name: give each line the
// caller's name back.
std::string RespellFileFields(const std::string& output, const std::map<std::string, std::string>& callerNames,
                              bool crlf) {
    std::string result;
    result.reserve(output.size() + output.size() / 8);
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second != std::string::npos) {
            auto name = callerNames.find(line.substr(first + 1, second - first - 1));
            if (name != callerNames.end()) line.replace(first + 1, second - first - 1, name->second);
        }
        result += line;
        if (end < output.size()) result += crlf ? "\r\n" : "\n";
        start = end + 1;
    }
    return result;
}

}  // namespace

int main() {
    std::string options;
    std::vector<std::string> windowsPaths;
    const std::string arguments = ArgumentsOf(::GetCommandLineA());
    // The library asks a ctags it has not met before for its version; that is no run.
    if (IsVersionQuestion(arguments)) {
        options = "--version";
    } else if (!SplitFiles(arguments, options, windowsPaths)) {
        return 2;
    } else {
        AppendLog(windowsPaths);
    }

    char tempDir[MAX_PATH], unique[MAX_PATH];
    if (!::GetTempPathA(MAX_PATH, tempDir) || !::GetTempFileNameA(tempDir, "ctg", 0, unique)) return 3;
    const std::string outPath = std::string(unique) + ".out";
    const std::string donePath = std::string(unique) + ".done";

    // The options are ANSI text, the Unix names UTF-8: widen each in its own code page.
    std::map<std::string, std::string> callerNames;
    std::string unixFiles;
    for (const std::string& path : windowsPaths) {
        const std::string unixName = UnixName(path);
        callerNames.emplace(unixName, path);
        unixFiles += " " + ShellQuote(unixName);
    }
    // The exit code goes at the end of the output, on a line of its own.
    const std::string unixPart = unixFiles + " > " + ShellQuote(UnixName(outPath)) + " 2>&1; echo \"$?\" >> " +
                                 ShellQuote(UnixName(outPath)) + "; mv " + ShellQuote(UnixName(outPath)) + " " +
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
    std::string output;
    const bool read = ReadWhole(donePath, output);
    ::DeleteFileA(donePath.c_str());
    ::DeleteFileA(unique);
    if (!read) return 5;
    // The last line holds the exit code.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    const size_t codeLine = output.rfind('\n');
    const int exitCode = std::atoi(output.c_str() + (codeLine == std::string::npos ? 0 : codeLine + 1));
    output.erase(codeLine == std::string::npos ? 0 : codeLine + 1);
    if (!WriteAllToStdout(RespellFileFields(output, callerNames, EnvironmentSet("QUIVERN_BRIDGE_CRLF")))) return 5;
    return exitCode;
}
