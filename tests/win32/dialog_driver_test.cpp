// Drives lumivex.exe as a user would, from another process and only through
// window messages: the window is found by its caption, its controls by id,
// and the system's own open, save and message boxes are filled in and
// answered as they come up. Every wait ends after a timeout.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "test_support.h"

namespace lumivex::testing {
namespace {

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
// The message box's text, and the name field of the Explorer-style file
// dialog: a plain Edit where the request has the older structure size (as
// Wine shows it), else a ComboBoxEx32 holding a ComboBox holding an Edit.
constexpr int kMessageBoxText = 0xFFFF;
constexpr int kFileNameEdit = 1152;
constexpr int kFileNameCombo = 1148;

template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeout_ms = kWaitMs) {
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

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// WM_GETTEXT, which the system carries across processes; a hung window
// gives up after a while instead of hanging the test.
std::string TextOf(HWND window) {
    char text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        kWaitMs, &copied);
    return text;
}

void SetText(HWND window, const std::string& text) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                        kWaitMs, &result);
}

LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wparam, lparam, SMTO_ABORTIFHUNG, kWaitMs, &result);
    return static_cast<LRESULT>(result);
}

// Class and id of every window inside this one, for a failure message.
std::string WindowTree(HWND window, const std::string& indent = "\n  ") {
    std::string tree;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        tree += indent + ClassOf(child) + " " + std::to_string(GetDlgCtrlID(child));
        tree += WindowTree(child, indent + "  ");
    }
    return tree;
}

// The user's click: posted, since the command it starts may open a modal
// box that the test then has to answer.
void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void Answer(HWND box, int button) { PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

// Wine's drive Z: is the Unix root.
std::string WindowsPathOf(const std::string& unix_path) {
    std::string path = "Z:";
    for (const char c : unix_path) {
        path += c == '/' ? '\\' : c;
    }
    return path;
}

std::string FolderOfThisProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\'));
}

// The sample map and the maps the native lumivex-cli wrote from it, which
// scripts/cross-test makes before the tests run.
std::string SampleMap() { return WindowsPathOf(LUMIVEX_SOURCE_DIR "/samples/sample.bsp"); }

std::string NativeMap(const std::string& name) {
    const char* folder = std::getenv("LUMIVEX_NATIVE_MAPS");
    return folder == nullptr ? std::string() : WindowsPathOf(folder) + "\\" + name;
}

// One run of lumivex.exe, ended when the test is done with it.
class RunningDialog {
  public:
    RunningDialog() {
        std::string command = "\"" + FolderOfThisProgram() + "\\lumivex.exe\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process_) == 0) {
            ADD_FAILURE() << "cannot start " << command;
            return;
        }
        WaitUntil([this] { return (dialog_ = TopLevel(kMainCaption)) != nullptr; });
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
    HWND Control(int id) const { return GetDlgItem(dialog_, id); }

    // A visible dialog-class window of this process with this caption:
    // the main dialog, a file dialog or a message box.
    HWND TopLevel(const std::string& caption) const {
        return FindDialog([&](HWND window) {
            char text[256] = {};
            GetWindowTextA(window, text, sizeof text);
            return caption == text;
        });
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

  private:
    template <typename Match>
    HWND FindDialog(Match match) const {
        struct Search {
            DWORD process_id;
            Match* match;
            HWND found;
        } search{process_.dwProcessId, &match, nullptr};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner_process = 0;
                GetWindowThreadProcessId(window, &owner_process);
                if (owner_process == s->process_id && IsWindowVisible(window) &&
                    ClassOf(window) == "#32770" && (*s->match)(window)) {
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

// The dialog font's base units, found as the dialog manager finds them:
// the average width of the 52 letters, halved with rounding, and the height.
SIZE DialogBaseUnits() {
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_DONTCARE, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             PROOF_QUALITY, FF_DONTCARE, "MS Sans Serif");
    HGDIOBJ previous = SelectObject(screen, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(screen, &metrics);
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    GetTextExtentPoint32A(screen, letters, 52, &extent);
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return {(extent.cx / 26 + 1) / 2, metrics.tmHeight};
}

struct ControlCase {
    const char* window_class;
    int id;
    const char* text;
    int x, y, width, height;  // dialog units
    DWORD styles;             // beyond WS_CHILD and WS_VISIBLE
    bool tab_stop;
};

// Template IDD_MAIN in its order, which is also the windows' order.
constexpr ControlCase kControls[] = {
    {"Static", kNoId, "Skyname:", 20, 18, 32, 8, WS_GROUP | SS_LEFT, false},
    {"Edit", kSkyName, "", 60, 16, 100, 14, WS_BORDER | ES_AUTOHSCROLL, true},
    {"msctls_trackbar32", kSlider, "Slider1", 95, 54, 100, 26, TBS_AUTOTICKS | TBS_BOTH | TBS_HORZ, true},
    {"Static", kNoId, "Lighting Adjustment:", 20, 62, 64, 8, WS_GROUP | SS_LEFT, false},
    {"Static", kNoId, "Darker", 93, 83, 22, 8, WS_GROUP | SS_LEFT, false},
    {"Static", kNoId, "Lighter", 175, 83, 22, 8, WS_GROUP | SS_LEFT, false},
    {"Static", kNoId, "0.0", 93, 43, 22, 8, WS_GROUP | SS_CENTER, false},
    {"Static", kNoId, "1.0", 134, 43, 22, 8, WS_GROUP | SS_CENTER, false},
    {"Static", kNoId, "2.0", 175, 43, 22, 8, WS_GROUP | SS_CENTER, false},
    {"Edit", kFactor, "1.0", 203, 60, 17, 14, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, false},
    {"Button", kLoadButton, "Load BSP", 62, 103, 50, 14, BS_PUSHBUTTON, true},
    {"Button", kSaveButton, "Save BSP", 128, 103, 50, 14, BS_PUSHBUTTON, true},
};

class Win32Dialog : public ::testing::Test {
  protected:
    RunningDialog program_;
    ScratchDir scratch_;

    void SetUp() override {
        ASSERT_NE(program_.dialog(), nullptr) << "the main dialog never showed";
        // The first program of a fresh prefix may take a while (font caches).
        DWORD_PTR result = 0;
        ASSERT_NE(SendMessageTimeoutA(program_.dialog(), WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result), 0)
            << "the main dialog does not answer";
    }

    std::string Scratch(const std::string& name) const { return (scratch_ / name).string(); }
};

TEST_F(Win32Dialog, ShowsTheTemplateAtTheDialogFontsScale) {
    HWND dialog = program_.dialog();
    const DWORD dialog_styles =
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)) & dialog_styles, dialog_styles);
    EXPECT_EQ(GetMenu(dialog), nullptr);

    // "MS Sans Serif" 8 at 96 dpi; a fallback font would shrink the dialog.
    const SIZE base = DialogBaseUnits();
    EXPECT_EQ(base.cx, 6);
    EXPECT_EQ(base.cy, 13);
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, MulDiv(240, base.cx, 4));
    EXPECT_EQ(client.bottom, MulDiv(130, base.cy, 8));

    HWND control = GetWindow(dialog, GW_CHILD);
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.text);
        ASSERT_NE(control, nullptr) << "fewer controls than the template has";
        EXPECT_STRCASEEQ(ClassOf(control).c_str(), c.window_class);
        EXPECT_EQ(GetDlgCtrlID(control), c.id);
        EXPECT_EQ(TextOf(control), c.text);
        const DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
        const DWORD extended = static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE));
        // An edit control draws WS_BORDER as a sunken edge, and says so.
        const DWORD wanted = (WS_CHILD | WS_VISIBLE | c.styles) & ~static_cast<DWORD>(WS_BORDER);
        EXPECT_EQ(style & wanted, wanted);
        EXPECT_EQ((style & WS_BORDER) != 0 || (extended & WS_EX_CLIENTEDGE) != 0,
                  (c.styles & WS_BORDER) != 0);
        EXPECT_EQ((style & WS_TABSTOP) != 0, c.tab_stop);

        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.left, MulDiv(c.x, base.cx, 4));
        EXPECT_EQ(rect.top, MulDiv(c.y, base.cy, 8));
        EXPECT_EQ(rect.right - rect.left, MulDiv(c.width, base.cx, 4));
        EXPECT_EQ(rect.bottom - rect.top, MulDiv(c.height, base.cy, 8));
        control = GetWindow(control, GW_HWNDNEXT);
    }
    EXPECT_EQ(control, nullptr) << "more controls than the template has";
}

TEST_F(Win32Dialog, StartsCentredWithTheSliderAtOneOfTwentyOneTicks) {
    RECT own{};
    RECT desktop{};
    GetWindowRect(program_.dialog(), &own);
    GetWindowRect(GetDesktopWindow(), &desktop);
    const LONG width = own.right - own.left;
    const LONG height = own.bottom - own.top;
    EXPECT_EQ(own.left, desktop.left + ((desktop.right - desktop.left) / 2 - width / 2));
    EXPECT_EQ(own.top, desktop.top + ((desktop.bottom - desktop.top) / 2 - height / 2));

    HWND slider = program_.Control(kSlider);
    EXPECT_EQ(Send(slider, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(Send(slider, TBM_GETRANGEMAX, 0, 0), 20);
    EXPECT_EQ(Send(slider, TBM_GETPOS, 0, 0), 10);
    EXPECT_EQ(Send(slider, TBM_GETNUMTICS, 0, 0), 21);
    EXPECT_EQ(TextOf(program_.Control(kFactor)), "1.0");
    EXPECT_EQ(TextOf(program_.dialog()), kMainCaption);
}

TEST_F(Win32Dialog, TheFactorDisplayFollowsTheSlider) {
    const struct {
        int position;
        const char* text;
    } cases[] = {{0, "0.0"},  {1, "0.1"},  {7, "0.7"},  {9, "0.9"},
                 {10, "1.0"}, {15, "1.5"}, {19, "1.9"}, {20, "2.0"}};
    for (const auto& c : cases) {
        program_.MoveSlider(c.position);
        EXPECT_EQ(TextOf(program_.Control(kFactor)), c.text) << "position " << c.position;
    }
}

TEST_F(Win32Dialog, SaveBeforeAnyLoadShowsOnlyTheErrorBoxOwnedByTheDialog) {
    Click(program_.Control(kSaveButton));
    HWND owner = nullptr;
    EXPECT_EQ(program_.AnswerBox("Error", &owner), "You have to Load a BSP file first!");
    EXPECT_EQ(owner, program_.dialog());
    EXPECT_TRUE(program_.StaysAway(kSaveCaption));
    EXPECT_EQ(TextOf(program_.dialog()), kMainCaption);
}

TEST_F(Win32Dialog, LoadNamesTheFileShowsItsSkyAndPutsTheSliderBack) {
    program_.MoveSlider(3);
    program_.Load(SampleMap());
    EXPECT_EQ(TextOf(program_.dialog()), "Lumivex - sample.bsp");
    EXPECT_EQ(TextOf(program_.Control(kSkyName)), "desert");
    EXPECT_EQ(Send(program_.Control(kSlider), TBM_GETPOS, 0, 0), 10);
    EXPECT_EQ(TextOf(program_.Control(kFactor)), "1.0");
}

TEST_F(Win32Dialog, FileDialogsAreCentredOverTheMainDialog) {
    Click(program_.Control(kLoadButton));
    HWND open = program_.WaitForTopLevel(kLoadCaption);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(GetWindow(open, GW_OWNER), program_.dialog());
    RECT own{};
    RECT over{};
    // The hook moves the dialog once its layout is done.
    const auto centred = [&] {
        GetWindowRect(open, &own);
        GetWindowRect(program_.dialog(), &over);
        return own.left == over.left + ((over.right - over.left) / 2 - (own.right - own.left) / 2) &&
               own.top == over.top + ((over.bottom - over.top) / 2 - (own.bottom - own.top) / 2);
    };
    EXPECT_TRUE(WaitUntil(centred)) << "open dialog at " << own.left << "," << own.top << " over "
                                    << over.left << "," << over.top;
    Answer(open, IDCANCEL);
    EXPECT_TRUE(program_.WaitGone(open));
}

TEST_F(Win32Dialog, SaveWritesWhatTheCommandLineWritesAndSaysSo) {
    const std::string expected_path = NativeMap("sample-p7-night.bsp");
    if (expected_path.empty()) {
        GTEST_SKIP() << "LUMIVEX_NATIVE_MAPS is not set: run through make test-windows";
    }
    program_.Load(SampleMap());
    program_.MoveSlider(7);
    SetText(program_.Control(kSkyName), "night");
    const std::string out = Scratch("out.bsp");
    program_.StartSave(out);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    const Bytes expected = ReadFileBytes(expected_path);
    ASSERT_FALSE(expected.empty()) << expected_path;
    EXPECT_TRUE(ReadFileBytes(out) == expected) << "the dialog's map differs from lumivex-cli's";
}

TEST_F(Win32Dialog, ANameWithoutADotGetsBspAndOneWithADotIsKept) {
    program_.Load(SampleMap());
    program_.StartSave(Scratch("plain"));
    program_.AnswerBox("Wooo-Hooo!");
    program_.StartSave(Scratch("night.v2"));
    program_.AnswerBox("Wooo-Hooo!");
    EXPECT_EQ(scratch_.Entries(), (std::vector<std::string>{"night.v2", "plain.bsp"}));
}

TEST_F(Win32Dialog, OverwritingAsksFirstAndNoKeepsTheFile) {
    program_.Load(SampleMap());
    const std::string out = Scratch("taken.bsp");
    const Bytes old{'o', 'l', 'd'};
    WriteFileBytes(out, old);

    program_.StartSave(out);
    HWND save = program_.WaitForTopLevel(kSaveCaption);
    // The prompt is a box owned by the save dialog.
    HWND prompt = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (prompt = program_.OwnedBy(save)) != nullptr; }))
        << "no overwrite prompt";
    Answer(prompt, IDNO);
    EXPECT_TRUE(program_.WaitGone(prompt));
    EXPECT_EQ(ReadFileBytes(out), old);
    Answer(save, IDCANCEL);
    EXPECT_TRUE(program_.WaitGone(save));
    EXPECT_TRUE(program_.StaysAway("Wooo-Hooo!"));

    program_.StartSave(out);
    save = program_.WaitForTopLevel(kSaveCaption);
    ASSERT_TRUE(WaitUntil([&] { return (prompt = program_.OwnedBy(save)) != nullptr; }));
    Answer(prompt, IDYES);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    EXPECT_EQ(ReadFileBytes(out).size(), ReadFileBytes(SampleMap()).size());
}

TEST_F(Win32Dialog, CancelledDialogsChangeNothing) {
    program_.Load(SampleMap());
    program_.MoveSlider(4);

    Click(program_.Control(kLoadButton));
    HWND open = program_.WaitForTopLevel(kLoadCaption);
    ASSERT_NE(open, nullptr);
    Answer(open, IDCANCEL);
    EXPECT_TRUE(program_.WaitGone(open));
    EXPECT_EQ(TextOf(program_.dialog()), "Lumivex - sample.bsp");
    EXPECT_EQ(Send(program_.Control(kSlider), TBM_GETPOS, 0, 0), 4);

    Click(program_.Control(kSaveButton));
    HWND save = program_.WaitForTopLevel(kSaveCaption);
    ASSERT_NE(save, nullptr);
    Answer(save, IDCANCEL);
    EXPECT_TRUE(program_.WaitGone(save));
    EXPECT_TRUE(program_.StaysAway("Wooo-Hooo!"));
    EXPECT_TRUE(scratch_.Entries().empty());
}

TEST_F(Win32Dialog, ACutShortMapShowsTheErrorBoxHoldsOffCommandsAndEndsWithStatusOne) {
    const std::string map = Scratch("short.bsp");
    Bytes cut = ReadFileBytes(SampleMap());
    cut.resize(100);
    WriteFileBytes(map, cut);
    Click(program_.Control(kLoadButton));
    HWND open = program_.WaitForTopLevel(kLoadCaption);
    ASSERT_NE(open, nullptr);
    RunningDialog::ChooseFile(open, map);

    HWND box = program_.WaitForTopLevel("Error");
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(box, kMessageBoxText)),
              map + " is too short to be a BSP file (100 bytes, the header alone takes 124)");
    // While it shows, neither a command nor the close reaches the program.
    Click(program_.Control(kLoadButton));
    EXPECT_TRUE(program_.StaysAway(kLoadCaption));
    PostMessageA(program_.dialog(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program_.WaitForExit(kAbsenceMs), -1);

    Answer(box, IDOK);
    EXPECT_EQ(program_.WaitForExit(), 1);
    EXPECT_EQ(scratch_.Entries(), std::vector<std::string>{"short.bsp"});
}

TEST_F(Win32Dialog, CloseEndsWithStatusZeroBeforeAndAfterALoad) {
    PostMessageA(program_.dialog(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program_.WaitForExit(), 0);

    RunningDialog second;
    ASSERT_NE(second.dialog(), nullptr);
    second.Load(SampleMap());
    PostMessageA(second.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(second.WaitForExit(), 0);
}

// The one argument the program answers, for a script or an installer to read.
TEST(Win32Program, WritesItsVersionToARedirectedOutput) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_NE(CreatePipe(&read_end, &write_end, &inherit, 0), 0);
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION process{};
    std::string command = "\"" + FolderOfThisProgram() + "\\lumivex.exe\" --version";
    ASSERT_NE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                             &process),
              0);
    CloseHandle(write_end);
    const bool ended = WaitForSingleObject(process.hProcess, kWaitMs) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
    }
    DWORD status = 99;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(ended) << "lumivex.exe --version did not end";
    // The line is far shorter than the pipe's buffer: all of it is there.
    std::string output;
    char chunk[256];
    DWORD got = 0;
    DWORD waiting = 0;
    while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr) != 0 && waiting > 0 &&
           ReadFile(read_end, chunk, sizeof chunk, &got, nullptr) != 0) {
        output.append(chunk, got);
    }
    CloseHandle(read_end);
    EXPECT_EQ(output, "lumivex " LUMIVEX_VERSION "\r\n");
    EXPECT_EQ(status, 0u);
}

}  // namespace
}  // namespace lumivex::testing
