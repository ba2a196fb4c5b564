// The system's open and save dialogs, centred over the main dialog by their
// hook, and the folder the next one starts in. The wide dialogs, so that a
// folder or file name outside the system's code page comes back whole; the
// rest of the program has it in UTF-8.
#include "win32/file_dialogs_win32.h"

#include <commdlg.h>

#include <algorithm>

#include "frontend/dialog_settings.h"
#include "frontend/window_placement.h"
#include "support/wide_text.h"

namespace lumivex {

namespace {

// Both dialogs share these; their results are copied out before the next.
wchar_t dialog_path[MAX_DIALOG_PATH];
wchar_t dialog_title[MAX_DIALOG_PATH];
// The request's texts, wide, for as long as the dialog shows.
std::wstring wide_filter;
std::wstring wide_initial_directory;
std::wstring wide_title;

constexpr DWORD kCommonFlags =
    OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
constexpr DWORD kLoadFlags = kCommonFlags | OFN_FILEMUSTEXIST;
// No overwrite prompt: it would ask about the name as typed, before the
// ".bsp" rule; the command asks about the file it will write.
constexpr DWORD kSaveFlags = kCommonFlags;

// A fresh request; no file name is proposed. The size is the system's own
// for the structure without its later fields: 76 bytes in a 32-bit program,
// 136 in this 64-bit one, which a 76 would make the system refuse.
OPENFILENAMEW RequestFor(HWND owner, const char* title, DWORD flags, const std::string& filter = bsp_filter) {
    dialog_path[0] = L'\0';
    dialog_title[0] = L'\0';
    // The filter's NULs are part of it: it is converted whole.
    wide_filter = WideFromUtf8(filter);
    wide_initial_directory = WideFromUtf8(initial_directory);
    wide_title = WideFromUtf8(title);
    OPENFILENAMEW request{};
    request.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    request.hwndOwner = owner;
    request.lpstrFilter = wide_filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = dialog_path;
    request.nMaxFile = MAX_DIALOG_PATH;
    request.lpstrFileTitle = dialog_title;
    request.nMaxFileTitle = MAX_DIALOG_PATH;
    request.lpstrInitialDir = wide_initial_directory.c_str();
    request.lpstrTitle = wide_title.c_str();
    request.Flags = flags;
    request.lpfnHook = FileDialogHook;
    return request;
}

}  // namespace

std::optional<ChosenMap> AskLoadPath(HWND owner) {
    OPENFILENAMEW request = RequestFor(owner, LOAD_DIALOG_TITLE, kLoadFlags);
    if (GetOpenFileNameW(&request) == 0) {
        return std::nullopt;
    }
    const std::string path = Utf8FromWide(dialog_path);
    RememberDirectoryOf(path);
    return ChosenMap{path, Utf8FromWide(dialog_title)};
}

std::optional<ChosenMap> AskSaveName(HWND owner) {
    OPENFILENAMEW request = RequestFor(owner, SAVE_DIALOG_TITLE, kSaveFlags);
    if (GetSaveFileNameW(&request) == 0) {
        return std::nullopt;
    }
    const std::string path = Utf8FromWide(dialog_path);
    RememberDirectoryOf(path);
    return ChosenMap{path, Utf8FromWide(dialog_title)};
}

std::optional<std::string> AskSettingsPath(HWND owner) {
    std::string filter = SETTINGS_FILTER_TEXT;
    std::replace(filter.begin(), filter.end(), '|', '\0');
    OPENFILENAMEW request = RequestFor(owner, SETTINGS_DIALOG_TITLE, kSaveFlags, filter);
    if (GetSaveFileNameW(&request) == 0) {
        return std::nullopt;
    }
    return Utf8FromWide(dialog_path);
}

bool CenterWindow(HWND window) {
    RECT own{};
    RECT over{};
    HWND reference = GetParent(window);
    if (reference == nullptr) {
        reference = GetDesktopWindow();
    }
    if (GetWindowRect(window, &own) == 0 || GetWindowRect(reference, &over) == 0) {
        return false;
    }
    const ScreenPoint point =
        CenteredPosition({own.left, own.top, own.right - own.left, own.bottom - own.top},
                         {over.left, over.top, over.right - over.left, over.bottom - over.top});
    return SetWindowPos(window, nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER) != 0;
}

UINT_PTR CALLBACK FileDialogHook(HWND hook, UINT message, WPARAM /*wparam*/, LPARAM lparam) {
    // The hook is a child of the Explorer-style dialog: centre its parent
    // over the dialog's owner once the layout is done.
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lparam)->code == CDN_INITDONE) {
        CenterWindow(GetParent(hook));
        return 1;
    }
    return 0;
}

}  // namespace lumivex
