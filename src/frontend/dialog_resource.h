// The ids of dialog template IDD_MAIN and its controls. Plain macros, so
// that the resource compiler reads this header as well as C++ does.
#pragma once

#define IDD_MAIN 100
#define IDC_STATIC -1  // NOLINT(bugprone-macro-parentheses): the resource compiler reads this too
#define IDC_SKYNAME 1000
#define IDC_SLIDER 1002
#define IDC_FACTOR 1003
#define IDC_LOAD_BSP 1004
#define IDC_SAVE_BSP 1005
