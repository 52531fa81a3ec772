#include "index/name_index.h"

#include <cassert>

void NameIndex::GiveBack() {
    if (reading_ != nullptr && readable_) segments_.Give(*reading_);
    readable_ = false;
    inStep_ = false;
}

void NameIndex::Open(UCBlockFile& tagFile, IndexRebuild rebuild) {
    tagFile_ = &tagFile;
    mayRebuild_ = rebuild == IndexRebuild::WhileHeld;
    stage_ = Stage::Opened;
    inStep_ = false;
    gathered_.reset();
    readable_ = segments_.Read(reading_);
    distrusted_ = readable_ && segments_.Header().state != IndexState::InStep;
}

StoredBlockWatcher* NameIndex::Begin(bool storesComing, const KeptFiles& files) {
    assert(stage_ == Stage::Opened || stage_ == Stage::Settled);
    stage_ = Stage::Storing;
    inStep_ = false;
    kept_ = CaptureKeptBlocks(*tagFile_);
    kept_.filesKnown = files.known;
    kept_.filesFingerprint = files.fingerprint;
    if (storesComing && readable_ && segments_.Header().state == IndexState::InStep) {
        segments_.WriteState(IndexState::StoresPending);
    }
    gathered_.reset();
    if (storesComing && mayRebuild_ && kept_.blocks.empty()) gathered_ = segments_.StartStream();
    return gathered_.get();
}

bool NameIndex::Commit(bool mayRebuild) {
    assert(stage_ == Stage::Storing);
    stage_ = Stage::Settled;
    // The gathered index serves this commit only; its thread ends with it.
    const std::unique_ptr<SegmentStream> gathered = std::move(gathered_);
    mayRebuild = mayRebuild && mayRebuild_;
    const std::vector<TableBlock> table = StoredBlocks(*tagFile_);
    if (!readable_ || distrusted_) return mayRebuild && RebuildHeld(table, gathered.get());
    segments_.MarkLive(table, &kept_);
    const std::vector<int32_t> fresh = segments_.UncoveredBlocks(table);
    if (!segments_.FilesMatch(*tagFile_, kept_, fresh)) return mayRebuild && RebuildHeld(table, gathered.get());
    if (fresh.empty()) {
        inStep_ = segments_.Header().state == IndexState::InStep || segments_.WriteState(IndexState::InStep);
        return inStep_;
    }
    // A rebuild that is only due, not needed, waits for a call that may make it.
    if (mayRebuild && segments_.NeedsRebuild(*tagFile_, fresh)) return RebuildHeld(table, gathered.get());
    if (segments_.AppendDelta(*tagFile_, fresh) && Matches(table)) return true;
    // Whatever stands on disk now, no later call may believe it as it is.
    Distrust();
    return false;
}

bool NameIndex::Attach() {
    assert(stage_ == Stage::Opened);
    stage_ = Stage::Settled;
    return Matches(StoredBlocks(*tagFile_));
}

bool NameIndex::Read(const Reader& reader) {
    if (!InStep()) return false;
    if (reader(segments_)) return true;
    Distrust();
    if (!mayRebuild_ || !RebuildHeld(StoredBlocks(*tagFile_))) return false;
    if (reader(segments_)) return true;
    Distrust();
    return false;
}

bool NameIndex::FindStoredFile(uint64_t fingerprint, IndexedFile& file) const {
    assert(stage_ == Stage::Opened);
    return readable_ && !distrusted_ && segments_.Header().state == IndexState::InStep &&
           segments_.FindStoredFile(fingerprint, file);
}

// In step: believed, whole, and naming every stored block as it stands.
bool NameIndex::Matches(const std::vector<TableBlock>& table) {
    inStep_ = readable_ && !distrusted_ && segments_.Header().state == IndexState::InStep &&
              segments_.MarkLive(table, nullptr) == table.size();
    return inStep_;
}

bool NameIndex::RebuildHeld(const std::vector<TableBlock>& table, SegmentStream* stream) {
    readable_ = segments_.Rebuild(*tagFile_, table, stream);
    distrusted_ = !readable_;
    return Matches(table);
}

// The header says so on disk too: a call that ends before the index is made anew
// leaves it to the next one.
void NameIndex::Distrust() {
    inStep_ = false;
    distrusted_ = true;
    if (readable_) segments_.WriteState(IndexState::StoresPending);
}
