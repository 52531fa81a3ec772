// How the symbol set spreads its work over threads: the pages of a segment are prepared
// on one thread each, and a search scans its chunks of pages on as many threads as there
// are processors, unless so few names are left to search that starting threads would
// take longer than the search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "index/index_file.h"
#include "index/index_format.h"
#include "query/name_scan.h"
#include "query/symbol_pages.h"

// Prepares every page of a segment (PreparePage); false when one is damaged.
bool PreparePages(const IndexFile& file, const std::vector<BlockEntry>& entries, uint64_t blocksOffset, bool anyDead,
                  SymbolSegment& segment);

// The scan of every chunk for `text`: each chunk's counts and the candidates of the
// ranks that can be shown, up to the rank returned, which `limit` rows fill.
// `blockCount` is how many blocks the bits of `bits` cover.
size_t ScanChunks(const std::vector<Chunk>& chunks, const std::string& text, size_t limit, NameBits bits,
                  size_t blockCount, std::vector<ChunkResult>& results);
