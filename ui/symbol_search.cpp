/*
 * Loads the project's tags, lends them to the symbol dialog and turns the row taken into a cursor
 * position; the set is a local that must outlive the dialog's use of it.
 */
#include "ui/symbol_search.h"

#include "config/tag_config.h"
#include "query/kept_projects.h"
#include "query/tag_lookup.h"
#include "ui/call_dialogs.h"
#include "ui/listing.h"

ResultCode RunSymbolSearch(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                           const std::string& initialText, CursorPos& out) {
    if (dialogs == nullptr) return ResultCode::Unusable;
    const win::PhaseRecord record;
    const double start = win::PhaseClock::Now();
    const TagConfig config(settingsPath, fileName, ConfigWrites::Write, KeptConfigurations());
    config.StartCleanUpDataFiles();
    win::PhaseClock::Add("configuration", win::PhaseClock::Now() - start);
    SymbolSet symbols;
    // A load that fails returns here, before any tag is offered or kept, with `out` untouched.
    if (!EndSearch(dialogs->progress, config, LoadSymbols(ProgressOf(dialogs->progress), config, fileName, symbols))) {
        return ResultCode::Failed;
    }
    SymbolRow chosen{};
    const ResultCode offered = dialogs->symbol.OfferSymbols(symbols, initialText, chosen);
    // The chosen row names its file in the set: taken before the set is kept.
    if (offered == ResultCode::Done) out.file = *chosen.file;
    // Reached after a cancel too, so the loaded tags are kept either way; from here on only
    // `chosen.line` is read.
    KeepSymbols(config, symbols);
    if (offered != ResultCode::Done) return ResultCode::Failed;
    out.line = static_cast<uint32_t>(chosen.line);
    out.column = 1;
    return ResultCode::Done;
}
