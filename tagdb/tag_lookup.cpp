/*
 * Turns a label into a list of places by way of the project's tag file. FindLabel runs the steps
 * in a fixed order: gather source files, open the tag file, check it against them, update it,
 * search it. SearchTags then visits the stored blocks and hands each one's name pool to
 * SearchBlock, which reads the tag entries only when the label occurs there. The step callback is
 * passed through every stage, and a true return from it cancels.
 */
#include "tagdb/tag_lookup.h"

#include <windows.h>

#include <cstring>

#include "tagdb/tag_update.h"

namespace {

const DWORD kOpenRetryMs = 10000;
const DWORD kOpenRetryPauseMs = 100;

// Another editor window searching the same project holds the database for a moment:
// wait for it (Cancel stays possible) rather than index everything into nothing.
bool OpenTagFile(const ProgressStep& step, UCBlockFile& tagFile, const std::string& path) {
    // Tries at once and then after each pause, so the last attempt comes after about ten seconds
    // of sleeping. Only sharing and lock violations are worth waiting for; other errors end it
    // immediately.
    for (DWORD waited = 0;; waited += kOpenRetryPauseMs) {
        if (tagFile.Open(path)) return true;
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return false;
        if (waited >= kOpenRetryMs || step(2, 0, path)) return false;
        ::Sleep(kOpenRetryPauseMs);
    }
}

// The offset of the label in the name pool, or -1. Each name occurs once in a pool.
int64_t FindName(const std::string& pool, uint32_t nameCount, const std::string& label) {
    // Walks the NUL-terminated names by length. In a pool of "foo" and "bar", the label "bar"
    // fails at offset 0 and is found at 4. Lengths are compared first, so "fo" does not match
    // "foo".
    size_t offset = 0;
    for (uint32_t i = 0; i < nameCount && offset < pool.size(); ++i) {
        const size_t length = strnlen(pool.data() + offset, pool.size() - offset);
        if (length == label.size() && pool.compare(offset, length, label) == 0) return static_cast<int64_t>(offset);
        offset += length + 1;
    }
    return -1;
}

void SearchBlock(UCBlockFile& tagFile, int32_t block, uint32_t entriesOffset, const FindData& record,
                 uint32_t entryCount, uint32_t nameCount, const std::string& namePool,
                 std::vector<SearchResult>& results, const std::string& label) {
    const int64_t labelOffset = FindName(namePool, nameCount, label);
    if (labelOffset < 0) return;
    std::vector<sTagInfoSave> entries;
    if (!ReadTagEntries(tagFile, block, entriesOffset, entryCount, entries)) return;
    // The product fits 32 bits, since ReadTagEntries has already refused a longer table.
    const uint32_t extensionOffset = entriesOffset + entryCount * static_cast<uint32_t>(sizeof(sTagInfoSave));
    uint32_t extensionLength = 0;
    std::string extensionPool;
    if (!ReadCount(tagFile, block, extensionOffset, extensionLength) ||
        !tagFile.ReadBlock(block, extensionOffset + 4, extensionPool, extensionLength)) {
        return;
    }
    const std::string file = RecordPath(record);
    for (const sTagInfoSave& entry : entries) {
        // Equal names share one pool offset, so comparing numbers replaces comparing text.
        if (entry.nameOffset != static_cast<uint64_t>(labelOffset)) continue;
        SearchResult result;
        result.file = file;
        result.line = entry.line;
        result.column = 1;
        result.kind = static_cast<unsigned char>(entry.kind);
        result.extension = PoolText(extensionPool, entry.extensionOffset);
        results.push_back(result);
    }
}

}  // namespace

bool SearchTags(const ProgressStep& step, UCBlockFile& tagFile, std::vector<SearchResult>& results,
                const std::string& label) {
    size_t done = 0;
    for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1), ++done) {
        FindData record;
        // An unreadable block ends the walk, but the results gathered before it are kept and the
        // search still returns true.
        if (!ReadFileRecord(tagFile, block, record)) break;
        // Progress counts blocks visited, not block numbers: with 10 blocks of which 2 are free,
        // the third one visited reports 2 * 100 / 8 = 25.
        const size_t stored = tagFile.BlockCount() - tagFile.FreeCount();
        if (step(4, static_cast<int>(done * 100 / stored), record.path)) return false;
        uint32_t nameCount = 0, nameLength = 0, entryCount = 0;
        std::string namePool;
        if (!ReadCount(tagFile, block, kNameCountOffset, nameCount) ||
            !ReadCount(tagFile, block, kNamePoolLengthOffset, nameLength) ||
            !tagFile.ReadBlock(block, kNamePoolOffset, namePool, nameLength) ||
            !ReadCount(tagFile, block, kNamePoolOffset + nameLength, entryCount)) {
            break;
        }
        SearchBlock(tagFile, block, kNamePoolOffset + nameLength + 4, record, entryCount, nameCount, namePool,
                    results, label);
    }
    step(4, 100, "");
    return true;
}

bool FindLabel(const ProgressStep& step, const TagConfig& config, std::vector<SearchResult>& results,
               const std::string& label) {
    FindDataMaps table;
    if (!CollectSourceFiles(step, config.configData, table)) return false;
    UCBlockFile tagFile(kTagDataHeader);
    if (!OpenTagFile(step, tagFile, TagFileName(config.tempDir, config.projectName))) return false;
    if (!CheckTagFile(step, tagFile, table)) return false;
    if (!UpdateTagFile(step, config.configData.ctagsOption, tagFile, table)) return false;
    if (!SearchTags(step, tagFile, results, label)) return false;
    // Paths are converted only after the search, in place, in the finished results.
    for (SearchResult& result : results) config.ToConfiguredPath(result.file);
    return true;
}
