#include "store/block_file.h"

#include <algorithm>
#include <cstring>

#include "win/file.h"

namespace {

const uint32_t kHeaderSize = 12;
// A free block is split only when more than this would be left over; smaller rests stay
// inside the taken block as slack.
const uint32_t kSplitSlack = 1024;
// Seeks take a signed 32-bit distance, so no block may reach beyond this offset.
const uint32_t kMaxOffset = 0x7FFFFFFF;
// Large enough that a walk over small blocks costs one system read per few dozen
// blocks; reads of this size or more bypass the buffer.
const uint32_t kReadAheadSize = 256 * 1024;

// The unsigned sums are formed in 64 bits so that no field near 2^32 wraps round to
// pass a check.
bool FieldsValid(const UCBlockFile::Block& block) {
    return block.state >= UCBlockFile::Allocated && block.state <= UCBlockFile::EndMark &&
           block.size >= kHeaderSize && uint64_t(block.used) + kHeaderSize <= block.size &&
           uint64_t(block.offset) + block.size <= kMaxOffset;
}

}  // namespace

UCBlockFile::UCBlockFile(const std::string& headerText) : header(headerText) { ResetTable(); }

UCBlockFile::~UCBlockFile() { Close(); }

bool UCBlockFile::Open(const std::string& path, DWORD* error, const KeptTable* kept) {
    Close();
    if (!OpenHandle(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, error)) return false;
    if (HeaderMatches()) {
        win::FileVersion version;
        tookKept = kept != nullptr && kept->valid && win::ReadFileVersion(handle.Get(), version) &&
                   version == kept->version;
        if (!tookKept) {
            LoadTable();
            return true;
        }
        blocks = kept->blocks;
        freeBlocks = kept->freeBlocks;
        endOffset = kept->endOffset;
        markerOffset = kept->markerOffset;
        return true;
    }
    // Whatever the file held is not ours: start an empty store.
    if (WriteAt(0, header.data(), static_cast<uint32_t>(header.size()))) WriteEndMark();
    return true;
}

bool UCBlockFile::OpenForReading(const std::string& path, DWORD* error) {
    Close();
    if (!OpenHandle(path, GENERIC_READ, OPEN_EXISTING, error)) return false;
    readOnly = true;
    if (HeaderMatches()) return true;
    Close();
    if (error != nullptr) *error = ERROR_FILE_NOT_FOUND;
    return false;
}

// Without sharing: the database is one call's while it is open.
bool UCBlockFile::OpenHandle(const std::string& path, DWORD access, DWORD disposition, DWORD* error) {
    const HANDLE opened = ::CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD openError = ::GetLastError();
    handle.Reset(opened);
    if (handle.IsValid()) return true;
    if (error != nullptr) *error = openError;
    return false;
}

int32_t UCBlockFile::AdoptBlock(uint32_t offset) {
    LARGE_INTEGER fileSize;
    Block block;
    if (!readOnly || !::GetFileSizeEx(handle.Get(), &fileSize) ||
        !ReadHeader(offset, static_cast<uint64_t>(fileSize.QuadPart), block) || block.state != Used) {
        return -1;
    }
    block.index = BlockCount();
    blocks.push_back(block);
    return block.index;
}

bool UCBlockFile::Close() {
    SettleEnd();
    handle.Close();
    readOnly = false;
    tookKept = false;
    readAhead.clear();
    ResetTable();
    return true;
}

void UCBlockFile::SettleEnd() {
    if (!handle.IsValid() || readOnly) return;
    while (!blocks.empty() && blocks.back().state == Deleted && blocks.back().offset + blocks.back().size == endOffset) {
        DropLastBlock();
    }
    // Offset 0 also stands for "no marker known", which only an empty header text can
    // make ambiguous.
    if (markerOffset != endOffset || markerOffset == 0) WriteEndMark();
}

void UCBlockFile::CloseKeeping(const std::string& path, KeptTable& kept) {
    kept.valid = false;
    SettleEnd();
    win::FileVersion before;
    const bool known = handle.IsValid() && !readOnly && win::ReadFileVersion(handle.Get(), before);
    if (known) {
        kept.blocks = std::move(blocks);
        kept.freeBlocks = std::move(freeBlocks);
        kept.endOffset = endOffset;
        kept.markerOffset = markerOffset;
    }
    Close();
    kept.valid = known && win::ReadFileVersion(path, kept.version) && kept.version == before;
}

int32_t UCBlockFile::AllocBlock(uint32_t length) {
    if (!handle.IsValid() || readOnly || length > kMaxOffset - kHeaderSize) return -1;
    const uint32_t total = length + kHeaderSize;
    if (freeBlocks.empty() || freeBlocks.top().size < total) return AppendBlock(length);
    const int32_t number = freeBlocks.top().index;
    freeBlocks.pop();
    if (blocks[number].size - total > kSplitSlack && !SplitFreeBlock(number, total)) return -1;
    Block& taken = blocks[number];
    taken.state = Allocated;
    taken.used = length;
    return WriteHeader(taken) ? number : -1;
}

bool UCBlockFile::WriteBlock(int32_t number, uint32_t offset, const void* data, uint32_t length) {
    const Block* block = Find(number);
    if (!block || block->state != Allocated) return false;
    if (length == 0) return true;
    return InRange(*block, offset, length) &&
           WriteAt(block->offset + kHeaderSize + offset, data, length);
}

bool UCBlockFile::CommitBlock(int32_t number) {
    Block* block = Find(number);
    if (!block || block->state != Allocated) return false;
    block->state = Used;
    return WriteHeader(*block) && CoverBlock(*block);
}

bool UCBlockFile::ReadBlock(int32_t number, uint32_t offset, void* buffer, uint32_t length) {
    const Block* block = Find(number);
    if (!block || block->state != Used) return false;
    if (length == 0) return true;
    return InRange(*block, offset, length) &&
           ReadAt(block->offset + kHeaderSize + offset, buffer, length);
}

bool UCBlockFile::ReadBlock(int32_t number, uint32_t offset, std::string& buffer, uint32_t length) {
    const Block* block = Find(number);
    if (!block || block->state != Used) return false;
    if (length != 0 && !InRange(*block, offset, length)) return false;
    buffer.assign(length, '\0');
    return ReadBlock(number, offset, &buffer[0], length);
}

bool UCBlockFile::DeleteBlock(int32_t number) {
    Block* block = Find(number);
    if (!block || (block->state != Allocated && block->state != Used)) return false;
    block->state = Deleted;
    block->used = 0;
    if (!WriteHeader(*block)) return false;
    PushFree(*block);
    return true;
}

int32_t UCBlockFile::NextBlock(int32_t start) const {
    if (start < 0) return -1;
    for (int32_t number = start; number < BlockCount(); ++number) {
        if (blocks[number].state == Used) return number;
    }
    return -1;
}

uint32_t UCBlockFile::UsedLength(int32_t number) const {
    if (number < 0 || number >= BlockCount() || blocks[number].state != Used) return 0;
    return blocks[number].used;
}

uint32_t UCBlockFile::BlockOffset(int32_t number) const {
    if (number < 0 || number >= BlockCount() || blocks[number].state != Used) return 0;
    return blocks[number].offset;
}

void UCBlockFile::ResetTable() {
    blocks.clear();
    freeBlocks = {};
    endOffset = static_cast<uint32_t>(header.size());
    markerOffset = 0;
}

bool UCBlockFile::LoadTable() {
    // Set while the last table entry starts a run of free blocks that later free
    // neighbours are merged into.
    bool inFreeRun = false;
    // Until it ends, the walk writes only headers inside the file, so the size it starts
    // with holds throughout. A size of 0 rejects every header.
    LARGE_INTEGER fileSize;
    if (!handle.IsValid() || !::GetFileSizeEx(handle.Get(), &fileSize)) fileSize.QuadPart = 0;
    for (;;) {
        Block block;
        if (!ReadHeader(endOffset, static_cast<uint64_t>(fileSize.QuadPart), block)) {
            // Damage or the end of an unclosed file: keep what came before, cut the rest.
            if (inFreeRun) DropLastBlock();
            return WriteEndMark();
        }
        block.index = BlockCount();
        if (block.state == EndMark) {
            if (!inFreeRun) {
                markerOffset = endOffset;
                return true;
            }
            DropLastBlock();
            return WriteEndMark();
        }
        if (block.state == Used) {
            if (inFreeRun) PushFree(blocks.back());
            blocks.push_back(block);
            inFreeRun = false;
        } else if (!inFreeRun || !MergeIntoFreeRun(block)) {
            if (inFreeRun) PushFree(blocks.back());
            blocks.push_back(block);
            inFreeRun = true;
        }
        endOffset += block.size;
    }
}

bool UCBlockFile::Seek(uint32_t offset) {
    if (!handle.IsValid() || offset > kMaxOffset) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    return ::SetFilePointerEx(handle.Get(), distance, &position, FILE_BEGIN) &&
           position.QuadPart == distance.QuadPart;
}

bool UCBlockFile::WriteAt(uint32_t offset, const void* data, uint32_t length) {
    if (readOnly) return false;
    if (!Seek(offset) || !win::WriteAll(handle.Get(), data, length)) {
        readAhead.clear();  // part of it may have reached the file
        return false;
    }
    CopyIntoReadAhead(offset, data, length);
    return true;
}

bool UCBlockFile::ReadAt(uint32_t offset, void* data, uint32_t length) {
    if (length >= kReadAheadSize) return Seek(offset) && win::ReadExact(handle.Get(), data, length);
    if (offset > kMaxOffset) return false;
    if (!ReadAheadHolds(offset, length) && !FillReadAhead(offset)) return false;
    // Still short after a fill: the file ends before the range does.
    if (!ReadAheadHolds(offset, length)) return false;
    std::memcpy(data, readAhead.data() + (offset - readAheadOffset), length);
    return true;
}

bool UCBlockFile::FillReadAhead(uint32_t offset) {
    readAhead.clear();
    if (!Seek(offset)) return false;
    readAhead.resize(kReadAheadSize);
    DWORD filled = 0;
    while (filled < kReadAheadSize) {
        DWORD read = 0;
        if (!::ReadFile(handle.Get(), &readAhead[filled], kReadAheadSize - filled, &read, nullptr)) {
            readAhead.clear();
            return false;
        }
        if (read == 0) break;  // the end of the file
        filled += read;
    }
    readAhead.resize(filled);
    readAheadOffset = offset;
    return true;
}

bool UCBlockFile::ReadAheadHolds(uint32_t offset, uint32_t length) const {
    return offset >= readAheadOffset && uint64_t(offset) + length <= uint64_t(readAheadOffset) + readAhead.size();
}

void UCBlockFile::CopyIntoReadAhead(uint32_t offset, const void* data, uint32_t length) {
    const uint64_t begin = std::max<uint64_t>(offset, readAheadOffset);
    const uint64_t end = std::min<uint64_t>(uint64_t(offset) + length, uint64_t(readAheadOffset) + readAhead.size());
    if (begin >= end) return;
    std::memcpy(&readAhead[begin - readAheadOffset], static_cast<const char*>(data) + (begin - offset), end - begin);
}

// Sets the end of the file at the file pointer. The buffer may hold bytes beyond it.
bool UCBlockFile::SetEnd() {
    readAhead.clear();
    return ::SetEndOfFile(handle.Get()) != FALSE;
}

bool UCBlockFile::WriteHeader(const Block& block) {
    if (!FieldsValid(block)) return false;
    const uint32_t fields[3] = {static_cast<uint32_t>(block.state), block.size, block.used};
    return WriteAt(block.offset, fields, sizeof fields);
}

bool UCBlockFile::ReadHeader(uint32_t offset, uint64_t fileSize, Block& block) {
    uint32_t fields[3];
    if (!ReadAt(offset, fields, sizeof fields)) return false;
    block.offset = offset;
    block.state = static_cast<int32_t>(fields[0]);
    block.size = fields[1];
    block.used = fields[2];
    return FieldsValid(block) && uint64_t(offset) + block.size <= fileSize;
}

bool UCBlockFile::WriteEndMark() {
    Block marker;
    marker.offset = endOffset;
    marker.state = EndMark;
    marker.size = kHeaderSize;
    if (!WriteHeader(marker)) return false;
    // The file pointer stands right after the marker.
    SetEnd();
    markerOffset = endOffset;
    return true;
}

// Slack that was never written can end past the end of the file (a free block that was
// only ever allocated, then reused); the next walk would reject such a header and drop
// the block with everything after it.
bool UCBlockFile::CoverBlock(const Block& block) {
    LARGE_INTEGER fileSize;
    if (!::GetFileSizeEx(handle.Get(), &fileSize)) return false;
    const uint32_t end = block.offset + block.size;
    if (uint64_t(fileSize.QuadPart) >= end) return true;
    return Seek(end) && SetEnd();
}

bool UCBlockFile::HeaderMatches() {
    if (header.empty()) return true;
    std::string found(header.size(), '\0');
    return ReadAt(0, &found[0], static_cast<uint32_t>(found.size())) && found == header;
}

void UCBlockFile::DropLastBlock() {
    endOffset -= blocks.back().size;
    blocks.pop_back();
}

bool UCBlockFile::MergeIntoFreeRun(const Block& block) {
    Block& run = blocks.back();
    run.size += block.size;
    if (WriteHeader(run)) return true;
    run.size -= block.size;
    return false;
}

void UCBlockFile::PushFree(const Block& block) {
    DelBlock entry;
    entry.index = block.index;
    entry.size = block.size;
    freeBlocks.push(entry);
}

int32_t UCBlockFile::AppendBlock(uint32_t length) {
    Block block;
    block.index = BlockCount();
    block.offset = endOffset;
    block.state = Allocated;
    block.size = length + kHeaderSize;
    block.used = length;
    // The new header takes the place of the end marker, which Close restores.
    if (block.offset == markerOffset) markerOffset = 0;
    if (!WriteHeader(block)) return -1;
    blocks.push_back(block);
    endOffset += block.size;
    return block.index;
}

bool UCBlockFile::SplitFreeBlock(int32_t number, uint32_t total) {
    Block rest;
    rest.index = BlockCount();
    rest.offset = blocks[number].offset + total;
    rest.state = Deleted;
    rest.size = blocks[number].size - total;
    if (!WriteHeader(rest)) return false;
    blocks.push_back(rest);
    PushFree(rest);
    blocks[number].size = total;
    return true;
}

UCBlockFile::Block* UCBlockFile::Find(int32_t number) {
    if (number < 0 || number >= BlockCount()) return nullptr;
    return &blocks[number];
}

bool UCBlockFile::InRange(const Block& block, uint32_t offset, uint32_t length) const {
    return offset < block.used && length <= block.used - offset;
}
