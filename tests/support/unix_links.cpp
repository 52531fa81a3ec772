/*
 * Makes and removes symbolic links from a Windows test process under Wine by starting the Linux
 * programs ln and rm. UnixLinks puts links in a given directory, while MappedDrive puts one among
 * the Wine prefix's drive links so that a free letter leads to its target. Because the Linux child
 * cannot be waited for, both poll for the path to appear or go, with a time limit. Outside Wine
 * the name lookups return empty strings and no program is started.
 */
#include "support/unix_links.h"

#include <windows.h>

#include <string>

namespace testing_support {

namespace {

typedef WCHAR*(CDECL* DosNameFunction)(const char*);
typedef char*(CDECL* UnixNameFunction)(const WCHAR*);

const DWORD kLinkWaitMs = 10000;

// The Windows name of a Linux program; empty outside Wine.
std::string LinuxProgram(const char* unixPath) {
    // Only Wine's kernel32 exports this function, so a null pointer means real Windows. The result
    // is allocated on the process heap and has to be freed here.
    auto function = reinterpret_cast<DosNameFunction>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleA("kernel32"), "wine_get_dos_file_name")));
    if (function == nullptr) return std::string();
    WCHAR* wide = function(unixPath);
    if (wide == nullptr) return std::string();
    char name[MAX_PATH];
    // The length -1 converts the terminating null as well. A name that does not fit in the buffer
    // gives 0 and so an empty result.
    const int length = ::WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, nullptr, nullptr);
    ::HeapFree(::GetProcessHeap(), 0, wide);
    return length > 0 ? std::string(name) : std::string();
}

// Wine passes the command line on in the Linux program's character set. A Linux child
// cannot be waited for from here: the caller watches for what it does.
bool StartLinuxProgram(const char* unixPath, const std::string& arguments, const std::string& currentDir) {
    const std::string program = LinuxProgram(unixPath);
    if (program.empty()) return false;
    // The program is found by its Windows name, but its first argument is the Unix path.
    // CreateProcess takes a writable buffer, hence a string that is not const.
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
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        if (::GetTickCount() - start > kLinkWaitMs) return false;
        ::Sleep(5);
    }
    return true;
}

// Keeps a name with blanks as one argument. Quotes inside the text are not escaped, so it must
// contain none.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The Unix name of a Windows path of ASCII characters; empty outside Wine.
std::string UnixName(const std::string& windowsPath) {
    auto function = reinterpret_cast<UnixNameFunction>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    if (function == nullptr) return std::string();
    // Widens byte by byte, which is correct for ASCII only.
    const std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* name = function(wide.c_str());
    if (name == nullptr) return std::string();
    const std::string unixName = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return unixName;
}

std::string Environment(const char* name) {
    char value[MAX_PATH * 4];
    const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
    // The call returns 0 for an unset variable and the needed size for a value too long for the
    // buffer; both become an empty string.
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

}  // namespace

UnixLinks::UnixLinks(const std::string& directory, const std::vector<UnixLink>& links)
    : directory_(directory), links_(links) {
    made_ = true;
    for (const UnixLink& link : links_) {
        // Each link must be visible before the next is started, and after the first failure no
        // more are tried.
        made_ = made_ && StartLinuxProgram("/bin/ln", "-s " + Quoted(link.target) + " " + Quoted(link.name),
                                           directory_) &&
                WaitUntil(WindowsName(directory_, link.name), true);
    }
}

UnixLinks::~UnixLinks() {
    std::string names;
    for (const UnixLink& link : links_) names += " " + Quoted(link.name);
    // One rm takes all the names; -f lets it pass over links that were never made.
    if (links_.empty() || !StartLinuxProgram("/bin/rm", "-f" + names, directory_)) return;
    for (const UnixLink& link : links_) WaitUntil(WindowsName(directory_, link.name), false);
}

MappedDrive::MappedDrive(const std::string& target) : startIn_(target) {
    const std::string prefix = Environment("QUIVERN_WINEPREFIX");
    std::string unixTarget = UnixName(target);
    if (prefix.empty() || unixTarget.empty()) return;
    const DWORD used = ::GetLogicalDrives();
    for (char letter = 'Q'; letter <= 'Y'; ++letter) {
        const std::string drive = std::string(1, letter) + ":";
        // Bit 0 stands for A, so Q is bit 16. The attribute check also skips a letter that
        // resolves although the mask does not report it.
        if ((used & (1u << (letter - 'A'))) != 0 || ::GetFileAttributesA((drive + "\\").c_str()) != INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        const std::string link = prefix + "/dosdevices/" + std::string(1, char(letter - 'A' + 'a')) + ":";
        if (!StartLinuxProgram("/bin/ln", "-s " + Quoted(unixTarget) + " " + Quoted(link), startIn_)) return;
        // Stored before the wait, so the destructor removes the link even if the drive does not
        // show up in time; drive_ is set only once the drive is visible. Only the first free
        // letter is tried.
        link_ = link;
        if (WaitUntil(drive + "\\", true)) drive_ = drive;
        return;
    }
}

MappedDrive::~MappedDrive() {
    if (link_.empty() || !StartLinuxProgram("/bin/rm", "-f " + Quoted(link_), startIn_)) return;
    // A drive that never appeared needs no wait for it to go.
    if (!drive_.empty()) WaitUntil(drive_ + "\\", false);
}

}  // namespace testing_support
