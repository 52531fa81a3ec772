/*
 * Gives positioned access to a Win32 file. Each read or write first moves the handle's own file
 * pointer, so none depends on where the last one stopped, but two calls on one handle at the same
 * time would disturb each other. The buffered writer and the range reader hold only a reference to
 * the file, which must stay open and outlive them, and reach it through WriteAt and ReadAt.
 */
#include "index/index_file.h"

#include <algorithm>

#include "win/file.h"

namespace {

const size_t kBufferSize = 1 << 20;
// One ReadFile or WriteFile takes a DWORD count; pieces stay well below it.
const size_t kLargestTransfer = size_t(1) << 30;

// Others may read the index or hold it open for a moment (a scanner, a backup): they do
// not stop an update. The database's lock, taken first, keeps our own calls apart.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

bool IndexFile::OpenExisting(const std::string& path) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

bool IndexFile::OpenForReading(const std::string& path) {
    return Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

bool IndexFile::OpenAlways(const std::string& path) {
    return Open(path, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

bool IndexFile::OpenScratch(const std::string& path) {
    // Share mode 0 makes a second open of the same path fail while this handle is open;
    // CREATE_ALWAYS empties a file left there.
    return Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
}

bool IndexFile::Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    handle_.Reset(::CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
    return handle_.IsValid();
}

uint64_t IndexFile::Size() const {
    LARGE_INTEGER size;
    if (!handle_.IsValid() || !::GetFileSizeEx(handle_.Get(), &size) || size.QuadPart < 0) return 0;
    return static_cast<uint64_t>(size.QuadPart);
}

bool IndexFile::Seek(uint64_t offset) const {
    if (!handle_.IsValid() || offset > uint64_t(INT64_MAX)) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle_.Get(), distance, nullptr, FILE_BEGIN) != FALSE;
}

bool IndexFile::ReadAt(uint64_t offset, size_t length, std::string& bytes) const {
    bytes.clear();
    // The length is compared first so that the subtraction cannot wrap: in a 100-byte file, 20
    // bytes at offset 90 fail because 90 > 80.
    if (length > Size() || offset > Size() - length || !Seek(offset)) return false;
    bytes.resize(length);
    for (size_t done = 0; done < length;) {
        const DWORD piece = static_cast<DWORD>(std::min(length - done, kLargestTransfer));
        // After a failure here bytes keeps its full length with unfinished contents, so callers
        // must go by the result.
        if (!win::ReadExact(handle_.Get(), &bytes[done], piece)) return false;
        done += piece;
    }
    return true;
}

bool IndexFile::WriteAt(uint64_t offset, std::string_view bytes) const {
    if (!Seek(offset)) return false;
    for (size_t done = 0; done < bytes.size();) {
        const DWORD piece = static_cast<DWORD>(std::min(bytes.size() - done, kLargestTransfer));
        if (!win::WriteAll(handle_.Get(), bytes.data() + done, piece)) return false;
        done += piece;
    }
    return true;
}

bool IndexFile::SetSize(uint64_t size) const {
    // SetEndOfFile cuts or extends the file at the file pointer, hence the seek.
    return Seek(size) && ::SetEndOfFile(handle_.Get()) != FALSE;
}

bool SequentialWriter::Write(std::string_view bytes) {
    if (failed_) return false;
    buffer_.append(bytes.data(), bytes.size());
    // True may mean only that the bytes are buffered: destruction does not flush, so the owner
    // must call Flush after the last Write.
    return buffer_.size() < kBufferSize || Flush();
}

bool SequentialWriter::Flush() {
    if (failed_) return false;
    if (buffer_.empty()) return true;
    failed_ = !file_.WriteAt(offset_, buffer_);
    // Adding the size just before the buffer is cleared keeps Offset() the same across a flush.
    offset_ += buffer_.size();
    buffer_.clear();
    return !failed_;
}

bool RangeReader::Read(size_t length, std::string& bytes) {
    bytes.clear();
    while (bytes.size() < length) {
        if (at_ == buffer_.size()) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(bufferBytes_, end_ - next_));
            if (piece == 0 || !file_.ReadAt(next_, piece, buffer_)) return false;
            next_ += piece;
            at_ = 0;
        }
        // A request may span buffers: with 10 bytes wanted and 4 left, this takes 4, then 6 after
        // a refill.
        const size_t take = std::min(length - bytes.size(), buffer_.size() - at_);
        bytes.append(buffer_, at_, take);
        at_ += take;
    }
    return true;
}
