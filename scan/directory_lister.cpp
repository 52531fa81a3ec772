#include "scan/directory_lister.h"

#include <algorithm>
#include <map>
#include <new>

#include "paths/path.h"
#include "win/file.h"

namespace {

const char kEveryName[] = "*";
const DWORD kOpenedPollMs = 1;

// ".c" for "*.c"; empty for any other pattern. The extension holds only letters,
// digits and underscores of one byte, whose case ASCII folds as the system does.
std::string PlainExtensionOf(const std::string& pattern) {
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return std::string();
    for (size_t i = 2; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return std::string();
        }
    }
    return pattern.substr(1);
}

char SmallLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a name of ASCII characters ends with the extension, letter case aside.
bool EndsWithExtension(const std::string& name, const std::string& extension) {
    if (name.size() < extension.size()) return false;
    const size_t dot = name.size() - extension.size();
    for (size_t i = 0; i < extension.size(); ++i) {
        if (SmallLetter(name[dot + i]) != SmallLetter(extension[i])) return false;
    }
    return true;
}

// The name in `ascii` when it is ASCII only; false otherwise.
bool AsciiName(const wchar_t* name, std::string& ascii) {
    ascii.clear();
    for (; *name != L'\0'; ++name) {
        if (*name >= 0x80) return false;
        ascii.push_back(static_cast<char>(*name));
    }
    return true;
}

template <typename FindData>
ListedFile ListedFileOf(const FindData& entry, std::string name) {
    ListedFile file;
    file.name = std::move(name);
    file.attributes = entry.dwFileAttributes;
    file.sizeLow = entry.nFileSizeLow;
    file.sizeHigh = entry.nFileSizeHigh;
    file.writeTime = entry.ftLastWriteTime;
    return file;
}

}  // namespace

ListedFile ToListedFile(const WIN32_FIND_DATAA& entry) {
    return ListedFileOf(entry, entry.cFileName);
}

DirectoryLister::DirectoryLister(std::vector<std::string> directories, const std::set<std::string>& patterns,
                                 size_t threads, OpeningOrder order)
    : directories_(std::move(directories)), patterns_(patterns.begin(), patterns.end()), slots_(directories_.size()) {
    for (const std::string& pattern : patterns_) extensions_.push_back(PlainExtensionOf(pattern));
    if (extensions_.empty() || std::count(extensions_.begin(), extensions_.end(), std::string()) != 0) extensions_.clear();
    // Without the events nobody could wait for a worker: the caller then lists alone, in
    // the order given.
    if (!listed_.IsValid() || !opened_.IsValid()) return;
    if (order == OpeningOrder::ParentsFirst) FindParents();
    workers_.Start(directories_.empty() ? 0 : std::min(threads, directories_.size() - 1), WorkerMain, this);
}

DirectoryLister::~DirectoryLister() {
    stopping_.store(true);
    workers_.Join();
}

std::vector<ListedFile>& DirectoryLister::Take(size_t index) {
    Slot& slot = slots_[index];
    // Lists directories further on while there are any; then a wake may stand for
    // another directory.
    while (!slot.listed.load() && ListNext()) {
    }
    win::WaitUntil(listed_, INFINITE, [&slot] { return slot.listed.load(); });
    if (slot.failed.load()) throw std::bad_alloc();
    return slot.files;
}

unsigned __stdcall DirectoryLister::WorkerMain(void* lister) {
    auto* self = static_cast<DirectoryLister*>(lister);
    while (self->ListNext()) {
    }
    return 0;
}

// A parent comes before its children in the order of the listing (a prefix sorts
// first), and so is taken first: a child waits only for a listing under way.
void DirectoryLister::FindParents() {
    std::map<std::string, size_t> slotOf;
    for (size_t i = 0; i < directories_.size(); ++i) slotOf.emplace(directories_[i], i);
    for (size_t i = 0; i < directories_.size(); ++i) {
        const std::string& directory = directories_[i];
        const auto parent = slotOf.find(DirectoryOf(directory.substr(0, directory.size() - 1)));
        if (parent != slotOf.end() && parent->second < i) slots_[i].parent = parent->second;
    }
}

// Several threads may wait at once, each for another parent, and one wake releases one
// of them: a waiter looks again after a millisecond whether or not it was woken.
void DirectoryLister::AwaitParentOpened(size_t index) const {
    const size_t parent = slots_[index].parent;
    if (parent == SIZE_MAX) return;
    while (!slots_[parent].opened.load()) opened_.WaitForWake(kOpenedPollMs);
}

void DirectoryLister::MarkOpened(size_t index) {
    if (slots_[index].opened.exchange(true)) return;
    opened_.Wake();
}

bool DirectoryLister::ListNext() {
    if (stopping_.load()) return false;
    const size_t index = next_.fetch_add(1);
    if (index >= directories_.size()) return false;
    List(index);
    return true;
}

// No exception leaves a thread, and the caller must never wait for ever: a listing that
// ran out of memory is marked, and Take fails for it as a listing of its own would.
void DirectoryLister::List(size_t index) {
    Slot& slot = slots_[index];
    AwaitParentOpened(index);
    try {
        if (extensions_.empty() || !ListByExtension(index, slot.files)) ListByPattern(index, slot.files);
    } catch (...) {
        slot.failed.store(true);
    }
    MarkOpened(index);
    slot.listed.store(true);
    if (listed_.IsValid()) listed_.Wake();
}

void DirectoryLister::ListByPattern(size_t index, std::vector<ListedFile>& files) {
    for (const std::string& pattern : patterns_) {
        WIN32_FIND_DATAA entry;
        win::FindHandle find(win::FindFirstEntry(directories_[index] + pattern, entry));
        // A pattern that matches nothing still finds the directory.
        if (find.IsValid() || ::GetLastError() == ERROR_FILE_NOT_FOUND) slots_[index].found.store(true);
        MarkOpened(index);
        if (!find.IsValid()) continue;
        do {
            files.push_back(ToListedFile(entry));
        } while (::FindNextFileA(find.Get(), &entry));
    }
}

// The names of each extension in the order the directory gives them, extension after
// extension, as the listings pattern by pattern give them. A directory that cannot be
// listed so is left to them as well.
bool DirectoryLister::ListByExtension(size_t index, std::vector<ListedFile>& files) {
    std::vector<std::vector<ListedFile>> matched(extensions_.size());
    WIN32_FIND_DATAW entry;
    win::FindHandle find(::FindFirstFileExW(Wide(directories_[index] + kEveryName).c_str(), FindExInfoStandard,
                                            &entry, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    MarkOpened(index);
    if (!find.IsValid()) return false;
    slots_[index].found.store(true);
    std::string name;
    std::string shortName;
    do {
        if (!AsciiName(entry.cFileName, name) || !AsciiName(entry.cAlternateFileName, shortName)) return false;
        for (size_t k = 0; k < extensions_.size(); ++k) {
            if (EndsWithExtension(name, extensions_[k]) || EndsWithExtension(shortName, extensions_[k])) {
                matched[k].push_back(ListedFileOf(entry, name));
            }
        }
    } while (::FindNextFileW(find.Get(), &entry));
    for (std::vector<ListedFile>& some : matched) {
        files.insert(files.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
    }
    return true;
}
