#include "ui/listing.h"

bool EndSearch(UCProgressDialog& progress, UCSelectDialog& select, bool found) {
    progress.Finish();
    if (!found) select.Finish();
    return found;
}

ResultCode OfferRows(UCSelectDialog& select, const SelectRows& rows, const std::string& title, size_t& chosen) {
    switch (select.OfferChoice(rows, title.c_str(), chosen)) {
        case ChoiceResult::Chosen:
            return ResultCode::Done;
        case ChoiceResult::NoRows:
            return ResultCode::NothingThere;
        case ChoiceResult::NoChoice:
            break;
    }
    return ResultCode::Failed;
}
