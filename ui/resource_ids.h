// Numbers of the dialog templates and their controls, shared by the resource script
// and the dialog classes. Plain macros: the resource compiler reads this file too.
#pragma once

#define IDD_SELECT 200
#define IDD_PROGRESS 201
#define IDD_SYMBOL 202

#define IDC_SELECT_LIST 101
#define IDC_SELECT_COPY 102

#define IDC_PROGRESS_TEXT 103
#define IDC_PROGRESS_BAR 104
#define IDC_PROGRESS_PERCENT 105

#define IDC_SYMBOL_TEXT 106
#define IDC_SYMBOL_LIST 107
#define IDC_SYMBOL_STATUS 108
