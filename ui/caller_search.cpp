#include "ui/caller_search.h"

#include "query/caller_search.h"
#include "ui/listing.h"

namespace {

SelectData RowOfCaller(const Caller& caller) {
    return SelectData{*caller.file, static_cast<int32_t>(caller.line), kUseKind, {}, caller.function, caller.text};
}

CursorPos PlaceOfCaller(const Caller& caller) {
    return CursorPos{*caller.file, caller.line, caller.column};
}

}  // namespace

ResultCode RunCallerSearch(CallDialogs* dialogs, const std::string& settingsPath, const std::string& fileName,
                           const std::string& label, CursorPos& out) {
    // The files and names the callers point into stay in it while the dialog shows them.
    Callers found;
    const auto search = [&](const ProgressStep& step, const TagConfig& config) {
        return FindCallers(step, config, label, found);
    };
    return RunListing(dialogs, {settingsPath, fileName, label}, search, found.callers,
                      RowsOf(RowOfCaller, FixedLayout(kCallerLayout), PlaceOfCaller), out);
}
