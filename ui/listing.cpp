#include "ui/listing.h"

#include <windows.h>

void ReportSearchEnd(SearchEnd end) {
    if (end == SearchEnd::CtagsNotStarted) ::MessageBoxA(nullptr, "ctags.exe error", nullptr, MB_ICONERROR);
}

// The message comes before the progress display goes, where the search met the failure.
bool EndSearch(UCProgressDialog& progress, SearchEnd end) {
    ReportSearchEnd(end);
    progress.Finish();
    return end == SearchEnd::Done;
}
