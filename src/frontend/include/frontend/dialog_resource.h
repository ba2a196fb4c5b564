// The ids of dialog template IDD_MAIN and its controls, and the texts of its
// labels and buttons, which every window shows. Plain macros, so that the
// resource compiler reads this header as well as C++ does.
#pragma once

#define IDD_MAIN 100
#define IDC_STATIC -1  // NOLINT(bugprone-macro-parentheses): the resource compiler reads this too
#define IDC_SKYNAME 1000
#define IDC_SLIDER 1002
#define IDC_FACTOR 1003
#define IDC_LOAD_BSP 1004
#define IDC_SAVE_BSP 1005
// Beside Save BSP: the preview back after the user closed it (as Ctrl+P).
#define IDC_PREVIEW 1006

#define LABEL_SKYNAME "Skyname:"
#define LABEL_ADJUSTMENT "Lighting Adjustment:"
#define LABEL_DARKER "Darker"
#define LABEL_LIGHTER "Lighter"
// Over the slider's first, middle and last ticks.
#define LABEL_FIRST_TICK "0.0"
#define LABEL_MIDDLE_TICK "1.0"
#define LABEL_LAST_TICK "2.0"
#define BUTTON_LOAD_BSP "Load BSP"
#define BUTTON_SAVE_BSP "Save BSP"
#define BUTTON_PREVIEW "Preview"
