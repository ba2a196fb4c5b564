// The tool's window on Windows: template IDD_MAIN, its messages turned into
// the shared dialog commands, and the program around it. The dialog and its
// boxes are wide, so that a path outside the system's code page shows as it
// is; the sky name's field goes through the shared Windows-1252 rule.
#include "win32/main_dialog_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "adjust/map_edit.h"
#include "frontend/command_failure.h"
#include "frontend/dialog_resource.h"
#include "frontend/dialog_settings.h"
#include "frontend/windows_1252.h"
#include "support/fatal_error.h"
#include "support/wide_text.h"
#include "win32/file_dialogs_win32.h"
#include "win32/preview_window_win32.h"

namespace lumivex {

namespace {

Win32MainDialog main_dialog;

LRESULT SendToControl(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
    return SendDlgItemMessageA(dialog, id, message, wparam, lparam);
}

LPARAM TextParameter(const std::string& text) { return reinterpret_cast<LPARAM>(text.c_str()); }

// No owner, so the main dialog stays enabled while the box shows unless the
// box is task-modal; a command that gets through all the same is held off.
void MessageBoxFatalErrorSink(const std::string& message) {
    // A failed load or save goes back to its command, and the window stays.
    ThrowInGuardedCommand(message);
    HoldOffCommands();
    ShowCursor(TRUE);
    MessageBoxW(nullptr, WideFromUtf8(message).c_str(), WideFromUtf8(ERROR_CAPTION).c_str(),
                MB_OK | MB_TASKMODAL);
}

void OnInitDialog(HWND dialog) {
    main_dialog.Attach(dialog);
    if (CenterWindow(dialog)) {
        ResetSlider(main_dialog);
    }
}

// A map given at start or dropped, by its full path as a file dialog gives it.
void OpenMap(const std::string& path) {
    const std::wstring given = WideFromUtf8(path);
    std::wstring full(GetFullPathNameW(given.c_str(), 0, nullptr, nullptr), L'\0');
    const DWORD length =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) {
        RunOpenCommand(main_dialog, path);
        return;
    }
    full.resize(length);
    RunOpenCommand(main_dialog, Utf8FromWide(full));
}

// The files of a drop, which is then finished; folders make it no map drop.
std::vector<std::string> FilesOfDrop(HDROP drop) {
    std::vector<std::string> files;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            files.clear();
            break;
        }
        files.push_back(Utf8FromWide(name));
    }
    DragFinish(drop);
    return files;
}

void OnDropFiles(HDROP drop) {
    if (const std::optional<std::string> map = DroppedMap(FilesOfDrop(drop))) {
        OpenMap(*map);
    }
}

// Unicode text on the clipboard, for cmd.exe's window to paste.
void PutOnClipboard(HWND owner, const std::wstring& text) {
    if (OpenClipboard(owner) == 0) {
        return;
    }
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes); block != nullptr) {
        std::memcpy(GlobalLock(block), text.c_str(), bytes);
        GlobalUnlock(block);
        // The clipboard owns the block once it takes it.
        if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}

void CopyCommandLine() {
    const std::string line = CopiedCommandLine(main_dialog, Shell::kCmd);
    if (!line.empty()) {
        PutOnClipboard(main_dialog.handle(), WideFromUtf8(line));
        SetPreviewNote(COPIED_LINE_NOTE);
    }
}

void SaveSettings() {
    const std::optional<std::string> path =
        RunSaveSettingsCommand(main_dialog, [] { return AskSettingsPath(main_dialog.handle()); });
    if (path) {
        SetPreviewNote(SETTINGS_SAVED_NOTE + FileNamePart(*path));
    }
}

// The id is the low word; the notification code (the high word) matters
// only to the sky-name field, and lParam plays no part.
INT_PTR OnCommand(WPARAM wparam) {
    switch (LOWORD(wparam)) {
        case IDCLOSE:
            if (RunCloseCommand()) {
                ClosePreviewWindow();
                PostQuitMessage(0);
            }
            return TRUE;
        case IDC_LOAD_BSP: RunLoadCommand(main_dialog); return TRUE;
        case IDC_SAVE_BSP: RunSaveCommand(main_dialog); return TRUE;
        case IDC_PREVIEW: RunReopenPreviewCommand(main_dialog); return TRUE;
        case IDC_PREVIEW_COPY_LINE: CopyCommandLine(); return TRUE;
        case IDC_PREVIEW_SAVE_SETTINGS: SaveSettings(); return TRUE;
        case IDC_SKYNAME:
            if (HIWORD(wparam) == EN_CHANGE) {
                RunSkyNameEdit(main_dialog);
            }
            return TRUE;
        default: return FALSE;
    }
}

// Ctrl+P in the main dialog or any of its controls (PREVIEW_REOPEN_KEY).
bool IsPreviewReopenKey(HWND dialog, const MSG& message) {
    return message.message == WM_KEYDOWN && message.wParam == 'P' &&
           (GetKeyState(VK_CONTROL) & 0x8000) != 0 &&
           (message.hwnd == dialog || IsChild(dialog, message.hwnd) != 0);
}

}  // namespace

std::optional<ChosenMap> Win32MainDialog::AskLoadPath() { return lumivex::AskLoadPath(dialog_); }

std::optional<ChosenMap> Win32MainDialog::AskSaveName() { return lumivex::AskSaveName(dialog_); }

void Win32MainDialog::ShowMessage(const char* text, const char* caption) {
    MessageBoxW(dialog_, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), MB_OK);
}

bool Win32MainDialog::AskYesNo(const char* text, const char* caption) {
    return MessageBoxW(dialog_, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void Win32MainDialog::SetTitle(const std::string& title) {
    SetWindowTextW(dialog_, WideFromUtf8(title).c_str());
}

// wchar_t is UTF-16 on Windows.
void Win32MainDialog::SetSkyName(const std::string& sky_name) {
    const std::u16string text = DecodeWindows1252(sky_name);
    SetDlgItemTextW(dialog_, IDC_SKYNAME, std::wstring(text.begin(), text.end()).c_str());
}

void Win32MainDialog::SetSkyNameEditable(bool editable) {
    SendToControl(dialog_, IDC_SKYNAME, EM_SETREADONLY, editable ? FALSE : TRUE, 0);
}

std::u16string Win32MainDialog::SkyField() const {
    wchar_t text[SKY_FIELD_BUFFER] = {};
    const UINT length = GetDlgItemTextW(dialog_, IDC_SKYNAME, text, SKY_FIELD_BUFFER);
    return std::u16string(text, text + length);
}

std::string Win32MainDialog::SkyName() { return EncodeWindows1252(SkyField()); }

bool Win32MainDialog::SkyNameLosesCharacters() { return LosesCharactersInWindows1252(SkyField()); }

void Win32MainDialog::SetSliderRange(std::int32_t minimum, std::int32_t maximum) {
    SendToControl(dialog_, IDC_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(minimum, maximum));
}

void Win32MainDialog::SetSliderPosition(std::int32_t position) {
    SendToControl(dialog_, IDC_SLIDER, TBM_SETPOS, TRUE, position);
}

std::int32_t Win32MainDialog::SliderPosition() {
    return static_cast<std::int32_t>(SendToControl(dialog_, IDC_SLIDER, TBM_GETPOS, 0, 0));
}

void Win32MainDialog::SetFactorText(const std::string& text) {
    SendToControl(dialog_, IDC_FACTOR, WM_SETTEXT, 0, TextParameter(text));
}

void Win32MainDialog::MapLoaded() {
    // The last map's preview stops drawing before the new scene is built.
    ClosePreviewWindow();
    OpenPreviewWindow(dialog_, PreviewSourceOfLoadedMap(), SliderPosition());
}

void Win32MainDialog::MapReleased() { ClosePreviewWindow(); }

void Win32MainDialog::MapSaved(const std::string& path) { SetPreviewNote(SavedFileNote(path)); }

void Win32MainDialog::ReopenPreview(const std::string& edited_sky) {
    if (BringPreviewToFront()) {
        return;
    }
    OpenPreviewWindow(dialog_, PreviewSourceOfLoadedMap(), SliderPosition());
    SetPreviewSkyName(edited_sky);
}

void Win32MainDialog::SliderMoved(std::int32_t position) { SetPreviewPosition(position); }

void Win32MainDialog::SkyNameEdited(const std::string& edited_sky) { SetPreviewSkyName(edited_sky); }

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM /*lparam*/) {
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(window); return FALSE;
        case WM_CLOSE: SendMessageW(window, WM_COMMAND, IDCLOSE, 0); return FALSE;
        case WM_COMMAND: return OnCommand(wparam);
        case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wparam)); return TRUE;
        case WM_HSCROLL:
            // Whatever moved the slider: the display shows where it now is.
            UpdateFactorDisplay(main_dialog);
            return FALSE;
        default: return FALSE;
    }
}

DialogArguments ArgumentsOf(int count, const wchar_t* const* arguments) {
    DialogArguments found;
    if (count != 2) {
        return found;
    }
    const std::string argument = Utf8FromWide(arguments[1]);
    if (argument == "--version") {
        found.version = true;
    } else if (!argument.empty()) {
        found.map = argument;
    }
    return found;
}

DialogArguments ReadCommandLine() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return {};
    }
    const DialogArguments found = ArgumentsOf(count, arguments);
    LocalFree(arguments);
    return found;
}

void ShowVersion() {
    const std::string text = DialogVersionText();
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    const std::string line = text + "\r\n";
    if (output == nullptr || output == INVALID_HANDLE_VALUE ||
        WriteFile(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) == 0) {
        MessageBoxW(nullptr, WideFromUtf8(text).c_str(), L"Lumivex", MB_OK);
    }
}

int RunWin32Dialog(HINSTANCE instance, const std::optional<std::string>& map) {
    // The template holds a trackbar, whose class this registers.
    InitCommonControls();
    wchar_t program_path[MAX_DIALOG_PATH] = {};
    GetModuleFileNameW(instance, program_path, MAX_DIALOG_PATH);
    PrepareDialogStartup(Utf8FromWide(program_path));
    SetFatalErrorSink(&MessageBoxFatalErrorSink);

    HWND dialog = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDialogProc, 0);
    if (dialog == nullptr) {
        MessageBoxW(nullptr, WideFromUtf8(CANT_CREATE_DIALOG).c_str(), nullptr, MB_OK);
        return 1;
    }
    DragAcceptFiles(dialog, TRUE);
    if (map) {
        OpenMap(*map);
    }
    // No IsDialogMessage: Tab, Enter and Escape do nothing in the dialog;
    // the preview takes Tab itself.
    MSG message{};
    BOOL got = 0;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) {
            return 1;
        }
        if (IsPreviewReopenKey(dialog, message)) {
            RunReopenPreviewCommand(main_dialog);
            continue;
        }
        if (TakePreviewTab(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace lumivex
