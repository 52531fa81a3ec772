#include "win/temporary_file.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include "win/file.h"

namespace win {

namespace {

// "quivern.<pid>-<start>-<serial>.tmp": the name no other program makes.
const char kTemporaryStem[] = "quivern";
const char kTemporaryEnding[] = ".tmp";
// One WriteFile takes a DWORD count; pieces stay well below it.
const size_t kLargestWrite = size_t(1) << 30;
const int kNameAttempts = 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves `index` back over the digits that end text[0, index) and reads them; false when
// there are none.
bool ReadDigitsBack(const std::string& text, size_t& index, uint64_t& value) {
    const size_t end = index;
    while (index > 0 && IsDigit(text[index - 1])) --index;
    if (index == end) return false;
    value = std::strtoull(text.substr(index, end - index).c_str(), nullptr, 10);
    return true;
}

// Moves `index` back over the character `c` when text[0, index) ends with it.
bool SkipBack(const std::string& text, size_t& index, char c) {
    if (index == 0 || text[index - 1] != c) return false;
    --index;
    return true;
}

// A process's creation time, which no other process of the same id can have had.
uint64_t StartOf(HANDLE process) {
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

uint64_t OwnStart() {
    static const uint64_t start = StartOf(::GetCurrentProcess());
    return start;
}

// The owner a name's suffix gives: the process id and, in the names made since the
// creation time went into them, that time (0 in an older name).
struct Owner {
    DWORD process = 0;
    uint64_t start = 0;
};

// The ".<pid>-<start>-<serial><ending>" (or the older ".<pid>-<serial><ending>") that
// ends an owned name, and its owner. Read from the end: none of these bytes can be the
// second byte of a two-byte character, so no character is cut.
bool FindOwnerSuffix(const std::string& name, const std::string& ending, size_t& start, Owner& owner) {
    if (name.size() <= ending.size() || name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
        return false;
    }
    size_t index = name.size() - ending.size();
    uint64_t serial = 0, number = 0;
    if (!ReadDigitsBack(name, index, serial) || !SkipBack(name, index, '-') || !ReadDigitsBack(name, index, number)) {
        return false;
    }
    owner.start = 0;
    if (SkipBack(name, index, '-')) {
        owner.start = number;
        if (!ReadDigitsBack(name, index, number)) return false;
    }
    if (!SkipBack(name, index, '.')) return false;
    start = index;
    owner.process = static_cast<DWORD>(number);
    return true;
}

// False only when the owner has certainly ended: no process of its id runs, or the one
// that runs started at another time than the name says (the id has been given again).
// One that cannot be opened for lack of rights runs.
bool OwnerMayRun(const Owner& owner) {
    KernelHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner.process));
    if (!process.IsValid()) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    if (::WaitForSingleObject(process.Get(), 0) != WAIT_TIMEOUT) return false;
    const uint64_t started = StartOf(process.Get());
    return owner.start == 0 || started == 0 || started == owner.start;
}

std::string SystemTemporaryDirectory() {
    char buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathA(sizeof buffer, buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

std::string TemporaryDirectory(const std::string& directory) {
    return directory.empty() ? SystemTemporaryDirectory() : directory;
}

}  // namespace

std::string OwnedFileName(const std::string& stem, unsigned long serial, const char* ending) {
    return stem + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(OwnStart()) + "-" +
           std::to_string(serial) + ending;
}

// Each name found is made again from `stem` and its suffix, so that only a file of this
// very stem is deleted, whatever the pattern also matched.
void RemoveFilesOfEndedProcesses(const std::string& stem, const char* ending) {
    WIN32_FIND_DATAA entry;
    FindHandle find(FindFirstEntry(stem + ".*-*" + ending, entry));
    if (!find.IsValid()) return;
    std::vector<std::string> ended;
    do {
        const std::string name = entry.cFileName;
        size_t start = 0;
        Owner owner;
        const bool isFile = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        if (isFile && FindOwnerSuffix(name, ending, start, owner) && !OwnerMayRun(owner)) {
            ended.push_back(stem + name.substr(start));
        }
    } while (::FindNextFileA(find.Get(), &entry));
    for (const std::string& leftover : ended) DeleteEntryItself(leftover);
}

// No other process, running or ended, makes this process's names; one may still be
// taken (a file this process could not remove): the next number is tried then.
bool TemporaryFile::Create(const std::string& directory) {
    static std::atomic<unsigned long> serial{0};
    Close();
    directory_ = TemporaryDirectory(directory);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string path = OwnedFileName(directory_ + kTemporaryStem, ++serial, kTemporaryEnding);
        file_.Reset(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file_.IsValid() || ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return file_.IsValid();
}

uint64_t TemporaryFile::Size() const {
    LARGE_INTEGER size = {};
    return ::GetFileSizeEx(file_.Get(), &size) && size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
}

uint64_t TemporaryFile::RoomLeft() const {
    ULARGE_INTEGER available = {};
    if (!::GetDiskFreeSpaceExA(directory_.c_str(), &available, nullptr, nullptr)) return UINT64_MAX;
    return available.QuadPart;
}

bool TemporaryFile::Write(const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const DWORD piece = static_cast<DWORD>(length < kLargestWrite ? length : kLargestWrite);
        if (!WriteAll(file_.Get(), bytes, piece)) return false;
        bytes += piece;
        length -= piece;
    }
    return true;
}

bool TemporaryFile::Rewind() {
    LARGE_INTEGER start = {};
    return ::SetFilePointerEx(file_.Get(), start, nullptr, FILE_BEGIN) != FALSE;
}

bool TemporaryFile::Read(void* data, DWORD length, DWORD& read) {
    read = 0;
    return ::ReadFile(file_.Get(), data, length, &read, nullptr) != FALSE;
}

void RemoveLeftTemporaryFiles(const std::string& directory) {
    RemoveFilesOfEndedProcesses(TemporaryDirectory(directory) + kTemporaryStem, kTemporaryEnding);
}

}  // namespace win
