// The preview window on Windows: the shared preview session's picture, drawn
// on its worker's thread, shown as a DIB; under it the Shadows and Lift
// trackbars with their values, then its status line and its keys in
// static controls, beside the main dialog.
// One at a time; closing it leaves the tool running.
#pragma once

#include <windows.h>

#include <string>

#include "frontend/preview_worker.h"

namespace lumivex {

inline constexpr const wchar_t* PREVIEW_WINDOW_CLASS = L"LumivexPreview";
// The status line's control, so that it can be read like any control.
inline constexpr int IDC_PREVIEW_STATUS = 1100;
// The curve's trackbars and the statics that show their values.
inline constexpr int IDC_PREVIEW_SHADOWS = 1101;
inline constexpr int IDC_PREVIEW_SHADOWS_VALUE = 1102;
inline constexpr int IDC_PREVIEW_LIFT = 1103;
inline constexpr int IDC_PREVIEW_LIFT_VALUE = 1104;
// The limit's drop-down list (the stock engine's first) and "Keep hue".
inline constexpr int IDC_PREVIEW_LIMIT = 1105;
inline constexpr int IDC_PREVIEW_KEEP_HUE = 1106;
// Under the status line: the view's keys, listed.
inline constexpr int IDC_PREVIEW_KEYS = 1107;
// "Copy command line" and "Save settings…", which the main dialog answers.
inline constexpr int IDC_PREVIEW_COPY_LINE = 1108;
inline constexpr int IDC_PREVIEW_SAVE_SETTINGS = 1109;
// A window property: how many pictures the session had shaded when the one
// shown was done, so that a program driving the window can see that a
// burst of steps is shaded as one.
inline constexpr const char* PREVIEW_PICTURES_PROPERTY = "LumivexPreviewPictures";

// Opens the preview of the map loaded now beside main_dialog, in place of
// any earlier one, at the slider position; its worker builds the scene
// from the source.
void OpenPreviewWindow(HWND main_dialog, PreviewSource source, int position);

// Draws again at the slider position, if the preview is open.
void SetPreviewPosition(int position);

// Draws again under the sky of the sky text, if the preview is open.
void SetPreviewSkyName(const std::string& edited_sky);

// The open preview to the front; false when none is open.
bool BringPreviewToFront();

// A note after the status line, such as the file a save wrote, while the
// preview is open.
void SetPreviewNote(const std::string& note);

// Tab and Shift+Tab pressed in the preview: the focus to the next or the
// last of the picture and the controls under it, in turn. False for any
// other message, which goes on as ever.
bool TakePreviewTab(const MSG& message);

void ClosePreviewWindow();

}  // namespace lumivex
