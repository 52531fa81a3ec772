#include "scan/file_scanner.h"

#include <windows.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "paths/path.h"
#include "win/file.h"
#include "win/parallel.h"
#include "win/sync.h"

namespace {

const uint32_t kMaxScanThreads = 64;
// One ReadFile takes a DWORD count.
const size_t kMaxChunkBytes = size_t(1) << 30;

enum class FileState : int {
    Pending,  // not scanned yet
    Scanned,  // the hits are complete (none for a file that could not be read)
    Stopped,  // the scan was told to stop inside the file
    Failed,   // memory ran out
};

// Not valid unless the path names a file on disk: a device or a pipe could keep a read
// waiting for ever.
win::FileHandle OpenSourceFile(const std::string& path) {
    return win::OpenDiskFile(LiteralPath(path), GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
}

bool ReadPiece(HANDLE file, std::string& buffer, size_t at, size_t chunk, DWORD& read) {
    return ::ReadFile(file, &buffer[at], static_cast<DWORD>(chunk), &read, nullptr) != FALSE;
}

// Reads the file's first piece into buffer[0, read) and decides the file's encoding.
// When that piece does not decide it and the file goes on, the rest of the file is read
// first (a byte that is no UTF-8 near its end makes all of it code page text), and then
// the first piece again. False when a read fails or the scan is told to stop.
bool ReadFirstPiece(HANDLE file, size_t chunk, const std::function<bool()>& stopping, std::string& buffer,
                    DWORD& read, SourceEncoding& encoding) {
    if (!ReadPiece(file, buffer, 0, chunk, read)) return false;
    EncodingDetector detector;
    detector.Feed(buffer.data(), read);
    if (!detector.Decided() && read == chunk) {
        DWORD more = 0;
        do {
            if (stopping() || !ReadPiece(file, buffer, 0, chunk, more)) return false;
            detector.Feed(buffer.data(), more);
        } while (more > 0 && !detector.Decided());
        const LARGE_INTEGER start = {};
        if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !ReadPiece(file, buffer, 0, chunk, read)) {
            return false;
        }
    }
    encoding = detector.Result();
    return true;
}

// What a scan of one file looks for besides the word.
struct FileWants {
    bool words;   // every word, for the file's filter
    bool braces;  // its braces of code, when it holds the word
};

// Reads the file piece by piece into `buffer`, which holds one piece and the bytes a
// piece may leave over, and feeds the pieces to the finder, and to the collector of
// the file's words and the walk over its braces when they are wanted. All of them walk
// the file in the encoding decided before its first piece. A file of one piece (nearly
// every one) is walked for its braces only once it is known to hold the word.
FileState ScanFile(const std::string& path, const std::string& word, size_t chunk, std::string& buffer,
                   const std::function<bool()>& stopping, FileWants wants, FileScan& scan) {
    std::vector<WordHit>& hits = scan.hits;
    const win::FileHandle file = OpenSourceFile(path);
    if (!file.IsValid()) return FileState::Scanned;
    if (stopping()) return FileState::Stopped;
    DWORD read = 0;
    SourceEncoding encoding = SourceEncoding::CodePage;
    if (!ReadFirstPiece(file.Get(), chunk, stopping, buffer, read, encoding)) {
        return stopping() ? FileState::Stopped : FileState::Scanned;
    }
    const bool onePiece = read < chunk;
    WholeWordFinder finder(word, encoding);
    WordCollector words(encoding);
    BraceWalker braces(encoding);
    for (size_t carried = 0;;) {
        const size_t end = carried + read;
        const bool last = read == 0 || onePiece;
        const size_t taken = finder.Scan(buffer, end, last, hits);
        if (wants.words) words.Feed(buffer, taken, last);
        if (wants.braces && (!onePiece || !hits.empty())) braces.Feed(buffer, taken);
        if (last) {
            if (wants.words && words.Usable()) {
                scan.words = WordFilter(words.TakeWords());
                scan.wordsKnown = true;
            }
            if (wants.braces && !hits.empty()) scan.braces = braces.TakeBraces();
            return FileState::Scanned;
        }
        carried = end - taken;
        assert(carried < kLongestChar);
        std::memmove(&buffer[0], &buffer[taken], carried);
        if (stopping()) return FileState::Stopped;
        if (!ReadPiece(file.Get(), buffer, carried, chunk, read)) {
            hits.clear();
            return FileState::Scanned;
        }
    }
}

// The worker threads and what they hand over. A worker takes the next file of the
// list, scans it and marks it; the caller waits for the files in list order and
// takes their hits.
class ScanPool {
public:
    ScanPool(const std::vector<std::string>& paths, const std::string& word, const ScanSettings& settings,
             const std::atomic<bool>& cancel);
    ~ScanPool() { Stop(); }
    ScanPool(const ScanPool&) = delete;
    ScanPool& operator=(const ScanPool&) = delete;

    bool IsRunning() const { return workers_.Count() > 0; }
    size_t Scanned() const { return scanned_.load(); }
    // The state of `file` once it is not Pending, or Pending after `timeoutMs`.
    FileState WaitFor(size_t file, DWORD timeoutMs);
    FileScan Take(size_t file) { return std::move(slots_[file].scan); }

private:
    struct Slot {
        std::atomic<FileState> state{FileState::Pending};
        FileScan scan;
    };

    static unsigned __stdcall WorkerMain(void* pool);
    void Work();
    void ScanSlot(size_t file, std::string& buffer);
    bool Stopping() const { return stop_.load() || cancel_.load(); }
    void Stop();

    const std::vector<std::string>& paths_;
    const std::string word_;
    const size_t chunk_;
    const FileWants wants_;
    const std::atomic<bool>& cancel_;
    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> next_{0};      // the next file a worker takes
    std::atomic<size_t> scanned_{0};   // files done by the workers
    // The file the caller waits for: only its worker sets the event, so that the
    // server sees one SetEvent per wait rather than one per file.
    std::atomic<size_t> awaited_{0};
    win::WakeEvent finished_;  // the awaited file is done
    win::WorkerThreads workers_;
};

ScanPool::ScanPool(const std::vector<std::string>& paths, const std::string& word, const ScanSettings& settings,
                   const std::atomic<bool>& cancel)
    : paths_(paths),
      word_(word),
      chunk_(std::clamp<size_t>(settings.chunkBytes, 1, kMaxChunkBytes)),
      wants_{settings.collectWords, settings.findBraces},
      cancel_(cancel),
      slots_(paths.size()) {
    if (!finished_.IsValid()) return;
    const size_t count = std::min<size_t>(std::clamp<uint32_t>(settings.threads, 1, kMaxScanThreads), paths.size());
    workers_.Start(count, WorkerMain, this);
}

// The caller names the file before it looks at its state, and a worker marks the file
// before it looks at the name: one of the two sees the other, so no wake is lost.
FileState ScanPool::WaitFor(size_t file, DWORD timeoutMs) {
    awaited_.store(file);
    // A wake may stand for a file awaited before.
    win::WaitUntil(finished_, timeoutMs, [this, file] { return slots_[file].state.load() != FileState::Pending; });
    return slots_[file].state.load();
}

void ScanPool::Stop() {
    stop_.store(true);
    workers_.Join();
}

unsigned __stdcall ScanPool::WorkerMain(void* pool) {
    static_cast<ScanPool*>(pool)->Work();
    return 0;
}

void ScanPool::Work() {
    std::string buffer;  // one piece of text, kept from file to file
    for (;;) {
        const size_t file = next_.fetch_add(1);
        if (file >= paths_.size() || Stopping()) return;
        ScanSlot(file, buffer);
    }
}

// No exception leaves a thread: a file that could not be scanned fails the scan.
void ScanPool::ScanSlot(size_t file, std::string& buffer) {
    Slot& slot = slots_[file];
    FileState state = FileState::Failed;
    try {
        if (buffer.empty()) buffer.resize(chunk_ + kLongestChar - 1);
        state = ScanFile(paths_[file], word_, chunk_, buffer, [this] { return Stopping(); }, wants_, slot.scan);
    } catch (...) {
        slot.scan = FileScan();
    }
    ++scanned_;
    slot.state.store(state);
    if (awaited_.load() == file) finished_.Wake();
}

// Calls the progress callback when kScanProgressIntervalMs have passed since its last
// call, and says how long the caller may wait until then.
class ProgressClock {
public:
    ProgressClock(const ScanProgress& progress, size_t total) : progress_(progress), total_(total) {}

    DWORD UntilDue() const {
        const DWORD since = ::GetTickCount() - last_;
        return since >= kScanProgressIntervalMs ? 0 : kScanProgressIntervalMs - since;
    }
    void ReportIfDue(size_t scanned, const std::string& current) {
        if (UntilDue() == 0) Report(scanned, current);
    }
    void Report(size_t scanned, const std::string& current) {
        last_ = ::GetTickCount();
        progress_(scanned, total_, current);
    }

private:
    const ScanProgress& progress_;
    const size_t total_;
    DWORD last_ = 0;
};

}  // namespace

uint32_t DefaultScanThreads() {
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    return std::clamp<uint32_t>(system.dwNumberOfProcessors, kScanThreads, kMaxScanThreads);
}

SearchEnd ScanFiles(const std::vector<std::string>& paths, const std::string& word, const ScanSettings& settings,
                    const std::atomic<bool>& cancel, const ScanProgress& progress, const FileHitsSink& sink) {
    if (paths.empty()) return SearchEnd::Done;
    ScanPool pool(paths, word, settings, cancel);
    if (!pool.IsRunning()) return SearchEnd::Failed;
    ProgressClock clock(progress, paths.size());
    clock.Report(0, paths[0]);
    for (size_t file = 0; file < paths.size(); ++file) {
        FileState state = FileState::Pending;
        while (!cancel.load() && (state = pool.WaitFor(file, clock.UntilDue())) == FileState::Pending) {
            clock.ReportIfDue(pool.Scanned(), paths[file]);
        }
        // A file a worker stopped inside has only some of its hits: it is never handed over.
        if (cancel.load() || state == FileState::Stopped) return SearchEnd::Cancelled;
        if (state == FileState::Failed) return SearchEnd::Failed;
        sink(file, pool.Take(file));
        clock.ReportIfDue(pool.Scanned(), paths[file]);
    }
    return SearchEnd::Done;
}
