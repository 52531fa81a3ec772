/*
 * Gives tests scratch files and directories, scoped changes of the process's surroundings, and
 * child processes whose output is captured. Setup steps mostly report failure through Check, which
 * throws, while the cleanup in DeleteTree and the destructors ignores Win32 errors. ScopedCtags
 * builds its settings from ScopedEnvironment objects, and RunProgram passes no environment block
 * of its own, so a child started while they live inherits them. Environment and current directory
 * belong to the whole process: scopes that change the same one must end in reverse order, and
 * parallel threads would see each other's changes.
 */
#include "support/test_support.h"

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "paths/path.h"
#include "win/handle.h"

namespace testing_support {

namespace {

// The error number is read here, after the tested call has returned, so no other Win32 call should
// come between that call and Check.
void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + " failed, error " + std::to_string(::GetLastError()));
}

std::string TempRoot() {
    char buffer[MAX_PATH + 1];
    DWORD length = ::GetTempPathA(sizeof buffer, buffer);
    // On success the length excludes the final null; when the buffer is too small it is the size
    // needed instead, so a length not below the buffer size means failure.
    Check(length > 0 && length < sizeof buffer, "GetTempPathA");
    return std::string(buffer, length);
}

const char kLiteralPrefix[] = "\\\\?\\";

// The full path in its literal \\?\ form when its Win32 name would lead elsewhere (a
// name that ends with a dot, or a device's): a directory named "..." leads to its parent.
std::string ExactPath(const std::string& path) {
    // DeleteTree builds child paths from a directory that may already carry the prefix, and this
    // test keeps it from being added twice.
    if (path.compare(0, 4, kLiteralPrefix) == 0) return path;
    std::string full;
    // Windows does not normalise a literal path, so callers must pass a full path with
    // backslashes; a relative one would differ from its full form and get a prefix that makes it
    // useless.
    return GetFullPath(full, path) && full == path ? path : kLiteralPrefix + path;
}

// Appends until the end of a file, where ReadFile gives 0 bytes, or until a pipe breaks, which
// happens once every write handle to it is closed.
void ReadAllFrom(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) into.append(buffer, read);
}

}  // namespace

// Turns a Unix directory into its name on Wine's Z: drive, with a final backslash so that callers
// can append a name: "/build/bin" becomes "Z:\build\bin\". An unset or empty variable throws.
std::string WindowsDirFromEnv(const char* name) {
    char buffer[32768];
    DWORD length = ::GetEnvironmentVariableA(name, buffer, sizeof buffer);
    Check(length > 0 && length < sizeof buffer, std::string("environment variable ") + name);
    std::string unixPath(buffer, length);
    std::string result = "Z:";
    for (char c : unixPath) result += (c == '/') ? '\\' : c;
    if (result.back() != '\\') result += '\\';
    return result;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates concurrent test programs, and the atomic counter separates
    // directories made within one tick, even by several threads.
    path_ = TempRoot() + "quivern-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(::GetTickCount()) + "-" + std::to_string(counter++) + "\\";
    MakeDirs(path_);
}

TempDir::~TempDir() { DeleteTree(path_); }

std::string Lower(std::string text) {
    LowerCase(text);
    return text;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    win::FileHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    Check(file.IsValid(), "CreateFileA " + path);
    DWORD written = 0;
    // An empty file needs no write, as CREATE_ALWAYS has already truncated it. A short write
    // counts as a failure.
    Check(bytes.empty() || (::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                        &written, nullptr) && written == bytes.size()),
          "WriteFile " + path);
}

std::string ReadBytes(const std::string& path) {
    win::FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A file that cannot be opened reads as empty, so a test that must tell the two apart has to
    // ask Exists as well.
    if (!file.IsValid()) return std::string();
    std::string bytes;
    ReadAllFrom(file.Get(), bytes);
    return bytes;
}

bool Exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeDirs(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 3 && EndsWithBackslash(trimmed)) trimmed.pop_back();
    // Three characters are a drive root such as "C:\", which ends the recursion: "C:\a\b\" is
    // trimmed to "C:\a\b", asks for "C:\a" first, and that asks for "C:", which returns at once.
    if (trimmed.size() <= 3 || Exists(trimmed)) return;
    size_t slash = FindLastBackslash(trimmed);
    if (slash != std::string::npos) MakeDirs(trimmed.substr(0, slash));
    // Another thread or process may create the directory after the Exists test, which is no
    // failure.
    Check(::CreateDirectoryA(trimmed.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS,
          "CreateDirectoryA " + trimmed);
}

// The literal prefix lets a test create names that Win32 would otherwise alter, such as one ending
// in a dot. The parent must exist, and an existing directory is an error.
void MakeExactDir(const std::string& path) {
    Check(::CreateDirectoryA((kLiteralPrefix + path).c_str(), nullptr) != FALSE, "CreateDirectoryA " + path);
}

void DeleteTree(const std::string& path) {
    std::string directory = path;
    EnsureTrailingBackslash(directory);
    directory = ExactPath(directory);
    WIN32_FIND_DATAA entry;
    win::FindHandle find(::FindFirstFileA((directory + "*").c_str(), &entry));
    if (find.IsValid()) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            const std::string full = directory + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(full);
            } else {
                // DeleteFileA refuses a read-only file, so its attributes are reset first.
                const std::string file = ExactPath(full);
                ::SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(file.c_str());
            }
        } while (::FindNextFileA(find.Get(), &entry));
    }
    // An open search handle can keep the directory from being removed, so it is closed before that
    // step.
    find.Close();
    ::RemoveDirectoryA(directory.c_str());
}

void SetWriteTime(const std::string& path, unsigned long long fileTime) {
    // FILE_FLAG_BACKUP_SEMANTICS is what allows a directory to be opened here too.
    win::FileHandle file(::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    Check(file.IsValid(), "open for SetFileTime " + path);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(fileTime);
    time.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
    Check(::SetFileTime(file.Get(), nullptr, nullptr, &time) != FALSE, "SetFileTime " + path);
}

void MakeSparseFile(const std::string& path, long long size) {
    win::FileHandle file(::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
    Check(file.IsValid(), "create " + path);
    LARGE_INTEGER end;
    end.QuadPart = size;
    // The size comes from moving the end of the file, without writing data; the 64-bit offset
    // allows sizes above 4 GB.
    Check(::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.Get()),
          "SetEndOfFile " + path);
}

std::string BuiltFile(const std::string& relative) { return WindowsDirFromEnv("QUIVERN_BIN_DIR") + relative; }

std::string WindowsCtagsProgram() {
    const std::string program = WindowsDirFromEnv("QUIVERN_CTAGS_WIN_DIR") + "ctags.exe";
    return Exists(program) ? program : std::string();
}

ScopedCtags::ScopedCtags(CtagsKind kind, const std::string& misbehaveOn, const std::string& mode,
                         const std::string& ownCopy) {
    const std::string wrapped = kind == CtagsKind::Windows ? WindowsCtagsProgram() : BuiltFile("tests\\bridge\\ctags.exe");
    // Without the wrapped program nothing is set: the environment stays as it was and available_
    // tells the test.
    if (wrapped.empty()) return;
    available_ = true;
    std::string wrapperDir = BuiltFile("tests\\wrapper");
    if (!ownCopy.empty()) {
        MakeDirs(ownCopy);
        Check(::CopyFileA((wrapperDir + "\\ctags.exe").c_str(), (ownCopy + "ctags.exe").c_str(), FALSE) != FALSE,
              "CopyFileA " + ownCopy);
        // `ownCopy` must end with a backslash: the file name was appended to it directly, and here
        // its last character is dropped for PATH.
        wrapperDir = ownCopy.substr(0, ownCopy.size() - 1);
    }
    char path[32768];
    const DWORD length = ::GetEnvironmentVariableA("PATH", path, sizeof path);
    const std::string oldPath = length < sizeof path ? std::string(path, length) : std::string();
    // Puts the wrapper's directory ahead of the old PATH, so a search of PATH meets the wrapper's
    // ctags.exe first. The four names differ, so the order in which they are restored does not
    // matter.
    auto set = [this](const std::string& name, const std::string& value) {
        settings_.push_back(std::make_unique<ScopedEnvironment>(name, value));
    };
    set("PATH", wrapperDir + ";" + oldPath);
    set("QUIVERN_WRAPPED_CTAGS", wrapped);
    set("QUIVERN_WRAPPER_FILE", misbehaveOn);
    set("QUIVERN_WRAPPER_MODE", mode);
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& directory) {
    char buffer[MAX_PATH];
    old_.assign(buffer, ::GetCurrentDirectoryA(MAX_PATH, buffer));
    Check(::SetCurrentDirectoryA(directory.c_str()) != FALSE, "SetCurrentDirectoryA " + directory);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() { ::SetCurrentDirectoryA(old_.c_str()); }

size_t ProcessesOf(const std::string& imagePath) {
    win::FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid()) return 0;
    const std::string wanted = Lower(imagePath);
    size_t count = 0;
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot.Get(), &entry); more; more = ::Process32Next(snapshot.Get(), &entry)) {
        win::KernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        // A process that may not be opened, or has ended since the snapshot, is left out of the
        // count.
        if (!process.IsValid()) continue;
        char path[MAX_PATH * 2];
        // The call overwrites this with the path's length, so it must be the buffer size again for
        // each process.
        DWORD length = sizeof path;
        if (::QueryFullProcessImageNameA(process.Get(), 0, path, &length) && Lower(std::string(path, length)) == wanted) {
            ++count;
        }
    }
    return count;
}

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value) : name_(name) {
    std::vector<char> buffer(32768);
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableA(name_.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    // A length of 0 means either an empty value or no variable; the last error, cleared before the
    // call, tells them apart. The destructor then restores an empty value or removes the variable.
    had_ = length > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    old_.assign(buffer.data(), length < buffer.size() ? length : 0);
    Check(::SetEnvironmentVariableA(name_.c_str(), value.c_str()) != FALSE, "SetEnvironmentVariableA " + name_);
}

ScopedEnvironment::~ScopedEnvironment() { ::SetEnvironmentVariableA(name_.c_str(), had_ ? old_.c_str() : nullptr); }

// Wine's GetProcessHandleCount always reports 0, so the open handles are counted by
// asking about every handle value a small process can have.
DWORD OpenHandleCount() {
    DWORD count = 0, flags = 0;
    // Handle values are multiples of 4, so this asks about 16383 of them. A leak shows as a
    // difference between two counts.
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        count += ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    return count;
}

std::string ChildPath() { return ProgramDirectory() + "capture_child.exe"; }

RunResult RunProgram(const std::string& commandLine, const std::string& currentDir) {
    RunResult result;
    // Makes all four pipe ends inheritable; the read ends are then excluded, so the child gets
    // just the write ends.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    win::KernelHandle outRead, outWrite, errRead, errWrite;
    Check(::CreatePipe(outRead.Receive(), outWrite.Receive(), &inherit, 0), "CreatePipe");
    Check(::CreatePipe(errRead.Receive(), errWrite.Receive(), &inherit, 0), "CreatePipe");
    ::SetHandleInformation(outRead.Get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = outWrite.Get();
    startup.hStdError = errWrite.Get();
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes a pointer to mutable text, hence the copy with its own final null.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          currentDir.empty() ? nullptr : currentDir.c_str(), &startup, &process)) {
        return result;
    }
    result.started = true;
    win::KernelHandle processHandle(process.hProcess), threadHandle(process.hThread);
    // While this process holds a write end, the pipe never breaks and the reads below would not
    // finish.
    outWrite.Close();
    errWrite.Close();
    // Both pipes are drained at once: a child blocked on a full error pipe would never close its
    // output, and reading one after the other would hang.
    std::thread errReader([&] { ReadAllFrom(errRead.Get(), result.err); });
    ReadAllFrom(outRead.Get(), result.out);
    errReader.join();
    ::WaitForSingleObject(processHandle.Get(), INFINITE);
    ::GetExitCodeProcess(processHandle.Get(), &result.exitCode);
    return result;
}

}  // namespace testing_support
