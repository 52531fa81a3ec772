// The source files that one update finds on disk: for each its path, size and write
// time, and whether the database already holds its current tags. A file is its
// directory's number, its name and four numbers; the record that its block begins with
// is made only when the block is written. Four copies of the kernel (220,000 files)
// take about 10 MB.
//
// The files are kept in 21 x 21 buckets, by HashPath of their directory and of their
// full path, and within a bucket in ascending byte order of the full path. That order
// is the store order: the update stores new blocks in it whatever the number of ctags
// children and of files a run, which is why parallel runs write the bytes that one
// file at a time writes. Only ForEachInStoreOrder walks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/directory_lister.h"
#include "store/tag_records.h"

// The table bucket of a hash: sums of many bytes of 0x80 and above give negative
// hashes, which fold into 0..20 like any other.
int32_t HashBucket(int32_t hash);

class SourceFileTable {
public:
    static constexpr size_t npos = SIZE_MAX;

    // Enters what a listing of `directory` (canonical, ending with a backslash) found:
    // every entry that is no directory and whose full path has fewer than 260
    // characters. Two entries of one name (two patterns matched it) are one file, as
    // the first says. A new file is pending: it needs indexing.
    void AddDirectory(const std::string& directory, const std::vector<ListedFile>& listed);

    size_t Count() const { return files_.size(); }
    size_t PendingCount() const { return pending_; }
    // Marks the file of a stored record current when the record is that file's current
    // one: the same path and buckets, size and write time, and the file still pending.
    // True when it was marked.
    bool MarkCurrent(const FindData& stored);
    // Marks every file current: for a database that holds the current block of each
    // listed file and nothing else, as the check of stored files would find it.
    void MarkAllCurrent();
    // Marks every file pending again, as the table was before any check: for a table
    // kept from an earlier update of the same listings.
    void MarkAllPending();

    // The file whose full path is `path`, or npos.
    size_t Find(std::string_view path) const;
    std::string Path(size_t file) const;
    const std::string& Directory(size_t file) const { return directories_[files_[file].directory].path; }
    uint64_t Size(size_t file) const { return uint64_t(files_[file].sizeHigh) << 32 | files_[file].sizeLow; }
    bool IsPending(size_t file) const { return files_[file].pending != 0; }
    // The record the file's block is stored with.
    FindData Record(size_t file) const;

    // Calls visit(file) for every file, in store order.
    template <typename Visit>
    void ForEachInStoreOrder(Visit visit) const {
        for (const uint32_t file : StoreOrder()) visit(size_t(file));
    }

private:
    struct Dir {
        std::string path;
        int32_t bucket = 0;
    };
    struct File {
        uint32_t directory = 0;
        uint32_t nameOffset = 0;  // in names_
        uint16_t nameLength = 0;
        uint8_t pathBucket = 0;
        uint8_t pending = 0;
        uint32_t hash = 0;  // of the full path, for the look-up
        uint32_t sizeLow = 0, sizeHigh = 0, writeTimeLow = 0, writeTimeHigh = 0;
    };

    std::string_view Name(const File& file) const { return std::string_view(names_).substr(file.nameOffset, file.nameLength); }
    bool HasPath(const File& file, std::string_view path) const;
    size_t SlotOf(std::string_view path, uint32_t hash) const;
    void Insert(const std::string& path, const ListedFile& listed);
    void GrowSlots();
    bool PrecedesInStore(const File& a, const File& b) const;
    std::vector<uint32_t> StoreOrder() const;

    std::vector<Dir> directories_;
    std::vector<File> files_;
    std::string names_;            // every file's name, back to back
    std::vector<uint32_t> slots_;  // open hash table: file number + 1, or 0 for a free slot
    size_t pending_ = 0;
};
