// The dialog of a symbol search: an edit box and, below it, the project's tags whose
// names match what is typed, searched anew at every change. Enter or a double click
// takes a row; Escape or Cancel leaves without one. As with the select dialog, the
// worker offers the tags and the editor's thread shows the dialog; the search runs on
// the editor's thread, over tags the worker holds until the dialog is over.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "history/cursor_pos.h"
#include "query/symbol_set.h"
#include "ui/dialog.h"
#include "ui/owner_data_list.h"

// The rows of one search, as the list shows them: name, kind, file, line.
class SymbolRows final : public ListRows {
public:
    const SymbolMatches& Matches() const { return matches_; }
    void Set(SymbolMatches matches) { matches_ = std::move(matches); }
    size_t Count() const override { return matches_.rows.size(); }
    std::string_view Cell(size_t row, int column, std::string& scratch) const override;

private:
    SymbolMatches matches_;
};

class UCSymbolDialog : public UCDialog {
public:
    UCSymbolDialog(HINSTANCE instance, HWND owner, UCDialog* servedBefore = nullptr);

    WORD GetTemplateId() const override;
    INT_PTR OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnCommand(WORD notification, WORD controlId, HWND control) override;
    INT_PTR OnNotify(WPARAM controlId, NMHDR* header) override;

    // Worker: shows the tags, the box holding `initialText`; Done with the row taken,
    // Failed when the user left without one.
    ResultCode OfferSymbols(const SymbolSet& symbolSet, const std::string& initialText, SymbolRow& chosen);

private:
    void Search();
    void ShowStatus();
    void SelectFirstRow();
    void Choose(int row);

    std::atomic<const SymbolSet*> symbols{nullptr};
    std::atomic<const std::string*> initial{nullptr};
    // The editor's thread's while the dialog is open; the worker reads `chosen_` once the
    // editor's thread is done with the dialog.
    SymbolRows rows_;
    MatchTrail trail_;
    std::string searched_;
    bool searchedOnce_ = false;
    bool hasChosen_ = false;
    SymbolRow chosen_{};
    OwnerDataList list_;
};
