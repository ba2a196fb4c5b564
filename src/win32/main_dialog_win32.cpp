// The tool's window on Windows: template IDD_MAIN, its messages turned into
// the shared dialog commands, and the program around it.
#include "win32/main_dialog_win32.h"

#include <commctrl.h>

#include <string_view>

#include "frontend/dialog_resource.h"
#include "render/preview_scene.h"
#include "support/fatal_error.h"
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
    HoldOffCommands();
    ShowCursor(TRUE);
    MessageBoxA(nullptr, message.c_str(), ERROR_CAPTION, MB_OK | MB_TASKMODAL);
}

void OnInitDialog(HWND dialog) {
    main_dialog.Attach(dialog);
    if (CenterWindow(dialog)) {
        ResetSlider(main_dialog);
    }
}

// The id is the low word; the notification code and lParam play no part.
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
        default: return FALSE;
    }
}

}  // namespace

std::optional<ChosenMap> Win32MainDialog::AskLoadPath() { return lumivex::AskLoadPath(dialog_); }

std::optional<ChosenMap> Win32MainDialog::AskSaveName() { return lumivex::AskSaveName(dialog_); }

void Win32MainDialog::ShowMessage(const char* text, const char* caption) {
    MessageBoxA(dialog_, text, caption, MB_OK);
}

bool Win32MainDialog::AskYesNo(const char* text, const char* caption) {
    return MessageBoxA(dialog_, text, caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void Win32MainDialog::SetTitle(const std::string& title) { SetWindowTextA(dialog_, title.c_str()); }

void Win32MainDialog::SetSkyName(const std::string& sky_name) {
    SendToControl(dialog_, IDC_SKYNAME, WM_SETTEXT, 0, TextParameter(sky_name));
}

std::string Win32MainDialog::SkyName() {
    char text[SKY_FIELD_BUFFER] = {};
    SendToControl(dialog_, IDC_SKYNAME, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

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

void Win32MainDialog::MapLoaded() { OpenPreviewWindow(dialog_, BuildPreviewScene(), SliderPosition()); }

void Win32MainDialog::SliderMoved(std::int32_t position) { SetPreviewPosition(position); }

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM /*lparam*/) {
    switch (message) {
        case WM_INITDIALOG: OnInitDialog(window); return FALSE;
        case WM_CLOSE: SendMessageA(window, WM_COMMAND, IDCLOSE, 0); return FALSE;
        case WM_COMMAND: return OnCommand(wparam);
        case WM_HSCROLL:
            // Whatever moved the slider: the display shows where it now is.
            UpdateFactorDisplay(main_dialog);
            return FALSE;
        default: return FALSE;
    }
}

bool IsVersionRequest(const char* command_line) {
    std::string_view arguments = command_line != nullptr ? command_line : "";
    while (!arguments.empty() && arguments.front() == ' ') {
        arguments.remove_prefix(1);
    }
    while (!arguments.empty() && arguments.back() == ' ') {
        arguments.remove_suffix(1);
    }
    return arguments == "--version";
}

void ShowVersion() {
    const std::string text = DialogVersionText();
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    const std::string line = text + "\r\n";
    if (output == nullptr || output == INVALID_HANDLE_VALUE ||
        WriteFile(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) == 0) {
        MessageBoxA(nullptr, text.c_str(), "Lumivex", MB_OK);
    }
}

int RunWin32Dialog(HINSTANCE instance) {
    // The template holds a trackbar, whose class this registers.
    InitCommonControls();
    char program_path[MAX_DIALOG_PATH] = {};
    GetModuleFileNameA(instance, program_path, sizeof program_path);
    PrepareDialogStartup(program_path);
    SetFatalErrorSink(&MessageBoxFatalErrorSink);

    HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0);
    if (dialog == nullptr) {
        MessageBoxA(nullptr, CANT_CREATE_DIALOG, nullptr, MB_OK);
        return 1;
    }
    // No IsDialogMessage: Tab, Enter and Escape do nothing in the dialog.
    MSG message{};
    BOOL got = 0;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) {
            return 1;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace lumivex
