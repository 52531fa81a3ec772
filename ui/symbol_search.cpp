#include "ui/symbol_search.h"

#include "config/tag_config.h"
#include "query/tag_lookup.h"
#include "ui/listing.h"
#include "ui/symbol_dialog.h"

ResultCode RunSymbolSearch(UCProgressDialog* progress, UCSelectDialog* select, UCSymbolDialog* symbol,
                           const std::string& settingsPath, const std::string& fileName,
                           const std::string& initialText, CursorPos& out) {
    if (progress == nullptr || select == nullptr || symbol == nullptr) return ResultCode::Unusable;
    const TagConfig config(settingsPath, fileName);
    config.StartCleanUpDataFiles();
    SymbolSet symbols;
    const SearchEnd loaded = LoadSymbols(ProgressOf(*progress), config, fileName, symbols);
    ReportSearchEnd(loaded);
    // This flow offers no rows to the select dialog: the editor's thread passes it at once.
    progress->Finish();
    select->Finish();
    if (loaded != SearchEnd::Done) return ResultCode::Failed;
    SymbolRow chosen{};
    if (symbol->OfferSymbols(symbols, initialText, chosen) != ResultCode::Done) return ResultCode::Failed;
    out.file = *chosen.file;
    out.line = static_cast<uint32_t>(chosen.line);
    out.column = 1;
    return ResultCode::Done;
}
