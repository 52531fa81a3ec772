// Reading and writing the name index's bytes: a file handle with reads and writes at
// offsets, a buffered writer that appends, and a buffered reader of one range. The
// builder's scratch file, which the system removes when its handle closes (also when
// the process is killed), is opened here too.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "win/handle.h"

class IndexFile {
public:
    // Opens an existing file for reading and writing; false when there is none or it
    // cannot be opened.
    bool OpenExisting(const std::string& path);
    // Opens the file for reading and writing, creating it when there is none.
    bool OpenAlways(const std::string& path);
    // Opens an existing file for reading only.
    bool OpenForReading(const std::string& path);
    // A new, empty scratch file that goes when it is closed.
    bool OpenScratch(const std::string& path);
    void Close() { handle_.Close(); }
    bool IsOpen() const { return handle_.IsValid(); }
    HANDLE Get() const { return handle_.Get(); }

    uint64_t Size() const;
    bool ReadAt(uint64_t offset, size_t length, std::string& bytes) const;
    bool WriteAt(uint64_t offset, std::string_view bytes) const;
    bool SetSize(uint64_t size) const;

private:
    bool Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
    bool Seek(uint64_t offset) const;

    win::FileHandle handle_;
};

// Appends bytes from `offset` on, a buffer at a time. Once a write has failed, every
// later call fails.
class SequentialWriter {
public:
    SequentialWriter(const IndexFile& file, uint64_t offset) : file_(file), offset_(offset) {}

    bool Write(std::string_view bytes);
    bool Flush();
    // Where the next byte goes.
    uint64_t Offset() const { return offset_ + buffer_.size(); }
    bool Failed() const { return failed_; }

private:
    const IndexFile& file_;
    uint64_t offset_;
    std::string buffer_;
    bool failed_ = false;
};

// Reads the range [begin, end) of a file front to back, a buffer at a time.
class RangeReader {
public:
    RangeReader(const IndexFile& file, uint64_t begin, uint64_t end, size_t bufferBytes = 1 << 20)
        : file_(file), next_(begin), end_(end), bufferBytes_(bufferBytes) {}

    // The next `length` bytes; false when the range or the file ends first.
    bool Read(size_t length, std::string& bytes);
    bool AtEnd() const { return next_ == end_ && at_ == buffer_.size(); }

private:
    const IndexFile& file_;
    uint64_t next_;
    uint64_t end_;
    const size_t bufferBytes_;
    std::string buffer_;
    size_t at_ = 0;
};
