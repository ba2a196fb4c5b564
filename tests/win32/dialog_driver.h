// The Windows dialog driven from another process, as a user would: the
// program started and found by its caption, its controls worked through
// window messages only, the system's own open, save and message boxes
// filled in and answered as they come up. Every wait ends after a timeout.
// Texts go through the wide messages and come back as UTF-8, so that a
// name outside the system's code page travels whole.
// Used by the dialog's tests and by the screenshot of it.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/wide_text.h"

namespace lumivex::fixtures {

constexpr const char* kMainCaption = "Lumivex - BSP map brightness adjustment tool";
constexpr const char* kLoadCaption = "Lumivex - Select BSP file to load";
constexpr const char* kSaveCaption = "Lumivex - Save BSP file";
constexpr DWORD kWaitMs = 15000;
// How long something that must not happen is given to happen all the same.
constexpr DWORD kAbsenceMs = 400;

// The template's ids; a DIALOG template keeps them in 16 bits, so "none" (-1)
// comes back as 0xFFFF.
constexpr int kNoId = 0xFFFF;
constexpr int kSkyName = 1000;
constexpr int kSlider = 1002;
constexpr int kFactor = 1003;
constexpr int kLoadButton = 1004;
constexpr int kSaveButton = 1005;
constexpr int kPreviewButton = 1006;
// The message box's text, and the name field of the Explorer-style file
// dialog: a plain Edit where the request has the older structure size (as
// Wine shows it), else a ComboBoxEx32 holding a ComboBox holding an Edit.
constexpr int kMessageBoxText = 0xFFFF;
constexpr int kFileNameEdit = 1152;
constexpr int kFileNameCombo = 1148;

template <typename Condition>
inline bool WaitUntil(Condition condition, DWORD timeout_ms = kWaitMs) {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (GetTickCount64() >= end) {
            return false;
        }
        Sleep(10);
    }
}

inline std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// WM_GETTEXT, which the system carries across processes; a hung window
// gives up after a while instead of hanging the test.
inline std::string TextOf(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, kWaitMs,
                        &copied);
    return Utf8FromWide(text);
}

// True once the window's text reads text: a preview's status line comes
// with its picture, which another thread draws.
inline bool WaitForText(HWND window, const std::string& text) {
    return WaitUntil([&] { return TextOf(window) == text; });
}

inline void SetText(HWND window, const std::string& text) {
    const std::wstring wide = WideFromUtf8(text);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG,
                        kWaitMs, &result);
}

inline LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kWaitMs, &result);
    return static_cast<LRESULT>(result);
}

// Class and id of every window inside this one, for a failure message.
inline std::string WindowTree(HWND window, const std::string& indent = "\n  ") {
    std::string tree;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        tree += indent + ClassOf(child) + " " + std::to_string(GetDlgCtrlID(child));
        tree += WindowTree(child, indent + "  ");
    }
    return tree;
}

// What the screen shows at a point of a window's client area, as red,
// green and blue. The window is put above every other first, so that what
// is read is its own picture (tests run one at a time on the private X
// server, which keeps no picture of covered windows).
inline std::array<std::uint8_t, 3> ShownColourAt(HWND window, POINT client_point) {
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ClientToScreen(window, &client_point);
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, client_point.x, client_point.y);
    ReleaseDC(nullptr, screen);
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// Typing into an edit field: everything in it selected and erased with
// Backspace, then each character as the keyboard sends it.
inline void TypeOver(HWND edit, const std::string& text) {
    Send(edit, EM_SETSEL, 0, -1);
    Send(edit, WM_CHAR, VK_BACK, 0);
    for (const char c : text) {
        Send(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
    }
}

// The user's click: posted, since the command it starts may open a modal
// box that the test then has to answer.
inline void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

inline void Answer(HWND box, int button) { PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

// Wine's drive Z: is the Unix root.
inline std::string WindowsPathOf(const std::string& unix_path) {
    std::string path = "Z:";
    for (const char c : unix_path) {
        path += c == '/' ? '\\' : c;
    }
    return path;
}

inline std::string FolderOfThisProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\'));
}

// The sample map and the maps the native lumivex-cli wrote from it, which
// scripts/cross-test makes before the tests run.
inline std::string SampleMap() { return WindowsPathOf(LUMIVEX_SOURCE_DIR "/samples/sample.bsp"); }

inline std::string NativeMap(const std::string& name) {
    const char* folder = std::getenv("LUMIVEX_NATIVE_MAPS");
    return folder == nullptr ? std::string() : WindowsPathOf(folder) + "\\" + name;
}

// One run of lumivex.exe, ended when the test is done with it.
class RunningDialog {
  public:
    // arguments: the rest of the command line, UTF-8; caption: the main
    // dialog's once it shows (a map given at start names the map).
    explicit RunningDialog(const std::string& arguments = "", const std::string& caption = kMainCaption) {
        std::wstring command = WideFromUtf8("\"" + FolderOfThisProgram() + "\\lumivex.exe\"");
        if (!arguments.empty()) {
            command += L" " + WideFromUtf8(arguments);
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process_) == 0) {
            ADD_FAILURE() << "cannot start lumivex.exe " << arguments;
            return;
        }
        WaitUntil([&] { return (dialog_ = TopLevel(caption)) != nullptr; });
    }
    ~RunningDialog() {
        if (process_.hProcess != nullptr) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 99);
                WaitForSingleObject(process_.hProcess, kWaitMs);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;

    HWND dialog() const { return dialog_; }
    HANDLE process() const { return process_.hProcess; }
    HWND Control(int id) const { return GetDlgItem(dialog_, id); }

    // A visible dialog-class window of this process with this caption:
    // the main dialog, a file dialog or a message box.
    HWND TopLevel(const std::string& caption) const {
        return FindDialog([&](HWND window) { return caption == CaptionOf(window); });
    }

    // A visible dialog-class window of this process that owner owns.
    HWND OwnedBy(HWND owner) const {
        return FindDialog([&](HWND window) { return GetWindow(window, GW_OWNER) == owner; });
    }

    HWND WaitForTopLevel(const std::string& caption) const {
        HWND found = nullptr;
        WaitUntil([&] { return (found = TopLevel(caption)) != nullptr; });
        return found;
    }

    // True when no window with this caption shows up for a while.
    bool StaysAway(const std::string& caption) const {
        return !WaitUntil([&] { return TopLevel(caption) != nullptr; }, kAbsenceMs);
    }

    bool WaitGone(HWND window) const {
        return WaitUntil([&] { return IsWindow(window) == 0 || IsWindowVisible(window) == 0; });
    }

    // The process's exit status, or -1 when it is still running.
    int WaitForExit(DWORD timeout_ms = kWaitMs) const {
        if (WaitForSingleObject(process_.hProcess, timeout_ms) != WAIT_OBJECT_0) {
            return -1;
        }
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        return static_cast<int>(status);
    }

    void MoveSlider(int position) const {
        HWND slider = Control(kSlider);
        Send(slider, TBM_SETPOS, TRUE, position);
        Send(dialog_, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider));
    }

    // A file dialog: the name typed into its name field, then OK.
    static void ChooseFile(HWND file_dialog, const std::string& name) {
        HWND edit = GetDlgItem(file_dialog, kFileNameEdit);
        if (edit == nullptr || IsWindowVisible(edit) == 0) {
            HWND combo = GetDlgItem(file_dialog, kFileNameCombo);
            HWND inner = FindWindowExA(combo, nullptr, "ComboBox", nullptr);
            edit = FindWindowExA(inner != nullptr ? inner : combo, nullptr, "Edit", nullptr);
        }
        ASSERT_NE(edit, nullptr) << "no name field in the file dialog; its windows:"
                                 << WindowTree(file_dialog);
        SetText(edit, name);
        Answer(file_dialog, IDOK);
    }

    // "Load BSP" and the map chosen in the open dialog.
    void Load(const std::string& path) const {
        Click(Control(kLoadButton));
        HWND open = WaitForTopLevel(kLoadCaption);
        ASSERT_NE(open, nullptr) << "no open dialog";
        ChooseFile(open, path);
        ASSERT_TRUE(WaitGone(open));
    }

    // "Save BSP" into the save dialog, up to the point where it is gone.
    void StartSave(const std::string& path) const {
        Click(Control(kSaveButton));
        HWND save = WaitForTopLevel(kSaveCaption);
        ASSERT_NE(save, nullptr) << "no save dialog";
        ChooseFile(save, path);
    }

    // The message box with this caption: its text, after pressing OK.
    std::string AnswerBox(const std::string& caption, HWND* owner = nullptr) const {
        HWND box = WaitForTopLevel(caption);
        if (box == nullptr) {
            ADD_FAILURE() << "no box captioned " << caption;
            return {};
        }
        if (owner != nullptr) {
            *owner = GetWindow(box, GW_OWNER);
        }
        const std::string text = TextOf(GetDlgItem(box, kMessageBoxText));
        Answer(box, IDOK);
        EXPECT_TRUE(WaitGone(box));
        return text;
    }

    // A visible window of this process of that class with this caption, as
    // the preview window.
    HWND TopLevelOfClass(const std::string& window_class, const std::string& caption) const {
        return FindWindowOfClass(window_class, [&](HWND window) { return caption == CaptionOf(window); });
    }

    // The preview window of the map titled title, waited for; null when it
    // does not come.
    HWND WaitForPreview(const std::string& title) const {
        HWND preview = nullptr;
        WaitUntil([&] {
            return (preview = TopLevelOfClass("LumivexPreview", "Lumivex preview - " + title)) != nullptr;
        });
        return preview;
    }

  private:
    // GetWindowTextW reads another process's caption without a message to
    // it, so a hung window cannot stall the search.
    static std::string CaptionOf(HWND window) {
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        return Utf8FromWide(text);
    }

    template <typename Match>
    HWND FindDialog(Match match) const {
        return FindWindowOfClass("#32770", match);
    }

    template <typename Match>
    HWND FindWindowOfClass(const std::string& window_class, Match match) const {
        struct Search {
            DWORD process_id;
            const std::string* window_class;
            Match* match;
            HWND found;
        } search{process_.dwProcessId, &window_class, &match, nullptr};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner_process = 0;
                GetWindowThreadProcessId(window, &owner_process);
                if (owner_process == s->process_id && IsWindowVisible(window) &&
                    ClassOf(window) == *s->window_class && (*s->match)(window)) {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    PROCESS_INFORMATION process_{};
    HWND dialog_ = nullptr;
};

}  // namespace lumivex::fixtures
