#include "tagdb/tag_update.h"

#include <windows.h>

#include "extract/ctags.h"
#include "extract/ctags_pool.h"
#include "tagdb/directory_lister.h"

namespace {

// How many rounds of children the release may run ahead of the store: a file that
// takes long then holds up no other worker, and a cancel still waits only briefly.
const size_t kReleaseAhead = 2;

// Threads besides the caller's that list directories: under Wine two already keep the
// listing busy, and more gain nothing.
const size_t kListingThreads = 2;

FindData MakeFindData(const std::string& full, int32_t dirHash, const ListedFile& file) {
    FindData record = {};
    record.dirHash = dirHash;
    record.pathHash = HashBucket(HashPath(full));
    SetRecordPath(record, full);
    record.needsUpdate = 1;
    record.sizeLow = file.sizeLow;
    record.sizeHigh = file.sizeHigh;
    record.writeTimeLow = file.writeTime.dwLowDateTime;
    record.writeTimeHigh = file.writeTime.dwHighDateTime;
    return record;
}

void EnterMatches(const std::string& directory, const std::vector<ListedFile>& files, FindDataMaps& table) {
    const int32_t dirHash = HashBucket(HashPath(directory));
    for (const ListedFile& file : files) {
        if (file.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string full = directory + file.name;
        if (full.size() >= kRecordPathSize) continue;
        const FindData record = MakeFindData(full, dirHash, file);
        // Two patterns may match one file: the first record for a path wins.
        if (table.maps[record.dirHash][record.pathHash].emplace(full, record).second) ++table.count;
    }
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

// The files to index, in the order of the table's walk: the order their blocks are
// stored in, however many children run.
using FileList = std::vector<const FindDataMap::value_type*>;

FileList FilesToAnalyse(const FindDataMaps& table) {
    FileList files;
    for (auto& row : table.maps) {
        for (const FindDataMap& map : row) {
            for (auto& entry : map) {
                if (entry.second.needsUpdate == 1) files.push_back(&entry);
            }
        }
    }
    return files;
}

int Percent(size_t done, size_t total) { return static_cast<int>(done * 100ull / total); }

bool AnalyseOneByOne(const ProgressStep& step, const std::string& ctagsOption, UCBlockFile& tagFile,
                     const FileList& files) {
    TagList tags;
    for (size_t i = 0; i < files.size(); ++i) {
        tags.clear();
        if (step(UpdatePhase::Analysis, Percent(i, files.size()), files[i]->first)) return false;
        if (!RunCtags(ctagsOption, files[i]->first, tags)) return false;
        StoreFileTags(tagFile, files[i]->second, tags);
    }
    return true;
}

// Stores the tags of file `index` once they are there. When ctags could not be run for
// it, stops the pool, tells the user once and returns false: the files after it are
// dropped, as if they had never run.
bool StoreResult(CtagsPool& pool, size_t index, UCBlockFile& tagFile, const FileList& files) {
    const CtagsPool::Outcome outcome = pool.Wait(index);
    if (outcome == CtagsPool::Outcome::Tags) {
        StoreFileTags(tagFile, files[index]->second, pool.Tags(index));
        TagList().swap(pool.Tags(index));
        return true;
    }
    pool.Stop(index);
    if (outcome == CtagsPool::Outcome::NotStarted) ReportCtagsFailure();
    return false;
}

// Each file goes to the pool after its Step, as it would go to ctags one at a time, so
// a cancel stops the release there; the files already let go are run and stored. The
// release stays at most `ahead` files before the store.
bool AnalyseInParallel(const ProgressStep& step, UCBlockFile& tagFile, const FileList& files, CtagsPool& pool,
                       size_t ahead) {
    size_t stored = 0;
    size_t released = 0;
    for (; released < files.size(); ++released) {
        while (stored < released && (pool.IsDone(stored) || released - stored >= ahead)) {
            if (!StoreResult(pool, stored++, tagFile, files)) return false;
        }
        if (step(UpdatePhase::Analysis, Percent(released, files.size()), files[released]->first)) break;
        pool.Release();
    }
    pool.Stop(released);
    while (stored < released) {
        if (!StoreResult(pool, stored++, tagFile, files)) return false;
    }
    return released == files.size();
}

std::vector<std::string> PathsOf(const FileList& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto* file : files) paths.push_back(file->first);
    return paths;
}

bool AnalyseFiles(const ProgressStep& step, const std::string& ctagsOption, UCBlockFile& tagFile,
                  const FileList& files, uint32_t jobs) {
    if (jobs > 1 && files.size() > 1) {
        CtagsPool pool(ctagsOption, PathsOf(files), jobs);
        if (pool.IsRunning()) return AnalyseInParallel(step, tagFile, files, pool, size_t(jobs) * kReleaseAhead);
    }
    return AnalyseOneByOne(step, ctagsOption, tagFile, files);
}

}  // namespace

int32_t HashBucket(int32_t hash) { return ((hash % kHashBuckets) + kHashBuckets) % kHashBuckets; }

bool CollectSourceFiles(const ProgressStep& step, const ConfigData& config, FindDataMaps& table) {
    const std::vector<std::string> directories(config.directories.begin(), config.directories.end());
    DirectoryLister lister(directories, config.filePatterns, kListingThreads);
    for (size_t index = 0; index < directories.size(); ++index) {
        if (step(UpdatePhase::FileSearch, Percent(index, directories.size()), directories[index])) return false;
        std::vector<ListedFile>& files = lister.Take(index);
        EnterMatches(directories[index], files, table);
        std::vector<ListedFile>().swap(files);
    }
    step(UpdatePhase::FileSearch, 100, "");
    return true;
}

bool CheckTagFile(const ProgressStep& step, UCBlockFile& tagFile, FindDataMaps& table) {
    const size_t total = tagFile.BlockCount() - tagFile.FreeCount();
    size_t done = 0;
    for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1), ++done) {
        FindData stored;
        if (!ReadFileRecord(tagFile, block, stored)) break;
        if (step(UpdatePhase::Check, Percent(done, total), stored.path)) return false;
        if (!KeepBlock(stored, table)) tagFile.DeleteBlock(block);
    }
    step(UpdatePhase::Check, 100, "");
    return true;
}

bool UpdateTagFile(const ProgressStep& step, const std::string& ctagsOption, UCBlockFile& tagFile,
                   FindDataMaps& table, uint32_t jobs) {
    if (table.count != 0) {
        // Merges the space the check freed, so that the new blocks reuse it.
        tagFile.ResetTable();
        tagFile.LoadTable();
        if (!AnalyseFiles(step, ctagsOption, tagFile, FilesToAnalyse(table), jobs)) return false;
    }
    step(UpdatePhase::Analysis, 100, "");
    return true;
}
