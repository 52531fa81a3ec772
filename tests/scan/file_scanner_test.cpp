// ScanFiles on real files: each file's hits reach the caller in list order, whatever
// the chunk size, each file is read in its own encoding, decided for the whole of it,
// unreadable files are skipped, and a cancel inside a huge file ends the scan at once.
// No thread and no handle outlives a scan.
#include "scan/file_scanner.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "win/handle.h"

using namespace testing_support;

namespace {

const std::string kA = "\x83\x41";  // ア: its trail byte is "A"

size_t ThreadsOfThisProcess() {
    win::FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid()) return 0;
    size_t count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot.Get(), &entry); more; more = ::Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    }
    return count;
}

struct Delivery {
    size_t file;
    std::vector<WordHit> hits;
    WordFilter words;
    bool wordsKnown;
};

// What one scan handed over, and whether every call came on the caller's thread.
struct Recorder {
    std::vector<Delivery> deliveries;
    size_t reports = 0;
    bool onCallerThread = true;
    const DWORD caller = ::GetCurrentThreadId();

    FileHitsSink Sink() {
        return [this](size_t file, FileScan scan) {
            onCallerThread = onCallerThread && ::GetCurrentThreadId() == caller;
            deliveries.push_back({file, std::move(scan.hits), std::move(scan.words), scan.wordsKnown});
        };
    }
};

void ExpectSameHits(const std::vector<WordHit>& actual, const std::vector<WordHit>& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].line, expected[i].line) << what;
        EXPECT_EQ(actual[i].column, expected[i].column) << what;
        EXPECT_EQ(actual[i].text, expected[i].text) << what;
    }
}

}  // namespace

TEST(ScanFiles, HandsEachFilesHitsOverInListOrderAndSkipsUnreadableFiles) {
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> contents;
    for (int i = 0; i < 60; ++i) {
        std::string text;
        for (int line = 0; line < i % 7; ++line) text += "int count" + std::to_string(line) + " = count;\r\n";
        if (i % 5 == 0) text += std::string(3000 * (i % 3), 'x') + " " + kA + "count";
        paths.push_back(dir / ("f" + std::to_string(i) + ".c"));
        contents.push_back(text);
        WriteBytes(paths.back(), text);
    }
    // A file held open without sharing, a missing file and a directory cannot be read.
    const size_t locked = 12, missing = 30, directory = 31;
    win::FileHandle lock(::CreateFileA(paths[locked].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.IsValid());
    paths[missing] = dir / "missing.c";
    paths[directory] = dir.path();

    const size_t threads = ThreadsOfThisProcess();
    const DWORD handles = OpenHandleCount();
    Recorder recorder;
    std::atomic<bool> cancel{false};
    const ScanSettings settings{8, 5};
    const SearchEnd outcome = ScanFiles(paths, "count", settings, cancel,
                                          [&recorder](size_t, size_t total, const std::string&) {
                                              recorder.onCallerThread = recorder.onCallerThread &&
                                                                        ::GetCurrentThreadId() == recorder.caller;
                                              EXPECT_EQ(total, 60u);
                                          },
                                          recorder.Sink());
    EXPECT_EQ(outcome, SearchEnd::Done);
    EXPECT_TRUE(recorder.onCallerThread);
    EXPECT_EQ(ThreadsOfThisProcess(), threads);
    EXPECT_EQ(OpenHandleCount(), handles);
    ASSERT_EQ(recorder.deliveries.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(recorder.deliveries[i].file, i);
        const bool unreadable = i == locked || i == missing || i == directory;
        const std::vector<WordHit> expected = unreadable ? std::vector<WordHit>() : FindWholeWords(contents[i], "count");
        ExpectSameHits(recorder.deliveries[i].hits, expected, paths[i]);
    }
    EXPECT_FALSE(FindWholeWords(contents[locked], "count").empty());
}

TEST(ScanFiles, FindsEveryHitWhereverAChunkEnds) {
    TempDir dir;
    const std::string codePage = "foo " + kA + "foo\r\nfo" + kHyou + "foo\r" + kA + "\n\x83\nfoo_foo foo" + kHyou +
                                 " foo\r\n" + kA + "foo";
    const std::string utf8 = "\xEF\xBB\xBF" + std::string(u8"foo éfoo\r\nfo値foo\r😀\nｱfoo_foo foo") + u8"をを foo\r\n" +
                             "\x83" "foo";
    std::atomic<bool> cancel{false};
    for (const std::string& text : {codePage, utf8}) {
        WriteBytes(dir / "a.c", text);
        const std::vector<WordHit> expected = FindWholeWords(text, "foo");
        ASSERT_EQ(expected.size(), 6u);
        for (size_t chunk = 1; chunk <= text.size() + 1; ++chunk) {
            Recorder recorder;
            const ScanSettings settings{1, chunk};
            ASSERT_EQ(ScanFiles({dir / "a.c"}, "foo", settings, cancel, [](size_t, size_t, const std::string&) {},
                                recorder.Sink()),
                      SearchEnd::Done);
            ASSERT_EQ(recorder.deliveries.size(), 1u);
            ExpectSameHits(recorder.deliveries[0].hits, expected, "chunk " + std::to_string(chunk));
        }
    }
}

// Files of both encodings, two of them larger than a piece with the byte that decides
// near their end: a use there is found as the editor sees it, or the whole file is code
// page text. The filters made on the way admit exactly the files a full scan finds a
// word in.
TEST(ScanFiles, ReadsEachFileInItsEncodingDecidedForAllOfIt) {
    std::string filler;
    while (filler.size() <= kScanChunkBytes) filler += "int filler_line;\n";
    const uint64_t afterFiller = filler.size() / 17 + 1;
    struct File {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, WordHit>> hits;  // word and hit
    };
    const std::vector<File> files = {
        {"utf8.c", u8"x = 0; // 値をinit_buf()で\n",
         {{"init_buf", {1, 15, "x = 0; // \x92\x6c\x82\xf0init_buf()\x82\xc5"}}}},
        {"mark.c", "\xEF\xBB\xBF\x83" "A init_buf\n", {{"A", {1, 3, "?A init_buf"}}, {"init_buf", {1, 5, "?A init_buf"}}}},
        {"sjis.c", "\x95\x5c\x83\x5cinit_buf \xb1init_buf\r\n",
         {{"init_buf", {1, 5, "\x95\x5c\x83\x5cinit_buf \xb1init_buf"}},
          {"init_buf", {1, 15, "\x95\x5c\x83\x5cinit_buf \xb1init_buf"}}}},
        // ASCII for more than a piece, then one UTF-8 character ...
        {"late.c", filler + u8"// 値をinit_buf()\n", {{"init_buf", {afterFiller, 8, "// \x92\x6c\x82\xf0init_buf()"}}}},
        // ... or valid UTF-8 first and a byte that is not near the end: all of it is code page.
        {"invalid_late.c", u8"値をinit_buf\n" + filler + "\x83\x41\n",
         {{"nit_buf", {1, 8, "\xe5\x80\xa4\xe3\x82\x92init_buf"}}}},
    };
    TempDir dir;
    std::vector<std::string> paths;
    for (const File& file : files) {
        paths.push_back(dir / file.name);
        WriteBytes(paths.back(), file.text);
    }
    std::atomic<bool> cancel{false};
    std::vector<WordFilter> filters;
    for (const char* word : {"init_buf", "nit_buf", "A", "filler_line"}) {
        for (const size_t chunk : {kScanChunkBytes, size_t(4099)}) {
            Recorder recorder;
            ScanSettings settings{4, chunk};
            settings.collectWords = filters.empty();
            ASSERT_EQ(ScanFiles(paths, word, settings, cancel, [](size_t, size_t, const std::string&) {},
                                recorder.Sink()),
                      SearchEnd::Done);
            for (size_t i = 0; i < files.size(); ++i) {
                std::vector<WordHit> expected;
                for (const auto& [hitWord, hit] : files[i].hits) {
                    if (hitWord == word) expected.push_back(hit);
                }
                const Delivery& delivery = recorder.deliveries[i];
                if (std::string(word) != "filler_line") {
                    ExpectSameHits(delivery.hits, expected, std::string(files[i].name) + " " + word);
                }
                if (settings.collectWords) {
                    ASSERT_TRUE(delivery.wordsKnown) << files[i].name;
                    filters.push_back(std::move(recorder.deliveries[i].words));
                }
                EXPECT_EQ(filters[i].MayHold(HashWord(word)), !delivery.hits.empty()) << files[i].name << " " << word;
            }
        }
    }
}

// aux.c is the AUX device to CreateFile unless the name is taken literally.
TEST(ScanFiles, ReadsAFileNamedLikeADevice) {
    TempDir dir;
    struct LiteralFile {
        const std::string path;
        ~LiteralFile() { ::DeleteFileA(path.c_str()); }
    } aux{"\\\\?\\" + dir / "aux.c"};
    WriteBytes(aux.path, "int foo;\n");
    Recorder recorder;
    std::atomic<bool> cancel{false};
    ASSERT_EQ(ScanFiles({dir / "aux.c"}, "foo", ScanSettings(), cancel, [](size_t, size_t, const std::string&) {},
                        recorder.Sink()),
              SearchEnd::Done);
    ASSERT_EQ(recorder.deliveries.size(), 1u);
    ExpectSameHits(recorder.deliveries[0].hits, FindWholeWords("int foo;\n", "foo"), aux.path);
}

TEST(ScanFiles, ACancelInsideAHugeFileEndsTheScanAtOnce) {
    TempDir dir;
    WriteBytes(dir / "a.c", "foo\n");
    WriteBytes(dir / "b.c", "foo\n");
    // Reading 32 GiB takes many seconds; a cancel between chunks ends it within one.
    const std::string huge = dir / "huge.bin";
    MakeSparseFile(huge, 32LL << 30);
    const std::vector<std::string> paths = {dir / "a.c", huge, dir / "b.c"};

    const size_t threads = ThreadsOfThisProcess();
    Recorder recorder;
    std::atomic<bool> cancel{false};
    DWORD cancelledAt = 0;
    // The third report that waits for the huge file comes a good 200 ms into it.
    const ScanProgress progress = [&](size_t, size_t, const std::string& current) {
        if (current == huge && ++recorder.reports == 3) {
            cancelledAt = ::GetTickCount();
            cancel.store(true);
        }
    };
    const ScanSettings settings{2, kScanChunkBytes};
    EXPECT_EQ(ScanFiles(paths, "foo", settings, cancel, progress, recorder.Sink()), SearchEnd::Cancelled);
    const DWORD afterCancel = ::GetTickCount() - cancelledAt;
    EXPECT_EQ(recorder.reports, 3u);
    EXPECT_LT(afterCancel, 5000u);
    ASSERT_EQ(recorder.deliveries.size(), 1u);
    EXPECT_EQ(recorder.deliveries[0].file, 0u);
    EXPECT_EQ(ThreadsOfThisProcess(), threads);
}
