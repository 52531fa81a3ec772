// The select dialog of a label search: when a label has several definitions the
// worker offers them, the editor's thread shows them in a list, and the user picks
// one with OK or a double click, leaves with Cancel, or copies the list as text.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "history/cursor_pos.h"
#include "ui/dialog.h"

// One row of the list. The texts belong to the worker's hit list, which outlives
// the dialog.
struct SelectData {
    const char* file;
    int32_t line;
    char kind;
    const char* extension;
};

// What came of offering the rows.
enum class ChoiceResult : int {
    Chosen = 0,    // a row was chosen, or it was the only one
    NoRows = 1,
    NoChoice = 2,  // the user closed the dialog without choosing
};

class UCSelectDialog : public UCDialog {
public:
    UCSelectDialog(HINSTANCE instance, HWND owner);

    WORD GetTemplateId() const override;
    INT_PTR OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnCommand(WORD notification, WORD controlId, HWND control) override;
    INT_PTR OnNotify(WPARAM controlId, NMHDR* header) override;

    // Editor's thread: waits up to 10 s for the worker's decision and shows the
    // dialog modally if it asks for a choice.
    void RunOnUiThread();
    // Worker: shows the dialog only for two rows or more; `chosen` is set on Chosen.
    ChoiceResult OfferChoice(const SelectData* rowList, unsigned rowCount, const char* labelText,
                             SelectData& chosen);
    // Worker: no choice will be asked for; waits until the editor's thread has passed
    // the dialog.
    void Finish();

private:
    ChoiceResult AskForChoice(const SelectData* rowList, unsigned rowCount, const char* labelText,
                              SelectData& chosen);
    void InsertColumns(HWND list);
    void FillList(HWND list);
    int FirstSelectedRow() const;
    void CopyToClipboard();

    std::atomic<int> requestState{0};  // 0 undecided, 1 choice asked, 2 no dialog or over
    std::atomic<const SelectData*> rows{nullptr};
    std::atomic<unsigned> count{0};
    std::atomic<int> selectedIndex{-1};
    std::atomic<const char*> label{nullptr};
};

class UCProgressDialog;

// The turn from the search to the choice in a flow that lists rows: the progress
// dialog goes, or never comes, before any choice is offered, and after a failed search
// the select dialog is released unshown. Returns `found`.
bool EndSearch(UCProgressDialog& progress, UCSelectDialog& select, bool found);

// The end of a flow that lists rows: they are offered, and the answer is the flow's
// result. Done with `chosen` set for a chosen row or the only one, NothingThere for no
// rows, Failed when the user chose none.
ResultCode OfferRows(UCSelectDialog& select, const std::vector<SelectData>& rows, const std::string& title,
                     SelectData& chosen);
