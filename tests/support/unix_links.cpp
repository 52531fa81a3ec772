#include "support/unix_links.h"

#include <windows.h>

#include <string>

namespace testing_support {

namespace {

typedef WCHAR*(CDECL* DosNameFunction)(const char*);

const DWORD kLinkWaitMs = 10000;

// The Windows name of a Linux program; empty outside Wine.
std::string LinuxProgram(const char* unixPath) {
    auto function = reinterpret_cast<DosNameFunction>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleA("kernel32"), "wine_get_dos_file_name")));
    if (function == nullptr) return std::string();
    WCHAR* wide = function(unixPath);
    if (wide == nullptr) return std::string();
    char name[MAX_PATH];
    const int length = ::WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr);
    ::HeapFree(::GetProcessHeap(), 0, wide);
    return length > 0 ? std::string(name) : std::string();
}

// Wine passes the command line on in the Linux program's character set. A Linux child
// cannot be waited for from here: the caller watches for what it does.
bool StartLinuxProgram(const char* unixPath, const std::string& arguments, const std::string& currentDir) {
    const std::string program = LinuxProgram(unixPath);
    if (program.empty()) return false;
    std::string commandLine = std::string(unixPath) + " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          currentDir.c_str(), &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

std::string WindowsName(const std::string& directory, std::string name) {
    // "/" is never the second byte of a two-byte character.
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    return directory + name;
}

bool WaitUntil(const std::string& path, bool present) {
    const DWORD start = ::GetTickCount();
    while ((::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) != present) {
        if (::GetTickCount() - start > kLinkWaitMs) return false;
        ::Sleep(5);
    }
    return true;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

UnixLinks::UnixLinks(const std::string& directory, const std::vector<UnixLink>& links)
    : directory_(directory), links_(links) {
    made_ = true;
    for (const UnixLink& link : links_) {
        made_ = made_ && StartLinuxProgram("/bin/ln", "-s " + Quoted(link.target) + " " + Quoted(link.name),
                                           directory_) &&
                WaitUntil(WindowsName(directory_, link.name), true);
    }
}

UnixLinks::~UnixLinks() {
    std::string names;
    for (const UnixLink& link : links_) names += " " + Quoted(link.name);
    if (links_.empty() || !StartLinuxProgram("/bin/rm", "-f" + names, directory_)) return;
    for (const UnixLink& link : links_) WaitUntil(WindowsName(directory_, link.name), false);
}

}  // namespace testing_support
