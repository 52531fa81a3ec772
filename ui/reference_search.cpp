#include "ui/reference_search.h"

#include "query/reference_search.h"
#include "ui/listing.h"

namespace {

SelectData RowOfUse(const ReferenceUse& use) {
    return SelectData{*use.file, static_cast<int32_t>(use.line), use.kind, use.text, use.function};
}

CursorPos PlaceOfUse(const ReferenceUse& use) {
    return CursorPos{*use.file, use.line, use.column};
}

}  // namespace

ResultCode RunReferenceSearch(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                           const std::string& label, CursorPos& out) {
    // The files the uses name stay in it while the dialog shows them.
    References found;
    const auto search = [&](const ProgressStep& step, const TagConfig& config) {
        return FindReferences(step, config, label, found);
    };
    return RunListing(dialogs, {settingsPath, fileName, label}, search, found.uses,
                      RowsOf(RowOfUse, FixedLayout(kReferenceLayout), PlaceOfUse), out);
}
