// Fixture helpers shared by the test programs: directories of their own in the
// prefix, whole-file reads and writes, the awkward names of code page 932, the
// environment, running a program and capturing its output.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under the prefix's temporary directory, removed with everything
// in it when the object goes. path() ends with a backslash.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + relative; creates nothing.
    std::string operator/(const std::string& relative) const { return path_ + relative; }

private:
    std::string path_;
};

// Two-byte characters of code page 932 whose second byte is 0x5C, the backslash: in a
// name they show where bytes are walked instead of characters.
inline const std::string kHyou = "\x95\x5c";  // 表
inline const std::string kSo = "\x83\x5c";    // ソ

// The text in lower case, as the canonical form of a path spells it.
std::string Lower(std::string text);

// A copy of `text` after `change(copy)` has changed it in place: for a function of that
// kind, one table row's check fits on one line.
template <typename Text, typename Change>
Text Changed(Text text, const Change& change) {
    change(text);
    return text;
}

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// Creates the directory and its missing parents.
void MakeDirs(const std::string& path);
// Creates the directory under its exact name, which Win32 names could not give: ending
// with a blank or a dot, or a device's (aux, con.c). Its parent must exist.
void MakeExactDir(const std::string& path);
// Deletes the directory and everything in it, odd names included.
void DeleteTree(const std::string& path);
// Sets a file's last-write time (a FILETIME as one 64-bit number).
void SetWriteTime(const std::string& path, unsigned long long fileTime);

// A file of `size` bytes that takes no disk: every byte reads as 0. Reading a large one
// takes its time.
void MakeSparseFile(const std::string& path, long long size);

// The Windows spelling (Z:\...), ending with a backslash, of the Unix directory that an
// environment variable names.
std::string WindowsDirFromEnv(const char* name);

// A file of the build tree of this width (QUIVERN_BIN_DIR, which ctest sets) in its
// Windows spelling: BuiltFile("quivern.dll").
std::string BuiltFile(const std::string& relative);

// Sets an environment variable of the test process for the life of the object, then
// gives it back its old value, or removes it when it had none.
class ScopedEnvironment {
public:
    ScopedEnvironment(const std::string& name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// Which ctags a test runs: Debian's through the tests' bridge, which is on the program
// search path of every test, or the real Windows ctags where this machine has it.
enum class CtagsKind { Bridge, Windows };

// The Windows ctags.exe of this width (QUIVERN_CTAGS_WIN_DIR, which ctest sets); empty
// when there is none.
std::string WindowsCtagsProgram();

// For the life of the object, the ctags that the library finds first is the tests'
// wrapper (tests/wrapper/ctags.exe) running `kind`; with `misbehaveOn`, a run with a
// file whose name contains it misbehaves as `mode` says (see ctags_wrapper.cpp). The
// wrapper logs its runs like the bridge. `available()` is false when `kind` is not on
// this machine; nothing is changed then.
class ScopedCtags {
public:
    // With `ownCopy` (a directory ending with a backslash), the wrapper runs from a copy
    // of its own there, so that a test can look for its processes alone.
    explicit ScopedCtags(CtagsKind kind, const std::string& misbehaveOn = "", const std::string& mode = "crash",
                         const std::string& ownCopy = "");
    ScopedCtags(const ScopedCtags&) = delete;
    ScopedCtags& operator=(const ScopedCtags&) = delete;
    bool available() const { return available_; }

private:
    bool available_ = false;
    std::vector<std::unique_ptr<ScopedEnvironment>> settings_;
};

// Makes the directory the test process's current one for the life of the object.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::string& directory);
    ~ScopedCurrentDirectory();
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

private:
    std::string old_;
};

// How many processes of this Wine session or system run the program `imagePath`.
size_t ProcessesOf(const std::string& imagePath);

// How many handles the test process holds open.
DWORD OpenHandleCount();

// capture_child.exe, the child program whose output the tests know, which
// tests/extract builds beside its test programs.
std::string ChildPath();

struct RunResult {
    bool started = false;
    DWORD exitCode = 0;
    std::string out;
    std::string err;
};

// Runs a command line with separate standard output and error, waits for it.
RunResult RunProgram(const std::string& commandLine, const std::string& currentDir = "");

}  // namespace testing_support
