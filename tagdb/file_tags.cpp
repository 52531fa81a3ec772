#include "tagdb/file_tags.h"

#include <windows.h>

#include <algorithm>

#include "extract/ctags.h"
#include "paths/path.h"
#include "tagdb/tag_update.h"
#include "win/file.h"
#include "win/handle.h"

namespace {

// The record the update makes for `file`, when the update indexes it at all.
bool RecordOfFile(const TagConfig& config, const std::string& file, FindData& record) {
    std::string directory;
    if (!NormalizePath(directory, DirectoryOf(file))) return false;
    WIN32_FIND_DATAA entry;
    win::FindHandle found(win::FindFirstEntry(file, entry));
    if (!found.IsValid() || config.configData.directories.count(directory) == 0) return false;
    SourceFileTable table;
    CollectDirectoryFiles(config.configData, directory, table);
    const size_t listed = table.Find(directory + entry.cFileName);
    if (listed == SourceFileTable::npos) return false;
    record = table.Record(listed);
    return true;
}

// The block stored for the record's path, or -1: through the name index where it names
// every stored block, otherwise by a walk over their records.
int32_t FindBlock(UCBlockFile& tagFile, NameIndex& index, const FindData& record, FindData& stored) {
    const std::string path = RecordPath(record);
    if (index.Attach(tagFile)) {
        IndexedFile file;
        const int32_t block = index.FindFile(path, file);
        if (block < 0) return -1;
        if (ReadFileRecord(tagFile, block, stored) && RecordPath(stored) == path) return block;
        index.Distrust();
    }
    for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1)) {
        if (ReadFileRecord(tagFile, block, stored) && RecordPath(stored) == path) return block;
    }
    return -1;
}

bool RunCtagsOn(const ProgressStep& step, const TagConfig& config, const std::string& path, TagList& tags,
                const SearchLimits& limits) {
    step(UpdatePhase::Analysis, 0, path);
    CtagsRunSettings settings;
    settings.options = config.configData.ctagsOption;
    settings.workingDirectory = config.tempDir;
    settings.limits = limits.ctags;
    return RunCtags(settings, path, tags);
}

// The tags of a file whose current block the name index names, read without loading
// the database's table of blocks, which on a large tree costs more than the rest of an
// outline. False, with `tags` empty, when the index names no such block or the block is
// not as it says.
bool IndexedTags(const ProgressStep& step, const TagConfig& config, const FindData& record, TagList& tags,
                 const SearchLimits& limits) {
    UCBlockFile tagFile(kTagDataHeader);
    if (!OpenTagDatabase(step, tagFile, TagFileName(config.tempDir, config.projectName), limits.busyWaitMs, true)) {
        return false;
    }
    NameIndex index(ProjectNameIndexFile(config));
    index.Open();
    IndexedFile file;
    const uint64_t fingerprint =
        FileFingerprint(RecordPath(record), record.sizeLow, record.sizeHigh, record.writeTimeLow, record.writeTimeHigh);
    if (!index.FindStoredFile(fingerprint, file)) return false;
    const int32_t block = tagFile.AdoptBlock(file.blockOffset);
    FindData stored;
    if (block >= 0 && tagFile.UsedLength(block) == file.used && ReadFileRecord(tagFile, block, stored) &&
        IsCurrentBlock(record, stored) && BlockLayoutHolds(tagFile, block) && ReadBlockTags(tagFile, block, tags)) {
        return true;
    }
    tags.clear();
    return false;
}

// The file's block: kept when it is current, otherwise replaced by a new one, which
// the name index then follows.
bool StoredTags(const ProgressStep& step, const TagConfig& config, const FindData& record, TagList& tags,
                const SearchLimits& limits) {
    if (IndexedTags(step, config, record, tags, limits)) return true;
    UCBlockFile tagFile(kTagDataHeader);
    if (!OpenTagDatabase(step, tagFile, TagFileName(config.tempDir, config.projectName), limits.busyWaitMs)) return false;
    NameIndex index(ProjectNameIndexFile(config));
    index.Open();
    FindData stored;
    const int32_t block = FindBlock(tagFile, index, record, stored);
    if (block >= 0 && IsCurrentBlock(record, stored) && BlockLayoutHolds(tagFile, block) &&
        ReadBlockTags(tagFile, block, tags)) {
        return true;
    }
    if (block >= 0) tagFile.DeleteBlock(block);
    tags.clear();
    const KeptBlocks kept = CaptureKeptBlocks(tagFile);
    index.MarkStoresComing();
    const bool done = RunCtagsOn(step, config, RecordPath(record), tags, limits) && StoreFileTags(tagFile, record, tags);
    // A rebuild of a large index is the update's to make, not an outline's.
    index.Follow(tagFile, kept, false);
    return done;
}

}  // namespace

bool FileTags(const ProgressStep& step, const TagConfig& config, const std::string& file, TagList& tags,
              const SearchLimits& limits) {
    FindData record;
    bool done = false;
    if (RecordOfFile(config, file, record)) {
        done = StoredTags(step, config, record, tags, limits);
    } else {
        done = IsExistingFile(file) && RunCtagsOn(step, config, file, tags, limits);
    }
    std::stable_sort(tags.begin(), tags.end(), [](const TagData& a, const TagData& b) { return a.line < b.line; });
    return done;
}
