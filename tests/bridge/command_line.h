// What the tests' ctags programs share: the files of the command line the library
// builds, the run log, and writing standard output.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The arguments after the program name.
inline std::string ArgumentsOf(const char* commandLine) {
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

// Appends a line to the log that the environment variable names, if it names one.
inline void AppendLogLine(const char* variable, const std::string& line) {
    char logPath[MAX_PATH * 4];
    DWORD length = ::GetEnvironmentVariableA(variable, logPath, sizeof logPath);
    if (length == 0 || length >= sizeof logPath) return;
    HANDLE log = ::CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\r\n";
    DWORD written = 0;
    ::WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(log);
}

// One line per run: its files, separated by TAB.
inline void AppendLog(const std::vector<std::string>& files) {
    std::string line;
    for (const std::string& file : files) line += (line.empty() ? "" : "\t") + file;
    AppendLogLine("QUIVERN_CTAGS_LOG", line);
}

// One line each time the library asks for the version.
inline void AppendVersionLog() { AppendLogLine("QUIVERN_VERSION_LOG", "--version"); }

inline bool WriteAllToStdout(const std::string& text) {
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left > 65536 ? 65536 : static_cast<DWORD>(left);
        if (!::WriteFile(out, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        left -= written;
    }
    return true;
}

inline bool EnvironmentSet(const char* name) { return ::GetEnvironmentVariableA(name, nullptr, 0) > 0; }

// `ctags --version`, which the library runs to know a ctags.
inline bool IsVersionQuestion(const std::string& arguments) {
    const size_t begin = arguments.find_first_not_of(' ');
    const size_t end = arguments.find_last_not_of(' ');
    return begin != std::string::npos && arguments.compare(begin, end + 1 - begin, "--version") == 0;
}

// The files of the command line: every double-quoted text after the options, which end
// with "-f-".
inline bool SplitFiles(const std::string& arguments, std::string& options, std::vector<std::string>& files) {
    const size_t marker = arguments.rfind(" -f-");
    if (marker == std::string::npos) return false;
    options = arguments.substr(0, marker + 4);
    size_t at = marker + 4;
    for (;;) {
        while (at < arguments.size() && arguments[at] == ' ') ++at;
        if (at == arguments.size()) return !files.empty();
        if (arguments[at] != '"') return false;
        const size_t close = arguments.find('"', at + 1);
        if (close == std::string::npos) return false;
        files.push_back(arguments.substr(at + 1, close - at - 1));
        at = close + 1;
    }
}

