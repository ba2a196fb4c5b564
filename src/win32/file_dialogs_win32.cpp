// The system's open and save dialogs, centred over the main dialog by their
// hook, and the folder the next one starts in.
#include "win32/file_dialogs_win32.h"

#include <commdlg.h>

#include "frontend/window_placement.h"

namespace lumivex {

namespace {

// Both dialogs share these; their results are copied out before the next.
char dialog_path[MAX_DIALOG_PATH];
char dialog_title[MAX_DIALOG_PATH];

constexpr DWORD kCommonFlags =
    OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
constexpr DWORD kLoadFlags = kCommonFlags | OFN_FILEMUSTEXIST;
constexpr DWORD kSaveFlags = kCommonFlags | OFN_OVERWRITEPROMPT;

// A fresh request; no file name is proposed. The size is the system's own
// for the structure without its later fields: 76 bytes in a 32-bit program,
// 136 in this 64-bit one, which a 76 would make the system refuse.
OPENFILENAMEA RequestFor(HWND owner, const char* title, DWORD flags) {
    dialog_path[0] = '\0';
    dialog_title[0] = '\0';
    OPENFILENAMEA request{};
    request.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    request.hwndOwner = owner;
    request.lpstrFilter = bsp_filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = dialog_path;
    request.nMaxFile = sizeof dialog_path;
    request.lpstrFileTitle = dialog_title;
    request.nMaxFileTitle = sizeof dialog_title;
    request.lpstrInitialDir = initial_directory.c_str();
    request.lpstrTitle = title;
    request.Flags = flags;
    request.lpfnHook = FileDialogHook;
    return request;
}

}  // namespace

std::optional<ChosenMap> AskLoadPath(HWND owner) {
    OPENFILENAMEA request = RequestFor(owner, LOAD_DIALOG_TITLE, kLoadFlags);
    if (GetOpenFileNameA(&request) == 0) {
        return std::nullopt;
    }
    RememberDirectoryOf(dialog_path);
    return ChosenMap{dialog_path, dialog_title};
}

std::optional<ChosenMap> AskSaveName(HWND owner) {
    OPENFILENAMEA request = RequestFor(owner, SAVE_DIALOG_TITLE, kSaveFlags);
    if (GetSaveFileNameA(&request) == 0) {
        return std::nullopt;
    }
    RememberDirectoryOf(dialog_path);
    return ChosenMap{dialog_path, dialog_title};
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
