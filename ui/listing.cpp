/*
 * Turns the end of a search and the outcome of a choice into dialog releases and result codes for
 * the listing flows.
 */
#include "ui/listing.h"

#include <windows.h>

void ReportSearchEnd(SearchEnd end) {
    if (end == SearchEnd::CtagsNotStarted) ::MessageBoxA(nullptr, "ctags.exe error", nullptr, MB_ICONERROR);
}

// The message comes before the progress display goes, where the search met the failure.
bool EndSearch(UCProgressDialog& progress, UCSelectDialog& select, SearchEnd end) {
    ReportSearchEnd(end);
    progress.Finish();
    const bool done = end == SearchEnd::Done;
    // After a Done search the select dialog is kept, because OfferRows still needs it.
    if (!done) select.Finish();
    return done;
}

ResultCode OfferRows(UCSelectDialog& select, const SelectRows& rows, const std::string& title, size_t& chosen) {
    switch (select.OfferChoice(rows, title.c_str(), chosen)) {
        case ChoiceResult::Chosen:
            return ResultCode::Done;
        case ChoiceResult::NoRows:
            return ResultCode::NothingThere;
        // No choice shares Failed with a search that did not run to its end.
        case ChoiceResult::NoChoice:
            break;
    }
    return ResultCode::Failed;
}
