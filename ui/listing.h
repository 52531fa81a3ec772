// The run that the flows which list rows share (the label search, the outline of a
// file, the reference search, the callers): the call's configuration is built, the search runs with
// the progress dialog as its reporter, the progress dialog goes (or never comes) before
// any choice, the rows found are offered in the select dialog, and the chosen one
// becomes the call's result.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/tag_config.h"
#include "history/cursor_pos.h"
#include "query/kept_projects.h"
#include "scan/progress.h"
#include "ui/call_dialogs.h"
#include "win/phase_clock.h"

// What a listing call is given: the settings path, the document whose project it
// searches, and the title of the select dialog (the label, or the file outlined).
struct ListingCall {
    const std::string& settingsPath;
    const std::string& fileName;
    const std::string& title;
    ConfigScope scope = ConfigScope::Project;
};

// Tells the user why a search stopped, where the user is told: "ctags.exe error" when
// ctags could not be started, and with the program, its folder and what to do when it
// was refused; every other end is silent. The message box is owned by the progress
// window, which comes at once for it, and brought to the front.
void ReportSearchEnd(UCProgressDialog& progress, const TagConfig& config, SearchEnd end);

// Reports the search's end and ends the progress display. True when the search was Done.
bool EndSearch(UCProgressDialog& progress, const TagConfig& config, SearchEnd end);

// A flow's list in the dialog: `rowOf` lays out an item as a row, `layoutOf(config)`
// says in which columns, and `place(item)` is the position the chosen item leads to.
template <typename Item, typename LayoutOf, typename Place>
struct ListingRows {
    SelectData (*rowOf)(const Item&);
    LayoutOf layoutOf;
    Place place;
};

template <typename Item, typename LayoutOf, typename Place>
ListingRows<Item, LayoutOf, Place> RowsOf(SelectData (*rowOf)(const Item&), LayoutOf layoutOf, Place place) {
    return {rowOf, layoutOf, place};
}

// The same columns whatever the configuration says.
inline auto FixedLayout(const SelectLayout& layout) {
    return [&layout](const TagConfig&) -> const SelectLayout& { return layout; };
}

// `search(step, config)` finds the flow's items into `items` and says how it ended;
// `rows` shows them. Done: an item chosen, or the only one (out set); NothingThere:
// none found; Failed: failure, cancel or no choice; Unusable: no dialogs.
template <typename Search, typename Item, typename LayoutOf, typename Place>
ResultCode RunListing(CallDialogs* dialogs, const ListingCall& call, Search search, const std::vector<Item>& items,
                      const ListingRows<Item, LayoutOf, Place>& rows, CursorPos& out) {
    if (dialogs == nullptr) return ResultCode::Unusable;
    const win::PhaseRecord record;
    const double start = win::PhaseClock::Now();
    const TagConfig config(call.settingsPath, call.fileName, ConfigWrites::Write, KeptConfigurations(), call.scope);
    config.StartCleanUpDataFiles();
    win::PhaseClock::Add("configuration", win::PhaseClock::Now() - start);
    if (!EndSearch(dialogs->progress, config, search(ProgressOf(dialogs->progress), config))) return ResultCode::Failed;
    size_t chosen = 0;
    const ResultCode code = dialogs->select.OfferChoice(SelectRowsOf<Item>(items, rows.rowOf, rows.layoutOf(config)),
                                                        call.title.c_str(), chosen);
    if (code == ResultCode::Done) out = rows.place(items[chosen]);
    return code;
}
