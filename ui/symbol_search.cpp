#include "ui/symbol_search.h"

#include "config/tag_config.h"
#include "query/tag_lookup.h"
#include "ui/call_dialogs.h"
#include "ui/listing.h"

ResultCode RunSymbolSearch(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                           const std::string& initialText, CursorPos& out) {
    if (dialogs == nullptr) return ResultCode::Unusable;
    const TagConfig config(settingsPath, fileName);
    config.StartCleanUpDataFiles();
    SymbolSet symbols;
    if (!EndSearch(dialogs->progress, config, LoadSymbols(ProgressOf(dialogs->progress), config, fileName, symbols))) {
        return ResultCode::Failed;
    }
    SymbolRow chosen{};
    if (dialogs->symbol.OfferSymbols(symbols, initialText, chosen) != ResultCode::Done) return ResultCode::Failed;
    out.file = *chosen.file;
    out.line = static_cast<uint32_t>(chosen.line);
    out.column = 1;
    return ResultCode::Done;
}
