#include "query/file_tags.h"

#include <windows.h>

#include <algorithm>

#include "extract/ctags.h"
#include "extract/ctags_pool.h"
#include "extract/tags_origin.h"
#include "paths/path.h"
#include "query/kept_projects.h"
#include "store/tag_update.h"
#include "win/file.h"
#include "win/handle.h"

namespace {

// How often the outline, while ctags runs, asks whether the user cancelled: with the
// run's own watch, a Cancel ends it within a tenth of a second.
const DWORD kCancelPollMs = 50;

// The block stored for the record's path, or -1: through the name index where it names
// every stored block, otherwise by a walk over their records.
int32_t FindBlock(UCBlockFile& tagFile, NameIndex& index, const FindData& record, FindData& stored) {
    const std::string path = RecordPath(record);
    int32_t named = -1;
    const auto findInIndex = [&](IndexSegments& segments) {
        IndexedFile file;
        named = segments.FindFile(path, file);
        if (named == -1) return true;
        return named >= 0 && ReadFileRecord(tagFile, named, stored) && RecordPath(stored) == path;
    };
    if (index.Attach() && index.Read(findInIndex)) return named;
    for (int32_t block = tagFile.NextBlock(0); block >= 0; block = tagFile.NextBlock(block + 1)) {
        if (ReadFileRecord(tagFile, block, stored) && RecordPath(stored) == path) return block;
    }
    return -1;
}

// The one file of an outline as a pool sees it: the list of one file, and the sink its
// tags go to.
class OutlinedFile : public CtagsFileList, public RunSinks, public TagSink {
public:
    OutlinedFile(const std::string& path, TagList& tags) : path_(path), tags_(tags), list_(tags) {}
    size_t Count() const override { return 1; }
    std::string Path(size_t) const override { return path_; }
    uint64_t Size(size_t) const override { return 0; }
    TagSink& OfRun(size_t) override { return *this; }
    void Take(size_t, const TagView& tag) override { list_.Tag(tag); }
    void NotRead(size_t) override {
        tags_.clear();
        notRead_ = true;
    }
    void Finish(size_t, size_t) override {}
    bool WasNotRead() const { return notRead_; }

private:
    const std::string path_;
    TagList& tags_;
    TagListOutput list_;
    bool notRead_ = false;
};

// The run goes to a thread of its own, so that this one can ask the user meanwhile
// and end the run at once on Cancel; where no thread can be had, it runs here.
CtagsOutcome RunCtagsOn(const ProgressStep& step, const TagConfig& config, const std::string& path, TagList& tags,
                        const SearchLimits& limits) {
    if (step(UpdatePhase::Analysis, 0, path)) return CtagsOutcome::Cancelled;
    const CtagsSettings settings = ProjectCtags(config, limits);
    OutlinedFile file(path, tags);
    CtagsPool pool(settings, file, {CtagsRun{0, 1}}, file);
    if (!pool.IsRunning()) return CaptureCtags(settings, path, tags);
    pool.Release();
    CtagsOutcome outcome;
    while ((outcome = pool.WaitFor(0, kCancelPollMs)) == CtagsOutcome::Pending) {
        if (!step(UpdatePhase::Analysis, 0, path)) continue;
        pool.Cancel();
        pool.Stop(1);
        tags.clear();
        return CtagsOutcome::Cancelled;
    }
    // The run's sink knows whether ctags read its one file.
    if (outcome == CtagsOutcome::Tags && file.WasNotRead()) outcome = CtagsOutcome::NotRead;
    if (outcome != CtagsOutcome::Tags) tags.clear();
    return outcome;
}

// An outline of a file that ctags did not read fails.
SearchEnd OutlineEndOf(CtagsOutcome outcome) {
    return outcome == CtagsOutcome::NotRead ? SearchEnd::Failed : SearchEndOf(outcome);
}

// The tags of `block`, stored as `stored`, when it is the current block of the file
// of `record` and sound.
bool CurrentBlockTags(UCBlockFile& tagFile, int32_t block, const FindData& record, const FindData& stored,
                      TagList& tags) {
    return IsCurrentBlock(record, stored) && BlockLayoutHolds(tagFile, block) && ReadBlockTags(tagFile, block, tags);
}

// The tags of a file whose current block the name index names, read without loading
// the database's table of blocks, which on a large tree costs more than the rest of an
// outline. False, with `tags` empty, when the index names no such block or the block is
// not as it says.
bool IndexedTags(const ProgressStep& step, const TagConfig& config, const FindData& record, TagList& tags,
                 const SearchLimits& limits) {
    UCBlockFile tagFile(kTagDataHeader);
    if (!OpenTagDatabase(step, tagFile, config.PathOf(kTagDatabaseFile), limits.busyWaitMs, true)) {
        return false;
    }
    NameIndex index(config.PathOf(kNameIndexFile), KeptIndexOf(config));
    index.Open(tagFile, IndexRebuild::ByTheNextUpdate);
    return IndexedFileTags(tagFile, index, record, tags);
}

// The file's block: kept when it is current (and the stored tags hold, as made by the
// ctags and options of now), otherwise replaced by a new one, which the name index then
// follows. A file that ctags did not read is stored as the update stores it, to be run
// again, and the outline fails.
SearchEnd StoredTags(const ProgressStep& step, const TagConfig& config, const FindData& record, bool storedTagsHold,
                     TagList& tags, const SearchLimits& limits) {
    if (storedTagsHold && IndexedTags(step, config, record, tags, limits)) return SearchEnd::Done;
    UCBlockFile tagFile(kTagDataHeader);
    if (!OpenTagDatabase(step, tagFile, config.PathOf(kTagDatabaseFile), limits.busyWaitMs)) {
        return SearchEnd::Failed;
    }
    // A rebuild of a large index is the update's to make, not an outline's.
    NameIndex index(config.PathOf(kNameIndexFile), KeptIndexOf(config));
    index.Open(tagFile, IndexRebuild::ByTheNextUpdate);
    FindData stored;
    const int32_t block = FindBlock(tagFile, index, record, stored);
    if (storedTagsHold && block >= 0 && CurrentBlockTags(tagFile, block, record, stored, tags)) return SearchEnd::Done;
    tags.clear();
    const CtagsOutcome outcome = RunCtagsOn(step, config, RecordPath(record), tags, limits);
    const SearchEnd ran = SearchEndOf(outcome);
    if (ran != SearchEnd::Done) return ran;
    // The stale block goes only now: a cancelled outline leaves the database as it was.
    if (block >= 0) tagFile.DeleteBlock(block);
    index.Begin(true);
    const bool done =
        StoreFileTags(tagFile, outcome == CtagsOutcome::NotRead ? NotReadRecord(record) : record, tags);
    index.Commit();
    return done ? OutlineEndOf(outcome) : SearchEnd::Failed;
}

}  // namespace

bool IndexedFileTags(UCBlockFile& tagFile, const NameIndex& index, const FindData& record, TagList& tags) {
    IndexedFile file;
    if (!index.FindStoredFile(RecordFingerprint(record), file)) return false;
    const int32_t block = tagFile.AdoptBlock(file.blockOffset);
    FindData stored;
    if (block >= 0 && tagFile.UsedLength(block) == file.used && ReadFileRecord(tagFile, block, stored) &&
        CurrentBlockTags(tagFile, block, record, stored, tags)) {
        return true;
    }
    tags.clear();
    return false;
}

bool RecordOfIndexedFile(const TagConfig& config, const std::string& file, FindData& record) {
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

SearchEnd FileTags(const ProgressStep& step, const TagConfig& config, const std::string& file, TagList& tags,
                   const SearchLimits& limits) {
    const TagsOriginCheck origin(config);
    if (origin.Refused()) return SearchEnd::CtagsRefused;
    FindData record;
    SearchEnd done = SearchEnd::Failed;
    if (RecordOfIndexedFile(config, file, record)) {
        done = StoredTags(step, config, record, origin.StoredTagsHold(), tags, limits);
    } else if (IsExistingFile(file)) {
        done = OutlineEndOf(RunCtagsOn(step, config, file, tags, limits));
    }
    std::stable_sort(tags.begin(), tags.end(), [](const TagData& a, const TagData& b) { return a.line < b.line; });
    return done;
}
