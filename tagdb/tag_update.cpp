#include "tagdb/tag_update.h"

#include <windows.h>

#include "extract/ctags.h"
#include "win/handle.h"

namespace {

FindData MakeFindData(const std::string& full, int32_t dirHash, const WIN32_FIND_DATAA& entry) {
    FindData record = {};
    record.dirHash = dirHash;
    record.pathHash = HashBucket(HashPath(full));
    SetRecordPath(record, full);
    record.needsUpdate = 1;
    record.sizeLow = entry.nFileSizeLow;
    record.sizeHigh = entry.nFileSizeHigh;
    record.writeTimeLow = entry.ftLastWriteTime.dwLowDateTime;
    record.writeTimeHigh = entry.ftLastWriteTime.dwHighDateTime;
    return record;
}

void CollectMatches(const std::string& directory, const std::string& pattern, int32_t dirHash,
                    FindDataMaps& table) {
    WIN32_FIND_DATAA entry;
    win::FindHandle find(::FindFirstFileA((directory + pattern).c_str(), &entry));
    if (!find.IsValid()) return;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string full = directory + entry.cFileName;
        if (full.size() >= kRecordPathSize) continue;
        const FindData record = MakeFindData(full, dirHash, entry);
        // Two patterns may match one file: the first record for a path wins.
        if (table.maps[record.dirHash][record.pathHash].emplace(full, record).second) ++table.count;
    } while (::FindNextFileA(find.Get(), &entry));
}

bool Unchanged(const FindData& found, const FindData& stored) {
    return found.sizeLow == stored.sizeLow && found.sizeHigh == stored.sizeHigh &&
           found.writeTimeLow == stored.writeTimeLow && found.writeTimeHigh == stored.writeTimeHigh;
}

bool InBucketRange(int32_t hash) { return hash >= 0 && hash < kHashBuckets; }

// True when the stored block is the current one for a file found on disk; that file
// then needs no indexing.
bool KeepBlock(FindData& stored, FindDataMaps& table) {
    if (!InBucketRange(stored.dirHash) || !InBucketRange(stored.pathHash)) return false;
    FindDataMap& map = table.maps[stored.dirHash][stored.pathHash];
    auto found = map.find(stored.path);
    if (found == map.end() || found->second.needsUpdate != 1 || !Unchanged(found->second, stored)) return false;
    found->second.needsUpdate = 0;
    --table.count;
    return true;
}

}  // namespace

int32_t HashBucket(int32_t hash) { return ((hash % kHashBuckets) + kHashBuckets) % kHashBuckets; }

bool CollectSourceFiles(const ProgressStep& step, const ConfigData& config, FindDataMaps& table) {
    const size_t total = config.directories.size();
    size_t index = 0;
    for (const std::string& directory : config.directories) {
        if (step(1, static_cast<int>(index * 100 / total), directory)) return false;
        const int32_t dirHash = HashBucket(HashPath(directory));
        for (const std::string& pattern : config.filePatterns) CollectMatches(directory, pattern, dirHash, table);
        ++index;
    }
    step(1, 100, "");
    return true;
}

bool CheckTagFile(const ProgressStep& step, UCBlockFile& tagFile, FindDataMaps& table) {
    const size_t total = tagFile.BlockCount() - tagFile.FreeCount();
    size_t done = 0;
    for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1), ++done) {
        FindData stored;
        if (!ReadFileRecord(tagFile, block, stored)) break;
        if (step(2, static_cast<int>(done * 100 / total), stored.path)) return false;
        if (!KeepBlock(stored, table)) tagFile.DeleteBlock(block);
    }
    step(2, 100, "");
    return true;
}

bool UpdateTagFile(const ProgressStep& step, const std::string& ctagsOption, UCBlockFile& tagFile,
                   FindDataMaps& table) {
    if (table.count != 0) {
        // Merges the space the check freed, so that the new blocks reuse it.
        tagFile.ResetTable();
        tagFile.LoadTable();
        TagList tags;
        uint32_t done = 0;
        for (auto& row : table.maps) {
            for (FindDataMap& map : row) {
                for (auto& entry : map) {
                    if (entry.second.needsUpdate != 1) continue;
                    tags.clear();
                    if (step(3, static_cast<int>(done * 100ull / table.count), entry.first)) return false;
                    if (!RunCtags(ctagsOption, entry.first, tags)) return false;
                    StoreFileTags(tagFile, entry.second, tags);
                    ++done;
                }
            }
        }
    }
    step(3, 100, "");
    return true;
}
