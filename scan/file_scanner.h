// Finds a word's whole-word occurrences in a list of files with several threads at
// once. Under Wine most of the cost of a small file is opening it through the server,
// and the threads overlap those waits. Each thread reads its file in pieces of a fixed
// size, so that the text held at once is bounded by threads x piece size, however
// large a file is. The caller's thread receives each file's hits in list order and
// reports progress while it waits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scan/function_bodies.h"
#include "scan/progress.h"
#include "scan/word_filter.h"
#include "scan/word_scan.h"

// One ReadFile of this size costs hardly more under Wine than one of 64 KiB, and
// nearly every source file fits into one.
const size_t kScanChunkBytes = 1 << 20;
// The fewest threads a scan starts when there are as many files: the waits for the
// file system overlap even on a machine of few processors.
const uint32_t kScanThreads = 8;
// Longest time between two progress reports while the caller waits.
const unsigned kScanProgressIntervalMs = 100;

// One thread for each logical processor, and at least kScanThreads: a scan that reads
// every file of a large tree (the first one, which makes the word filters) spends its
// processor time on the words of each file while other threads wait for their reads.
uint32_t DefaultScanThreads();

struct ScanSettings {
    uint32_t threads = DefaultScanThreads();  // 1 to 64, no more than there are files
    size_t chunkBytes = kScanChunkBytes;  // at least 1
    bool collectWords = false;            // also every word of each file, for its filter
    bool findBraces = false;              // also the braces of code of each file with hits
};

// What the scan found in one file.
struct FileScan {
    std::vector<WordHit> hits;
    // With collectWords, when the whole file was read and held few enough different
    // words: the filter of its words, made on the scanning thread.
    WordFilter words;
    bool wordsKnown = false;
    // With findBraces, for a file with hits: its braces of code.
    std::vector<BraceMark> braces;
};

// On the caller's thread, for each file in list order: its index and what was found. A
// file that cannot be opened or read has no hits and no words known.
using FileHitsSink = std::function<void(size_t file, FileScan scan)>;
// On the caller's thread: files scanned so far, the number of files, and the file
// whose hits come next.
using ScanProgress = std::function<void(size_t scanned, size_t total, const std::string& current)>;

// Scans the files for `word`: full ANSI paths with backslashes, as a directory listing
// spells them (a file named like a device, aux.c, is read as a file). `cancel` may be
// set on any thread, by the progress callback as well; the threads look at it between
// pieces, so a cancel ends the scan within one piece even inside a huge file. No
// thread outlives the call. Done when every file was handed to the sink; Cancelled
// when the cancel flag was seen (the files before the current one were handed over);
// Failed when a thread could not be started, or memory ran out.
SearchEnd ScanFiles(const std::vector<std::string>& paths, const std::string& word, const ScanSettings& settings,
                    const std::atomic<bool>& cancel, const ScanProgress& progress, const FileHitsSink& sink);
