// The Windows dialog's behaviour, checked by driving lumivex.exe under Wine
// (tests/win32/dialog_driver.h).
#include "dialog_driver.h"

#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "face_map.h"
#include "fixtures.h"
#include "render/preview_render.h"
#include "render/sky_cube.h"
#include "test_support.h"

namespace lumivex::fixtures {
namespace {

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
    {"Button", kPreviewButton, "Preview", 192, 103, 36, 14, BS_PUSHBUTTON, true},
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

    // The path in UTF-8, as the dialog's texts are read and typed.
    std::string Scratch(const std::string& name) const {
        return TextOfPath(scratch_.path() / PathOfText(name));
    }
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

// What Windows runs for a map dropped on the program's icon: the map loads at
// start as Load BSP would load it, preview included; a map in a folder named
// outside the code page too; a map that cannot be read ends as such a load.
TEST(Win32Program, AMapOnTheCommandLineIsLoadedAtStart) {
    ScratchDir scratch;
    const std::string folder = TextOfPath(scratch.path() / PathOfText("карты"));
    std::filesystem::create_directory(PathOfText(folder));
    WriteFileBytes(PathOfText(folder + "\\canyon.bsp"), ReadFileBytes(SampleMap()));
    for (const std::string& map : {SampleMap(), folder + "\\canyon.bsp"}) {
        SCOPED_TRACE(map);
        const std::string title = map.substr(map.find_last_of('\\') + 1);
        RunningDialog program("\"" + map + "\"", "Lumivex - " + title);
        ASSERT_NE(program.dialog(), nullptr) << "no main dialog named after the map";
        EXPECT_EQ(TextOf(program.Control(kSkyName)), "desert");
        EXPECT_EQ(Send(program.Control(kSlider), TBM_GETPOS, 0, 0), 10);
        EXPECT_TRUE(WaitUntil([&] {
            return program.TopLevelOfClass("LumivexPreview", "Lumivex preview - " + title) != nullptr;
        }));
        PostMessageW(program.dialog(), WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), 0);
    }

    const std::string cut = TextOfPath(scratch.path() / "short.bsp");
    WriteFileBytes(PathOfText(cut), Bytes(100, 0));
    RunningDialog program("\"" + cut + "\"", kMainCaption);
    HWND box = program.WaitForTopLevel("Error");
    ASSERT_NE(box, nullptr) << "no error box for a map that cannot be read";
    Answer(box, IDOK);
    // The dialog goes on, as at start, and closes as ever.
    EXPECT_EQ(program.WaitForExit(kAbsenceMs), -1);
    EXPECT_EQ(TextOf(program.dialog()), kMainCaption);
    PostMessageW(program.dialog(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
}

// A drop as the system hands it over: a DROPFILES block of wide names in the
// receiving program's own memory (a handle of this process would mean
// nothing there), posted as WM_DROPFILES.
void PostDrop(const RunningDialog& program, const std::vector<std::string>& files, HWND target = nullptr) {
    std::wstring names;
    for (const std::string& file : files) {
        names += WideFromUtf8(file) + L'\0';
    }
    names += L'\0';
    std::vector<char> block(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
    void* there =
        VirtualAllocEx(program.process(), nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(there, nullptr);
    ASSERT_NE(WriteProcessMemory(program.process(), there, block.data(), block.size(), nullptr), 0);
    PostMessageW(target != nullptr ? target : program.dialog(), WM_DROPFILES, reinterpret_cast<WPARAM>(there),
                 0);
}

// One .bsp file dropped on the dialog loads it; several files, a folder or
// another kind of file are ignored: no box, nothing changes.
TEST_F(Win32Dialog, DroppingOneMapLoadsItAndAnythingElseIsIgnored) {
    EXPECT_NE(GetWindowLongW(program_.dialog(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    const std::string notes = Scratch("notes.txt");
    WriteFileBytes(PathOfText(notes), {'x'});
    const std::string folder = Scratch("folder.bsp");
    std::filesystem::create_directory(PathOfText(folder));
    for (const std::vector<std::string>& files :
         std::vector<std::vector<std::string>>{{SampleMap(), SampleMap()}, {notes}, {folder}}) {
        SCOPED_TRACE(files.front());
        PostDrop(program_, files);
        EXPECT_TRUE(program_.StaysAway("Error"));
        EXPECT_EQ(TextOf(program_.dialog()), kMainCaption);
    }
    program_.MoveSlider(4);
    PostDrop(program_, {SampleMap()});
    EXPECT_TRUE(WaitUntil([&] { return TextOf(program_.dialog()) == "Lumivex - sample.bsp"; }))
        << "the dropped map was not loaded";
    EXPECT_EQ(TextOf(program_.Control(kSkyName)), "desert");
    EXPECT_EQ(Send(program_.Control(kSlider), TBM_GETPOS, 0, 0), 10);
}

// A map dropped on the preview loads as one dropped on the main dialog;
// another kind of file is ignored there too.
TEST_F(Win32Dialog, ThePreviewTakesAMapDropToo) {
    const std::string other = Scratch("other.bsp");
    SmallMap("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"dusk\"\n}\n").WriteTo(other);
    const std::string notes = Scratch("notes.txt");
    WriteFileBytes(notes, Bytes{'x'});
    program_.Load(SampleMap());
    HWND preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(GetWindowLongW(preview, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    PostDrop(program_, {notes}, preview);
    EXPECT_FALSE(WaitUntil([&] { return TextOf(program_.dialog()) != "Lumivex - sample.bsp"; }, kAbsenceMs));
    PostDrop(program_, {other}, preview);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(program_.dialog()) == "Lumivex - other.bsp"; }));
    EXPECT_EQ(TextOf(program_.Control(kSkyName)), "dusk");
    EXPECT_TRUE(WaitUntil([&] {
        return program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - other.bsp") != nullptr;
    }));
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

// A name typed in full that is an existing file: the save dialog itself
// asks nothing; the one question is the program's, owned by the main dialog.
TEST_F(Win32Dialog, OverwritingAsksOnceAfterTheSaveDialogAndNoKeepsTheFile) {
    program_.Load(SampleMap());
    const std::string out = Scratch("taken.bsp");
    const Bytes old{'o', 'l', 'd'};
    WriteFileBytes(out, old);

    program_.StartSave(out);
    HWND save = program_.WaitForTopLevel(kSaveCaption);
    HWND prompt = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        prompt = program_.TopLevel(kSaveCaption);
        return prompt != nullptr && GetDlgItem(prompt, IDNO) != nullptr;
    })) << "no replace question";
    EXPECT_EQ(GetWindow(prompt, GW_OWNER), program_.dialog());
    EXPECT_EQ(TextOf(GetDlgItem(prompt, kMessageBoxText)),
              "taken.bsp already exists. Do you want to replace it?");
    Answer(prompt, IDNO);
    EXPECT_TRUE(program_.WaitGone(prompt));
    EXPECT_EQ(ReadFileBytes(out), old);
    // No shows the save dialog again.
    ASSERT_TRUE(WaitUntil([&] {
        save = program_.TopLevel(kSaveCaption);
        return save != nullptr && GetDlgItem(save, IDNO) == nullptr;
    }));
    Answer(save, IDCANCEL);
    EXPECT_TRUE(program_.WaitGone(save));
    EXPECT_TRUE(program_.StaysAway("Wooo-Hooo!"));

    program_.StartSave(out);
    ASSERT_TRUE(WaitUntil([&] {
        prompt = program_.TopLevel(kSaveCaption);
        return prompt != nullptr && GetDlgItem(prompt, IDNO) != nullptr;
    }));
    EXPECT_EQ(program_.OwnedBy(prompt), nullptr) << "a second box over the question";
    Answer(prompt, IDYES);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    EXPECT_EQ(ReadFileBytes(out).size(), ReadFileBytes(SampleMap()).size());
}

// The system asks only about the name as typed; the name the ".bsp" rule
// makes is asked about by the program, after the save dialog has closed.
TEST_F(Win32Dialog, ANameTheBspRuleMakesAsksBeforeReplacingAndNoShowsTheSaveDialogAgain) {
    program_.Load(SampleMap());
    const std::string out = Scratch("try.bsp");
    const Bytes old{'o', 'l', 'd'};
    WriteFileBytes(out, old);
    // The question carries the save dialog's caption: a box with a No button.
    const auto question = [&] {
        HWND box = nullptr;
        WaitUntil([&] {
            box = program_.TopLevel(kSaveCaption);
            return box != nullptr && GetDlgItem(box, IDNO) != nullptr;
        });
        return box != nullptr && GetDlgItem(box, IDNO) != nullptr ? box : nullptr;
    };

    program_.StartSave(Scratch("try"));
    HWND box = question();
    ASSERT_NE(box, nullptr) << "no question before replacing try.bsp";
    EXPECT_EQ(GetWindow(box, GW_OWNER), program_.dialog());
    EXPECT_EQ(TextOf(GetDlgItem(box, kMessageBoxText)), "try.bsp already exists. Do you want to replace it?");
    Answer(box, IDNO);
    EXPECT_TRUE(program_.WaitGone(box));
    HWND again = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        again = program_.TopLevel(kSaveCaption);
        return again != nullptr && GetDlgItem(again, IDNO) == nullptr;
    })) << "the save dialog did not come back after No";
    Answer(again, IDCANCEL);
    EXPECT_TRUE(program_.WaitGone(again));
    EXPECT_TRUE(program_.StaysAway("Wooo-Hooo!"));
    EXPECT_EQ(ReadFileBytes(out), old);

    program_.StartSave(Scratch("try"));
    box = question();
    ASSERT_NE(box, nullptr);
    Answer(box, IDYES);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    EXPECT_EQ(ReadFileBytes(out).size(), ReadFileBytes(SampleMap()).size());
    EXPECT_EQ(scratch_.Entries(), std::vector<std::string>{"try.bsp"});
}

// A map refused for its entity text: a box owned by the dialog asks; Yes
// loads the map (the sky field read-only where the text is kept as it is),
// No leaves the dialog as at start.
TEST_F(Win32Dialog, AMapRefusedForItsEntityTextLoadsOnlyAfterAYes) {
    const struct {
        const char* name;
        std::string text;
        const char* reason;
        const char* sky;
        bool read_only;
    } cases[] = {
        {"braces on one line", BracesOnOneLineText(), "Line 4 is incomplete", "desert", false},
        {"a value running on", ValueRunningOnText(),
         "Entity 0, key \"skyname\"\": the key holds a double quote, which would end it early in the map", "",
         true},
    };
    const std::string path = Scratch("refused.bsp");
    for (const auto& c : cases) {
        SmallMap(c.text).WriteTo(path);
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (yes ? ", Yes" : ", No"));
            program_.Load(SampleMap());
            program_.Load(path);
            HWND box = nullptr;
            ASSERT_TRUE(WaitUntil([&] {
                box = program_.OwnedBy(program_.dialog());
                return box != nullptr && GetDlgItem(box, IDNO) != nullptr;
            })) << "no question";
            EXPECT_EQ(
                TextOf(GetDlgItem(box, kMessageBoxText)),
                std::string("refused.bsp's entity text breaks the rules (") + c.reason +
                    "). Load it anyway, read as the game reads it (kept as it is where even that fails)?");
            Answer(box, yes ? IDYES : IDNO);
            EXPECT_TRUE(program_.WaitGone(box));
            const std::string title = yes ? "Lumivex - refused.bsp" : kMainCaption;
            EXPECT_TRUE(WaitUntil([&] { return TextOf(program_.dialog()) == title; }))
                << TextOf(program_.dialog());
            EXPECT_EQ(TextOf(program_.Control(kSkyName)), yes ? c.sky : "");
            const LONG_PTR style = GetWindowLongPtrA(program_.Control(kSkyName), GWL_STYLE);
            EXPECT_EQ((style & ES_READONLY) != 0, yes && c.read_only);
        }
    }
}

// "foo" typed with foo and foo.bsp present: one question, about foo.bsp,
// the file written; foo stays, and the preview's status line names foo.bsp.
TEST_F(Win32Dialog, OneQuestionAboutTheFileWrittenAndThePreviewNamesIt) {
    constexpr int kPreviewStatus = 1100;
    WriteFileBytes(Scratch("foo"), Bytes{1, 2, 3});
    WriteFileBytes(Scratch("foo.bsp"), Bytes{4, 5, 6});
    program_.Load(SampleMap());
    HWND preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr);
    HWND status = GetDlgItem(preview, kPreviewStatus);
    ASSERT_TRUE(WaitUntil([&] { return !TextOf(status).empty(); }));

    program_.StartSave(Scratch("foo"));
    std::vector<std::string> questions;
    HWND box = nullptr;
    for (;;) {
        // Every box with a No button is a question; the save's box ends it.
        if (!WaitUntil([&] {
                box = program_.TopLevel(kSaveCaption);
                return (box != nullptr && GetDlgItem(box, IDNO) != nullptr) ||
                       program_.TopLevel("Wooo-Hooo!") != nullptr;
            })) {
            break;
        }
        if (program_.TopLevel("Wooo-Hooo!") != nullptr) {
            break;
        }
        questions.push_back(TextOf(GetDlgItem(box, kMessageBoxText)));
        Answer(box, IDYES);
        EXPECT_TRUE(program_.WaitGone(box));
    }
    EXPECT_EQ(questions, std::vector<std::string>{"foo.bsp already exists. Do you want to replace it?"});
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    EXPECT_EQ(ReadFileBytes(Scratch("foo")), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadFileBytes(Scratch("foo.bsp")).size(), ReadFileBytes(SampleMap()).size());
    const std::string note = "Saved as foo.bsp";
    EXPECT_TRUE(WaitUntil([&] {
        const std::string text = TextOf(status);
        return text.size() > note.size() && text.compare(text.size() - note.size(), note.size(), note) == 0;
    })) << TextOf(status);
    // The next picture keeps the note.
    program_.MoveSlider(14);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(status).find("Brightness 1.4") != std::string::npos; }))
        << TextOf(status);
    EXPECT_NE(TextOf(status).find(note), std::string::npos) << TextOf(status);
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

// Folder and file names outside the system's code page, through the real
// file dialogs: the load names the map in both titles, the save writes what
// lumivex-cli writes on Linux, and the error box names the path as it is.
TEST_F(Win32Dialog, LoadsAndSavesInFoldersNamedOutsideTheCodePage) {
    const std::string expected_path = NativeMap("sample-p7-night.bsp");
    if (expected_path.empty()) {
        GTEST_SKIP() << "LUMIVEX_NATIVE_MAPS is not set: run through make test-windows";
    }
    const std::string folder = Scratch("карты\\地图\\😀");
    std::filesystem::create_directories(PathOfText(folder));
    const std::string map = folder + "\\образец.bsp";
    WriteFileBytes(PathOfText(map), ReadFileBytes(SampleMap()));

    program_.Load(map);
    EXPECT_EQ(TextOf(program_.dialog()), "Lumivex - образец.bsp");
    EXPECT_TRUE(WaitUntil([&] {
        return program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - образец.bsp") != nullptr;
    })) << "no preview named after the map";
    program_.MoveSlider(7);
    SetText(program_.Control(kSkyName), "night");
    program_.StartSave(folder + "\\выход");
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    EXPECT_TRUE(ReadFileBytes(PathOfText(folder + "\\выход.bsp")) == ReadFileBytes(expected_path))
        << "the dialog's map differs from lumivex-cli's";

    const std::string cut = folder + "\\короткая.bsp";
    Bytes bytes = ReadFileBytes(SampleMap());
    bytes.resize(100);
    WriteFileBytes(PathOfText(cut), bytes);
    program_.Load(cut);
    EXPECT_EQ(program_.AnswerBox("Error"),
              cut + " is too short to be a BSP file (100 bytes, the header alone takes 124)");
    EXPECT_EQ(TextOf(program_.dialog()), kMainCaption);
    PostMessageA(program_.dialog(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program_.WaitForExit(), 0);
}

// The field shows the map's Windows-1252 bytes as their characters, and a
// character the code page lacks is written as '?', never as a look-alike.
TEST_F(Win32Dialog, TheSkyNameTravelsAsWindows1252) {
    const std::string map = Scratch("high.bsp");
    SmallMap("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"\x80\xE9t\xE9\"\n}\n").WriteTo(map);
    program_.Load(map);
    EXPECT_EQ(TextOf(program_.Control(kSkyName)), "€été");
    const struct {
        const char* typed;
        const char* written;
        bool asks;  // about characters the code page lacks
    } cases[] = {{"€été", "\x80\xE9t\xE9", false}, {"Ωmega", "?mega", true}, {"sky 中😀", "sky ??", true}};
    // A question carries the save dialog's caption: a box with a No button.
    const auto question = [&] {
        HWND box = nullptr;
        WaitUntil([&] {
            box = program_.TopLevel(kSaveCaption);
            return box != nullptr && GetDlgItem(box, IDNO) != nullptr;
        });
        return box != nullptr && GetDlgItem(box, IDNO) != nullptr ? box : nullptr;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SetText(program_.Control(kSkyName), c.typed);
        const std::string out = Scratch("out.bsp");
        std::filesystem::remove(PathOfText(out));
        if (c.asks) {
            // No saves nothing; Yes goes on to the save dialog.
            for (const int answer : {IDNO, IDYES}) {
                Click(program_.Control(kSaveButton));
                HWND box = question();
                ASSERT_NE(box, nullptr) << "no question about the sky name";
                EXPECT_EQ(GetWindow(box, GW_OWNER), program_.dialog());
                EXPECT_EQ(TextOf(GetDlgItem(box, kMessageBoxText)),
                          "The sky name has characters the map cannot hold; they will be saved as '?'. Save "
                          "anyway?");
                Answer(box, answer);
                ASSERT_TRUE(program_.WaitGone(box));
            }
            HWND save = nullptr;
            ASSERT_TRUE(WaitUntil([&] {
                save = program_.TopLevel(kSaveCaption);
                return save != nullptr && GetDlgItem(save, IDNO) == nullptr;
            })) << "no save dialog after Yes";
            RunningDialog::ChooseFile(save, out);
        } else {
            program_.StartSave(out);
        }
        ASSERT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
        const Bytes entities = LumpOf(ReadFileBytes(PathOfText(out)), LUMP_ENTITIES);
        const std::string text(entities.begin(), entities.end());
        EXPECT_NE(text.find(std::string("\"skyname\" \"") + c.written + "\"\n"), std::string::npos) << text;
    }
}

// The window with the keyboard focus in the program's dialog thread.
HWND FocusOf(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
    return info.hwndFocus;
}

// The loop does no dialog keyboard handling: Enter on the focused "Load BSP"
// presses nothing, Tab moves no focus, Escape closes nothing.
TEST_F(Win32Dialog, EnterTabAndEscapeDoNothing) {
    // A click gives the button the focus, and it gets it back after the
    // cancelled open dialog.
    Click(program_.Control(kLoadButton));
    HWND open = program_.WaitForTopLevel(kLoadCaption);
    ASSERT_NE(open, nullptr);
    Answer(open, IDCANCEL);
    ASSERT_TRUE(program_.WaitGone(open));
    HWND focus = nullptr;
    WaitUntil([&] { return (focus = FocusOf(program_.dialog())) == program_.Control(kLoadButton); });
    ASSERT_EQ(focus, program_.Control(kLoadButton)) << "the button did not keep the focus";

    for (const WPARAM key : {WPARAM{VK_RETURN}, WPARAM{VK_TAB}, WPARAM{VK_ESCAPE}}) {
        SCOPED_TRACE(::testing::Message() << "key " << key);
        PostMessageA(focus, WM_KEYDOWN, key, 1);
        PostMessageA(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
        EXPECT_TRUE(program_.StaysAway(kLoadCaption));
        EXPECT_EQ(FocusOf(program_.dialog()), focus);
        EXPECT_EQ(program_.WaitForExit(0), -1);
    }
}

// A map that cannot be read shows its box, owned by the dialog, and the
// dialog goes on as at start: no map, no preview, the slider back. A save
// that cannot be written keeps the map, its slider and its preview. The
// program closes with status 0 afterwards, having written nothing.
TEST_F(Win32Dialog, FailedLoadsAndSavesShowTheirBoxAndTheDialogGoesOn) {
    const Bytes whole = ReadFileBytes(SampleMap());
    const std::string text = "not a map\r\n";
    const struct {
        const char* name;
        Bytes bytes;
        std::string message_start;  // the name is the test's own, added below
        const char* message_part;
    } cases[] = {
        {"short.bsp", Bytes(whole.begin(), whole.begin() + 100), "",
         " is too short to be a BSP file (100 bytes"},
        {"cut.bsp", Bytes(whole.begin(), whole.begin() + 200), "cut.bsp is damaged or cut short: its ",
         " lump reaches past the end of the file"},
        {"empty.bsp", Bytes{}, "", " is too short to be a BSP file (0 bytes"},
        {"note.bsp", Bytes(text.begin(), text.end()), "", " is "},
        {"old.bsp", SmallMap("{\n\"classname\" \"worldspawn\"\n}\n").Version(29).Build(), "",
         " is version 29, not 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string map = Scratch(c.name);
        WriteFileBytes(PathOfText(map), c.bytes);
        program_.Load(SampleMap());
        ASSERT_TRUE(WaitUntil([&] {
            return program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - sample.bsp") != nullptr;
        }));
        program_.MoveSlider(4);
        program_.Load(map);
        HWND owner = nullptr;
        const std::string message = program_.AnswerBox("Error", &owner);
        EXPECT_EQ(owner, program_.dialog());
        const std::string start = c.message_start.empty() ? map : c.message_start;
        EXPECT_EQ(message.substr(0, start.size()), start) << message;
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
        EXPECT_EQ(TextOf(program_.dialog()), kMainCaption);
        EXPECT_EQ(TextOf(program_.Control(kSkyName)), "");
        EXPECT_EQ(Send(program_.Control(kSlider), TBM_GETPOS, 0, 0), 10);
        EXPECT_EQ(TextOf(program_.Control(kFactor)), "1.0");
        EXPECT_TRUE(WaitUntil([&] {
            return program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - sample.bsp") == nullptr;
        }));
    }

    program_.Load(SampleMap());
    program_.MoveSlider(15);
    // A read-only file, replaced after the question: the save dialog lets it by.
    const std::string locked = Scratch("locked.bsp");
    WriteFileBytes(locked, Bytes{1, 2, 3});
    ASSERT_NE(SetFileAttributesW(WideFromUtf8(locked).c_str(), FILE_ATTRIBUTE_READONLY), 0);
    program_.StartSave(locked);
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        question = program_.TopLevel(kSaveCaption);
        return question != nullptr && GetDlgItem(question, IDNO) != nullptr;
    })) << "no replace question";
    Answer(question, IDYES);
    const std::string message = program_.AnswerBox("Error");
    EXPECT_EQ(message.rfind("Error opening " + locked + ": ", 0), 0U) << message;
    EXPECT_EQ(TextOf(program_.dialog()), "Lumivex - sample.bsp");
    EXPECT_EQ(TextOf(program_.Control(kSkyName)), "desert");
    EXPECT_EQ(Send(program_.Control(kSlider), TBM_GETPOS, 0, 0), 15);
    EXPECT_NE(program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - sample.bsp"), nullptr);
    program_.StartSave(Scratch("after.bsp"));
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");

    PostMessageA(program_.dialog(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program_.WaitForExit(), 0);
    EXPECT_EQ(ReadFileBytes(locked), (Bytes{1, 2, 3}));
    EXPECT_EQ(scratch_.Entries(), (std::vector<std::string>{"after.bsp", "cut.bsp", "empty.bsp", "locked.bsp",
                                                            "note.bsp", "old.bsp", "short.bsp"}));
    SetFileAttributesW(WideFromUtf8(locked).c_str(), FILE_ATTRIBUTE_NORMAL);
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

TEST_F(Win32Dialog, PreviewOpensBesideOnLoadFollowsTheSliderAndClosesAlone) {
    constexpr const char* kPreviewClass = "LumivexPreview";
    constexpr const char* kPreviewCaption = "Lumivex preview - sample.bsp";
    constexpr int kPreviewStatus = 1100;
    HWND preview = nullptr;
    const auto find_preview = [&] {
        return (preview = program_.TopLevelOfClass(kPreviewClass, kPreviewCaption)) != nullptr;
    };
    EXPECT_FALSE(WaitUntil(find_preview, kAbsenceMs)) << "a preview before any load";

    program_.Load(SampleMap());
    ASSERT_TRUE(WaitUntil(find_preview)) << "no preview after the load";
    EXPECT_TRUE(IsWindowVisible(preview));
    RECT main{};
    RECT own{};
    RECT work{};
    GetWindowRect(program_.dialog(), &main);
    GetWindowRect(preview, &own);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(own.top, main.top);
    // 1024 x 768 leaves no side the whole window: it is shrunk on the right,
    // on the work area, clear of the main dialog, its picture 4:3 still.
    EXPECT_EQ(own.left, main.right + 8);
    EXPECT_EQ(own.right, work.right);
    EXPECT_LE(own.bottom, work.bottom);
    RECT client{};
    GetClientRect(preview, &client);
    EXPECT_LT(client.right, 640);
    // Under the picture: two trackbar rows, the limit's row and the
    // settings' buttons of 26 pixels each beside the colour's four, the
    // status line of 30 and the keys' two lines of 56.
    EXPECT_NEAR(client.bottom - 190, client.right * 3 / 4, 1);

    HWND status = GetDlgItem(preview, kPreviewStatus);
    EXPECT_TRUE(
        WaitForText(status, "Brightness 1.0, shadows 1.0, lift 0, 15.35% of lighting bytes above 188"))
        << TextOf(status);
    program_.MoveSlider(15);
    EXPECT_TRUE(
        WaitForText(status, "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188"))
        << TextOf(status);
    Send(preview, WM_KEYDOWN, 'C', 0);
    EXPECT_TRUE(WaitForText(
        status, "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188 (shown in magenta)"))
        << TextOf(status);
    program_.MoveSlider(3);
    EXPECT_TRUE(WaitForText(
        status, "Brightness 0.3, shadows 1.0, lift 0, 0.00% of lighting bytes above 188 (shown in magenta)"))
        << TextOf(status);
    Send(preview, WM_KEYDOWN, 'V', 0);
    EXPECT_TRUE(WaitForText(status,
                            "Left: as loaded; right: brightness 0.3, shadows 1.0, lift 0, 0.00% of lighting "
                            "bytes above 188 (shown in magenta)"))
        << TextOf(status);
    Send(preview, WM_KEYDOWN, 'V', 0);
    EXPECT_TRUE(WaitForText(
        status, "Brightness 0.3, shadows 1.0, lift 0, 0.00% of lighting bytes above 188 (shown in magenta)"))
        << TextOf(status);
    EXPECT_EQ(TextOf(program_.Control(kFactor)), "0.3");
    EXPECT_EQ(TextOf(program_.dialog()), "Lumivex - sample.bsp");

    // Closing the preview leaves the tool running; the next load opens it again.
    PostMessageA(preview, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return IsWindow(preview) == 0; }));
    EXPECT_EQ(program_.WaitForExit(kAbsenceMs), -1);
    program_.Load(SampleMap());
    ASSERT_TRUE(WaitUntil(find_preview)) << "no preview after the second load";
    status = GetDlgItem(preview, kPreviewStatus);
    EXPECT_TRUE(
        WaitForText(status, "Brightness 1.0, shadows 1.0, lift 0, 15.35% of lighting bytes above 188"))
        << TextOf(status);

    // Closing the main dialog closes both and ends with status 0.
    PostMessageA(program_.dialog(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program_.WaitForExit(), 0);
    EXPECT_EQ(IsWindow(preview), 0);
}

// The preview's Shadows and Lift trackbars under its picture: their ranges
// and values, the picture's status line, and a save that applies them while
// the preview is open and, once it is closed, writes what lumivex-cli
// writes without them.
TEST_F(Win32Dialog, PreviewSlidersReachTheStatusAndTheSaveUntilThePreviewCloses) {
    constexpr int kShadows = 1101;
    constexpr int kShadowsValue = 1102;
    constexpr int kLift = 1103;
    constexpr int kLiftValue = 1104;
    program_.Load(SampleMap());
    HWND preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr);
    HWND shadows = GetDlgItem(preview, kShadows);
    HWND lift = GetDlgItem(preview, kLift);
    HWND status = GetDlgItem(preview, 1100);
    ASSERT_NE(shadows, nullptr);
    ASSERT_NE(lift, nullptr);
    EXPECT_EQ(ClassOf(shadows), "msctls_trackbar32");
    EXPECT_EQ(Send(shadows, TBM_GETRANGEMIN, 0, 0), 10);
    EXPECT_EQ(Send(shadows, TBM_GETRANGEMAX, 0, 0), 30);
    EXPECT_EQ(Send(shadows, TBM_GETPOS, 0, 0), 10);
    EXPECT_EQ(Send(lift, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(Send(lift, TBM_GETRANGEMAX, 0, 0), 64);
    EXPECT_EQ(Send(lift, TBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(TextOf(GetDlgItem(preview, kShadowsValue)), "1.0");
    EXPECT_EQ(TextOf(GetDlgItem(preview, kLiftValue)), "0");
    // The rows lie between the picture (4:3 over the client's width) and the
    // status line: the trackbars, the limit's, then the settings' buttons.
    RECT client{};
    GetClientRect(preview, &client);
    const auto rect_of = [&](HWND control) {
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, preview, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    EXPECT_EQ(rect_of(shadows).top, client.bottom - 190);
    EXPECT_EQ(rect_of(lift).top, client.bottom - 164);
    EXPECT_EQ(rect_of(GetDlgItem(preview, 1106)).top, client.bottom - 138);
    EXPECT_EQ(rect_of(GetDlgItem(preview, 1108)).top, client.bottom - 111);
    EXPECT_EQ(rect_of(GetDlgItem(preview, 1109)).top, client.bottom - 111);
    EXPECT_EQ(rect_of(status).top, client.bottom - 86);
    EXPECT_EQ(rect_of(GetDlgItem(preview, 1107)).top, client.bottom - 56);
    // The labels, the lines and the first button stand clear of the
    // window's left edge.
    for (HWND text :
         {GetWindow(shadows, GW_HWNDPREV), GetWindow(lift, GW_HWNDPREV), status, GetDlgItem(preview, 1108)}) {
        EXPECT_EQ(rect_of(text).left, 8) << TextOf(text);
    }

    const auto move = [&](HWND trackbar, int position) {
        Send(trackbar, TBM_SETPOS, TRUE, position);
        Send(preview, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(trackbar));
    };
    move(shadows, 16);
    move(lift, 16);
    EXPECT_EQ(TextOf(GetDlgItem(preview, kShadowsValue)), "1.6");
    EXPECT_EQ(TextOf(GetDlgItem(preview, kLiftValue)), "16");
    EXPECT_TRUE(
        WaitForText(status, "Brightness 1.0, shadows 1.6, lift 16, 36.71% of lighting bytes above 188"))
        << TextOf(status);
    program_.MoveSlider(15);
    EXPECT_TRUE(
        WaitForText(status, "Brightness 1.5, shadows 1.6, lift 16, 87.95% of lighting bytes above 188"))
        << TextOf(status);

    // The save while the preview shows the curve: what the core writes with it.
    program_.MoveSlider(7);
    SetText(program_.Control(kSkyName), "night");
    const std::string curved = Scratch("curved.bsp");
    program_.StartSave(curved);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    const std::string reference = Scratch("reference.bsp");
    LoadMapForEditing(SampleMap().c_str(), "sample.bsp");
    SaveAdjustedMap(
        7, "night", [&] { return std::optional<std::string>(reference); }, LightingCurve{16, 16});
    ReleaseMap();
    EXPECT_TRUE(ReadFileBytes(curved) == ReadFileBytes(reference)) << "the save did not apply the curve";

    // Closed, the preview's curve is gone from the next save.
    PostMessageA(preview, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindow(preview) == 0; }));
    const std::string plain = Scratch("plain.bsp");
    program_.StartSave(plain);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    EXPECT_FALSE(ReadFileBytes(plain) == ReadFileBytes(curved));
    const std::string expected_path = NativeMap("sample-p7-night.bsp");
    if (expected_path.empty()) {
        GTEST_SKIP() << "LUMIVEX_NATIVE_MAPS is not set: run through make test-windows";
    }
    EXPECT_TRUE(ReadFileBytes(plain) == ReadFileBytes(expected_path))
        << "the closed preview's curve was saved";
}

// A click on the preview's picture picks the face's brush entity, Ctrl+click
// its light styles: the status line names the pick and Save writes what
// lumivex-cli writes with --only-model or --only-style; Escape and the
// preview's closing give the whole map back.
TEST_F(Win32Dialog, APickInThePreviewReachesTheStatusAndTheSave) {
    const std::string world_path = NativeMap("sample-p15-world.bsp");
    const std::string style_path = NativeMap("sample-p15-style0.bsp");
    if (world_path.empty()) {
        GTEST_SKIP() << "LUMIVEX_NATIVE_MAPS is not set: run through make test-windows";
    }
    program_.Load(SampleMap());
    HWND preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr);
    HWND status = GetDlgItem(preview, 1100);
    program_.MoveSlider(15);
    ASSERT_TRUE(
        WaitForText(status, "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188"))
        << TextOf(status);
    EXPECT_NE(TextOf(GetDlgItem(preview, 1107)).find("Shift+click: texture"), std::string::npos);
    const auto click = [&](WPARAM keys, int x, int y) {
        Send(preview, WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(x, y));
        Send(preview, WM_LBUTTONUP, keys, MAKELPARAM(x, y));
    };
    // The first of a few points of the picture where the click picks what
    // the status line then names.
    const auto pick = [&](WPARAM keys, const std::string& named) {
        RECT client{};
        GetClientRect(preview, &client);
        for (const auto& [x, y] : {std::pair{2, 2}, std::pair{4, 3}, std::pair{2, 3}, std::pair{4, 2}}) {
            click(keys, client.right * x / 6, client.bottom * y / 6);
            if (WaitUntil([&] { return TextOf(status).find(named) != std::string::npos; }, 2000)) {
                return true;
            }
        }
        return false;
    };
    const struct {
        WPARAM keys;
        const char* named;
        const std::string& cli_map;
    } cases[] = {
        {0, "; only the world, ", world_path},
        {MK_CONTROL, "; only light style 0, ", style_path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        ASSERT_TRUE(pick(c.keys, c.named)) << TextOf(status);
        const std::string out = Scratch("picked.bsp");
        DeleteFileA(out.c_str());
        program_.StartSave(out);
        EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
        EXPECT_TRUE(ReadFileBytes(out) == ReadFileBytes(c.cli_map)) << "the save differs from lumivex-cli's";
    }
    // A drag from a face only turns the view.
    Send(preview, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    Send(preview, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(140, 100));
    Send(preview, WM_LBUTTONUP, 0, MAKELPARAM(140, 100));
    Send(preview, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] {
        const std::string line = TextOf(status);
        return line.rfind("Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188", 0) ==
                   0 &&
               line.find("; only") == std::string::npos;
    })) << TextOf(status);

    ASSERT_TRUE(pick(0, "; only the world, ")) << TextOf(status);
    PostMessageA(preview, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindow(preview) == 0; }));
    const std::string closed = Scratch("closed.bsp");
    program_.StartSave(closed);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    EXPECT_FALSE(ReadFileBytes(closed) == ReadFileBytes(world_path)) << "the closed preview's pick was saved";
}

// The colour's four trackbars beside the curve's, at 0 to 200 from 100:
// they keep the keys (the arrows step them), name the colour in the status
// line, and a save with them set writes what lumivex-cli writes at the same
// values; a closed preview's colour is saved no more.
TEST_F(Win32Dialog, PreviewColourSlidersReachTheStatusAndTheSave) {
    constexpr int kFirstColour = 1110;
    program_.Load(SampleMap());
    HWND preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr);
    HWND status = GetDlgItem(preview, 1100);
    RECT client{};
    GetClientRect(preview, &client);
    std::vector<HWND> trackbars;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        HWND trackbar = GetDlgItem(preview, kFirstColour + 2 * i);
        ASSERT_NE(trackbar, nullptr);
        EXPECT_EQ(ClassOf(trackbar), "msctls_trackbar32");
        EXPECT_EQ(Send(trackbar, TBM_GETRANGEMIN, 0, 0), 0);
        EXPECT_EQ(Send(trackbar, TBM_GETRANGEMAX, 0, 0), 200);
        EXPECT_EQ(Send(trackbar, TBM_GETPOS, 0, 0), 100);
        EXPECT_EQ(TextOf(GetDlgItem(preview, kFirstColour + 2 * i + 1)), "100");
        // The right half of the rows under the picture, one row each.
        RECT rect{};
        GetWindowRect(trackbar, &rect);
        MapWindowPoints(nullptr, preview, reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_GE(rect.left, client.right / 2);
        EXPECT_EQ(rect.top, client.bottom - 190 + 26 * i);
        trackbars.push_back(trackbar);
    }
    // The arrows reach a trackbar that has the focus: one steps it, and its
    // value and the picture follow.
    Send(trackbars[0], WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_TRUE(WaitUntil([&] { return Send(trackbars[0], TBM_GETPOS, 0, 0) == 101; }));
    EXPECT_TRUE(WaitForText(GetDlgItem(preview, kFirstColour + 1), "101"));

    const auto move = [&](HWND trackbar, int position) {
        Send(trackbar, TBM_SETPOS, TRUE, position);
        Send(preview, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(trackbar));
    };
    const int values[] = {60, 80, 90, 130};
    for (int i = 0; i < 4; ++i) {
        move(trackbars[static_cast<std::size_t>(i)], values[i]);
    }
    program_.MoveSlider(12);
    EXPECT_TRUE(WaitUntil([&] {
        return TextOf(status).find(", saturation 60, tint 80,90,130") != std::string::npos &&
               TextOf(status).rfind("Brightness 1.2,", 0) == 0;
    })) << TextOf(status);

    const std::string coloured = Scratch("coloured.bsp");
    program_.StartSave(coloured);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    LoadMapForEditing(SampleMap().c_str(), "sample.bsp");
    const std::string reference = Scratch("reference.bsp");
    AdjustmentSettings settings;
    settings.slider_position = 12;
    settings.colour = {60, {80, 90, 130}};
    SaveAdjustedMap(settings, sky_text, [&] { return std::optional<std::string>(reference); });
    ReleaseMap();
    EXPECT_TRUE(ReadFileBytes(coloured) == ReadFileBytes(reference)) << "the save did not apply the colour";

    PostMessageA(preview, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindow(preview) == 0; }));
    const std::string plain = Scratch("plain.bsp");
    program_.StartSave(plain);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    EXPECT_FALSE(ReadFileBytes(plain) == ReadFileBytes(coloured)) << "the closed preview's colour was saved";
    const std::string expected_path = NativeMap("sample-p12-s60-t80-90-130.bsp");
    if (expected_path.empty()) {
        GTEST_SKIP() << "LUMIVEX_NATIVE_MAPS is not set: run through make test-windows";
    }
    EXPECT_TRUE(ReadFileBytes(coloured) == ReadFileBytes(expected_path))
        << "the dialog's coloured map differs from lumivex-cli's";
}

// The limit's list and "Keep hue" beside the trackbars shade the picture,
// name themselves in the status line and reach the save; a new preview
// starts from the stock engine's limit with the hue not kept.
TEST_F(Win32Dialog, PreviewLimitAndKeepHueReachTheStatusAndTheSave) {
    constexpr int kLimit = 1105;
    constexpr int kKeepHue = 1106;
    program_.Load(SampleMap());
    HWND preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr);
    HWND limit = GetDlgItem(preview, kLimit);
    HWND keep_hue = GetDlgItem(preview, kKeepHue);
    HWND status = GetDlgItem(preview, 1100);
    ASSERT_NE(limit, nullptr);
    ASSERT_NE(keep_hue, nullptr);
    EXPECT_EQ(ClassOf(limit), "ComboBox");
    EXPECT_EQ(Send(limit, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(Send(limit, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(TextOf(keep_hue), "Keep hue");
    EXPECT_EQ(Send(keep_hue, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    program_.MoveSlider(15);
    Send(limit, CB_SETCURSEL, 1, 0);
    Send(preview, WM_COMMAND, MAKEWPARAM(kLimit, CBN_SELCHANGE), reinterpret_cast<LPARAM>(limit));
    EXPECT_TRUE(
        WaitForText(status, "Brightness 1.5, shadows 1.0, lift 0, 24.80% of lighting bytes above 255"))
        << TextOf(status);
    Send(limit, CB_SETCURSEL, 0, 0);
    Send(preview, WM_COMMAND, MAKEWPARAM(kLimit, CBN_SELCHANGE), reinterpret_cast<LPARAM>(limit));
    Send(keep_hue, BM_SETCHECK, BST_CHECKED, 0);
    Send(preview, WM_COMMAND, MAKEWPARAM(kKeepHue, BN_CLICKED), reinterpret_cast<LPARAM>(keep_hue));
    EXPECT_TRUE(WaitForText(
        status, "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188, hue kept"))
        << TextOf(status);

    const std::string kept = Scratch("kept.bsp");
    program_.StartSave(kept);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    const std::string reference = Scratch("reference.bsp");
    LoadMapForEditing(SampleMap().c_str(), "sample.bsp");
    AdjustmentSettings settings;
    settings.slider_position = 15;
    settings.keep_hue = true;
    SaveAdjustedMap(settings, sky_text, [&] { return std::optional<std::string>(reference); });
    ReleaseMap();
    EXPECT_TRUE(ReadFileBytes(kept) == ReadFileBytes(reference)) << "the save did not keep the hue";

    PostMessageA(preview, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindow(preview) == 0; }));
    const std::string plain = Scratch("plain.bsp");
    program_.StartSave(plain);
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    EXPECT_FALSE(ReadFileBytes(plain) == ReadFileBytes(kept)) << "the closed preview's hue rule was saved";
}

// The preview's sky follows the sky-name field as it is typed: a sky wall
// ahead of the start shows the rt image of a named sky whose images lie
// beside the map, and the flat colour for a name without images and for
// one a save would refuse, even where images of that name exist.
TEST_F(Win32Dialog, ThePreviewsSkyFollowsTheSkyFieldAsItIsTyped) {
    SkyWallAhead("cloudy").WriteTo(scratch_.path() / "sky.bsp");
    constexpr std::array<std::uint8_t, 3> kDesert = {220, 10, 10};
    constexpr std::array<std::uint8_t, 3> kRefused = {10, 200, 10};
    constexpr std::array<std::uint8_t, 3> kOtherSides = {9, 9, 9};
    std::filesystem::create_directories(scratch_.path() / "gfx" / "env");
    for (const auto& [name, colour] : {std::pair{"desert", kDesert}, std::pair{"$include", kRefused}}) {
        for (const char* side : SKY_SIDES) {
            WriteFileBytes(scratch_.path() / SkyImagePath(name, side, ".tga"),
                           TgaFile({1, 1, {std::string(side) == "rt" ? colour : kOtherSides}}));
        }
    }
    program_.Load(Scratch("sky.bsp"));
    HWND preview = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        return (preview = program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - sky.bsp")) != nullptr;
    })) << "no preview after the load";
    RECT client{};
    GetClientRect(preview, &client);
    // The middle of the picture, above the two slider rows and the status line.
    const POINT middle{client.right / 2, (client.bottom - 72) / 2};
    std::array<std::uint8_t, 3> shown{};
    const auto shows = [&](const std::array<std::uint8_t, 3>& colour) {
        return WaitUntil([&] { return (shown = ShownColourAt(preview, middle)) == colour; });
    };
    const auto text = [](const std::array<std::uint8_t, 3>& colour) {
        return std::to_string(colour[0]) + " " + std::to_string(colour[1]) + " " + std::to_string(colour[2]);
    };
    EXPECT_TRUE(shows(SKY_COLOUR)) << "the map's sky has no images, yet the preview shows " << text(shown);

    const struct {
        const char* typed;
        std::array<std::uint8_t, 3> colour;
    } cases[] = {
        {"deser", SKY_COLOUR}, {"desert", kDesert},      {"$include", SKY_COLOUR},
        {"desert", kDesert},   {"des\"ert", SKY_COLOUR}, {"", SKY_COLOUR},
    };
    HWND field = program_.Control(kSkyName);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeOver(field, c.typed);
        ASSERT_EQ(TextOf(field), c.typed);
        EXPECT_TRUE(shows(c.colour)) << "expected " << text(c.colour) << ", shown " << text(shown);
        // The flat colour may show before the last character's picture: it must stay.
        EXPECT_FALSE(
            WaitUntil([&] { return (shown = ShownColourAt(preview, middle)) != c.colour; }, kAbsenceMs))
            << "then " << text(shown);
    }
}

// How many pictures the preview has shaded: a property it keeps for us.
// Ctrl+P as the keyboard gives it, to the main dialog made the foreground.
void PressCtrlP(HWND dialog) {
    SetForegroundWindow(dialog);
    WaitUntil([&] { return GetForegroundWindow() == dialog; });
    INPUT keys[4] = {};
    const WORD codes[4] = {VK_CONTROL, 'P', 'P', VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = codes[i];
        keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, keys, sizeof(INPUT));
}

// Ctrl+P brings a closed preview back where the user left it, at the
// slider as it is; before any load it opens nothing.
TEST_F(Win32Dialog, CtrlPReopensTheClosedPreviewWhereItWas) {
    constexpr int kPreviewStatus = 1100;
    const auto find = [&] {
        return program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - sample.bsp");
    };
    PressCtrlP(program_.dialog());
    EXPECT_FALSE(
        WaitUntil([&] { return program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - ") != nullptr; },
                  kAbsenceMs));

    program_.Load(SampleMap());
    HWND preview = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (preview = find()) != nullptr; }));
    RECT first{};
    GetWindowRect(preview, &first);
    const RECT moved{first.left - 30, first.top + 20, first.right - 60, first.bottom - 10};
    MoveWindow(preview, moved.left, moved.top, moved.right - moved.left, moved.bottom - moved.top, TRUE);
    program_.MoveSlider(14);
    PostMessageA(preview, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindow(preview) == 0; }));

    PressCtrlP(program_.dialog());
    ASSERT_TRUE(WaitUntil([&] { return (preview = find()) != nullptr; })) << "Ctrl+P opened no preview";
    RECT again{};
    GetWindowRect(preview, &again);
    EXPECT_EQ(again.left, moved.left);
    EXPECT_EQ(again.top, moved.top);
    EXPECT_EQ(again.right, moved.right);
    EXPECT_EQ(again.bottom, moved.bottom);
    HWND status = GetDlgItem(preview, kPreviewStatus);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(status).rfind("Brightness 1.4", 0) == 0; })) << TextOf(status);
    EXPECT_EQ(TextOf(program_.dialog()), "Lumivex - sample.bsp");
}

// The small "Preview" button beside Save BSP does what Ctrl+P does: nothing
// before a load, then the closed preview back at the slider as it is.
TEST_F(Win32Dialog, ThePreviewButtonReopensTheClosedPreview) {
    Click(program_.Control(kPreviewButton));
    EXPECT_FALSE(
        WaitUntil([&] { return program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - ") != nullptr; },
                  kAbsenceMs));
    program_.Load(SampleMap());
    HWND preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr);
    program_.MoveSlider(13);
    PostMessageA(preview, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindow(preview) == 0; }));
    Click(program_.Control(kPreviewButton));
    preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr) << "the button opened no preview";
    HWND status = GetDlgItem(preview, 1100);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(status).rfind("Brightness 1.3", 0) == 0; })) << TextOf(status);
    EXPECT_EQ(TextOf(program_.Control(kFactor)), "1.3");
}

// The height a static's words take, wrapped at its width in the dialog
// font the preview's controls use.
int WrappedTextHeight(HWND control) {
    RECT rect{};
    GetClientRect(control, &rect);
    const std::wstring text = WideFromUtf8(TextOf(control));
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return rect.bottom - rect.top;
}

// The width a control's caption takes on one line in the dialog font.
int CaptionWidth(HWND control) {
    RECT rect{};
    const std::wstring text = WideFromUtf8(TextOf(control));
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return rect.right - rect.left;
}

// The longest status line (clipping shown, a save's note after it) shows
// whole: wrapped as placed on this 1024 x 768 screen, on one line at 640
// pixels wide, wrapped again at 400; the view's keys are listed under it,
// whole as well, and the settings' buttons show whole inside the margins.
TEST_F(Win32Dialog, TheStatusLineWrapsWholeAndTheKeysAreListedUnderIt) {
    program_.Load(SampleMap());
    HWND preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr);
    HWND status = GetDlgItem(preview, 1100);
    HWND keys = GetDlgItem(preview, 1107);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(
        TextOf(keys),
        "Drag to turn, arrow keys or W/A/S/D to move, T: start or top view, C: clipping, V: split before "
        "and after\nClick: brush entity, Shift+click: texture, Ctrl+click: light styles, Esc: clear the "
        "selection");
    program_.MoveSlider(15);
    Send(preview, WM_KEYDOWN, 'C', 0);
    program_.StartSave(Scratch("lit.bsp"));
    EXPECT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    const std::string whole =
        "Brightness 1.5, shadows 1.0, lift 0, 55.52% of lighting bytes above 188 (shown in magenta)  "
        "\xE2\x80\x94  Saved as lit.bsp";
    EXPECT_TRUE(WaitForText(status, whole)) << TextOf(status);

    RECT placed{};
    GetWindowRect(preview, &placed);
    const struct {
        const char* name;
        int width;  // of the window's frame
        bool wraps;
    } cases[] = {
        {"as placed", placed.right - placed.left, true},
        {"640 pixels wide", 640, false},
        {"400 pixels wide", 400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoveWindow(preview, placed.left, placed.top, c.width, placed.bottom - placed.top, TRUE);
        RECT client{};
        GetClientRect(preview, &client);
        for (HWND line : {status, keys}) {
            SCOPED_TRACE(TextOf(line));
            RECT rect{};
            GetWindowRect(line, &rect);
            MapWindowPoints(nullptr, preview, reinterpret_cast<POINT*>(&rect), 2);
            EXPECT_LE(WrappedTextHeight(line), rect.bottom - rect.top);
            EXPECT_LE(rect.right, client.right);
            EXPECT_LE(rect.bottom, client.bottom);
        }
        for (const int id : {1108, 1109}) {
            HWND button = GetDlgItem(preview, id);
            SCOPED_TRACE(TextOf(button));
            RECT rect{};
            GetWindowRect(button, &rect);
            MapWindowPoints(nullptr, preview, reinterpret_cast<POINT*>(&rect), 2);
            EXPECT_GE(rect.left, 8);
            EXPECT_LE(rect.right, client.right - 8);
            EXPECT_LE(rect.bottom, client.bottom);
            // The button's edges take a few pixels either side.
            EXPECT_LE(CaptionWidth(button) + 8, rect.right - rect.left);
        }
        // Two lines of the font where one is too short for it.
        const int one_line = WrappedTextHeight(GetDlgItem(preview, 1102));
        EXPECT_EQ(WrappedTextHeight(status) > one_line, c.wraps) << WrappedTextHeight(status);
    }
}

// A click and keys as the user gives them, through the system's input.
void ClickAt(HWND window, POINT client_point) {
    ClientToScreen(window, &client_point);
    SetCursorPos(client_point.x, client_point.y);
    INPUT clicks[2] = {};
    for (int i = 0; i < 2; ++i) {
        clicks[i].type = INPUT_MOUSE;
        clicks[i].mi.dwFlags = i == 0 ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    }
    SendInput(2, clicks, sizeof(INPUT));
}

void PressKey(WORD key) {
    INPUT keys[2] = {};
    for (int i = 0; i < 2; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = key;
        keys[i].ki.dwFlags = i == 1 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(2, keys, sizeof(INPUT));
}

// The window with the keyboard focus in the thread of this one.
HWND FocusOfThreadOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// A trackbar clicked keeps the focus: Right moves it and leaves the view
// where it was (under Wine it once moved the view). The picture clicked
// takes the view's keys again.
TEST_F(Win32Dialog, AClickedTrackbarTakesTheArrowsAndThePictureTheViewKeys) {
    program_.Load(SampleMap());
    HWND preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr);
    HWND shadows = GetDlgItem(preview, 1101);
    HWND status = GetDlgItem(preview, 1100);
    EXPECT_NE(GetWindowLongW(shadows, GWL_STYLE) & WS_TABSTOP, 0);
    EXPECT_NE(GetWindowLongW(GetDlgItem(preview, 1103), GWL_STYLE) & WS_TABSTOP, 0);
    ASSERT_TRUE(
        WaitForText(status, "Brightness 1.0, shadows 1.0, lift 0, 15.35% of lighting bytes above 188"))
        << TextOf(status);
    RECT client{};
    GetClientRect(preview, &client);
    // A few points of the picture, which show whether the view moved.
    std::vector<POINT> points;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            points.push_back({client.right * i / 4, (client.bottom - 190) * j / 4});
        }
    }
    const auto picture = [&] {
        std::vector<std::array<std::uint8_t, 3>> colours;
        for (const POINT& point : points) {
            colours.push_back(ShownColourAt(preview, point));
        }
        return colours;
    };
    const auto at_start = picture();
    SetForegroundWindow(preview);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == preview; }));

    // The trackbar's handle stands at its left end, at the neutral step.
    RECT bar{};
    GetClientRect(shadows, &bar);
    ClickAt(shadows, {10, (bar.bottom - bar.top) / 2});
    ASSERT_TRUE(WaitUntil([&] { return FocusOfThreadOf(preview) == shadows; })) << "the click gave no focus";
    const LRESULT clicked = Send(shadows, TBM_GETPOS, 0, 0);
    PressKey(VK_RIGHT);
    EXPECT_TRUE(WaitUntil([&] { return Send(shadows, TBM_GETPOS, 0, 0) == clicked + 1; }));
    EXPECT_EQ(FocusOfThreadOf(preview), shadows);
    PressKey(VK_LEFT);
    EXPECT_TRUE(WaitUntil([&] { return Send(shadows, TBM_GETPOS, 0, 0) == clicked; }));
    // Back at the same steps, the picture is the one from the start: the view never moved.
    Send(shadows, TBM_SETPOS, TRUE, 10);
    Send(preview, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 10), reinterpret_cast<LPARAM>(shadows));
    EXPECT_TRUE(
        WaitForText(status, "Brightness 1.0, shadows 1.0, lift 0, 15.35% of lighting bytes above 188"))
        << TextOf(status);
    EXPECT_TRUE(WaitUntil([&] { return picture() == at_start; })) << "the view moved";

    ClickAt(preview, points[4]);
    ASSERT_TRUE(WaitUntil([&] { return FocusOfThreadOf(preview) == preview; }));
    // The click picked what it landed on too; Esc drops the pick and its outline.
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return picture() == at_start; })) << "Esc left the pick";
    PressKey(VK_UP);
    EXPECT_TRUE(WaitUntil([&] { return picture() != at_start; }))
        << "Up on the picture did not move the view";
    EXPECT_EQ(Send(shadows, TBM_GETPOS, 0, 0), 10);
}

void PressShiftTab() {
    INPUT keys[4] = {};
    const WORD codes[4] = {VK_SHIFT, VK_TAB, VK_TAB, VK_SHIFT};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = codes[i];
        keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, keys, sizeof(INPUT));
}

// Tab goes from the picture through both trackbars, the limit's list,
// "Keep hue", the settings' two buttons and the colour's four trackbars,
// and back to the picture;
// Shift+Tab goes the other way.
TEST_F(Win32Dialog, TabGoesRoundThePreviewsPictureAndControls) {
    program_.Load(SampleMap());
    HWND preview = program_.WaitForPreview("sample.bsp");
    ASSERT_NE(preview, nullptr);
    SetForegroundWindow(preview);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == preview; }));
    RECT client{};
    GetClientRect(preview, &client);
    ClickAt(preview, {client.right / 2, (client.bottom - 190) / 2});
    ASSERT_TRUE(WaitUntil([&] { return FocusOfThreadOf(preview) == preview; }));
    const auto item = [&](int id) { return GetDlgItem(preview, id); };
    const HWND round[] = {item(1101), item(1103), item(1105), item(1106), item(1108), item(1109),
                          item(1110), item(1112), item(1114), item(1116), preview};
    for (HWND next : round) {
        SCOPED_TRACE(ClassOf(next) + " " + std::to_string(GetDlgCtrlID(next)));
        PressKey(VK_TAB);
        // One step missed puts every later one out of step: stop at the first.
        ASSERT_TRUE(WaitUntil([&] { return FocusOfThreadOf(preview) == next; }))
            << "the focus is on " << ClassOf(FocusOfThreadOf(preview)) << " "
            << GetDlgCtrlID(FocusOfThreadOf(preview));
    }
    PressShiftTab();
    EXPECT_TRUE(WaitUntil([&] { return FocusOfThreadOf(preview) == item(1116); }));
    // Tabbed to, a colour trackbar takes its arrows and keeps the focus.
    PressKey(VK_LEFT);
    EXPECT_TRUE(WaitForText(item(1117), "99"));
    EXPECT_EQ(FocusOfThreadOf(preview), item(1116));
    for (const int id : {1114, 1112, 1110, 1109, 1108, 1106, 1105}) {
        SCOPED_TRACE(id);
        PressShiftTab();
        EXPECT_TRUE(WaitUntil([&] { return FocusOfThreadOf(preview) == item(id); }))
            << "the focus is on " << ClassOf(FocusOfThreadOf(preview));
    }
    // Tabbed to, the limit's list takes its arrows and keeps the focus.
    HWND status = item(1100);
    PressKey(VK_DOWN);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(status).find("above 255") != std::string::npos; }))
        << TextOf(status);
    EXPECT_EQ(FocusOfThreadOf(preview), item(1105));
    // Tabbed to and pressed, "Copy command line" copies and keeps the focus.
    PressKey(VK_TAB);
    PressKey(VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return FocusOfThreadOf(preview) == item(1108); }));
    PressKey(VK_SPACE);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(status).find("Command line copied") != std::string::npos; }))
        << TextOf(status);
    EXPECT_EQ(FocusOfThreadOf(preview), item(1108));
}

std::intptr_t PicturesOf(HWND preview) {
    return reinterpret_cast<std::intptr_t>(GetPropA(preview, "LumivexPreviewPictures"));
}

// 20 quick slider steps, queued as a drag queues them: the preview shades a
// few pictures, not one a step, and ends on the last. LUMIVEX_BURST_MAP names
// a bigger map to time (bench/README.md quotes the figure).
TEST_F(Win32Dialog, AQuickBurstOfSliderStepsShadesFewPicturesAndEndsOnTheLast) {
    const char* burst_map = std::getenv("LUMIVEX_BURST_MAP");
    const std::string map = burst_map != nullptr ? WindowsPathOf(burst_map) : SampleMap();
    const std::string title = map.substr(map.find_last_of('\\') + 1);
    program_.Load(map);
    HWND preview = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        return (preview = program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - " + title)) !=
               nullptr;
    }));
    HWND status = GetDlgItem(preview, 1100);
    const auto settled = [&] {
        return PicturesOf(preview) > 0 && GetUpdateRect(preview, nullptr, FALSE) == 0;
    };
    ASSERT_TRUE(WaitUntil(settled)) << "the preview never painted";
    const std::intptr_t before = PicturesOf(preview);

    HWND slider = program_.Control(kSlider);
    const ULONGLONG start = GetTickCount64();
    for (int step = 1; step <= 20; ++step) {
        const int position = step % 2 == 0 ? step : 20 - step;
        PostMessageA(slider, TBM_SETPOS, TRUE, position);
        PostMessageA(program_.dialog(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position),
                     reinterpret_cast<LPARAM>(slider));
    }
    ASSERT_TRUE(WaitUntil([&] { return TextOf(status).rfind("Brightness 2.0, ", 0) == 0 && settled(); }))
        << TextOf(status);
    const ULONGLONG elapsed = GetTickCount64() - start;
    const std::intptr_t shaded = PicturesOf(preview) - before;
    std::printf("burst of 20 steps on %s: %d pictures, settled in %llu ms\n", title.c_str(),
                static_cast<int>(shaded), elapsed);
    EXPECT_GE(shaded, 1);
    EXPECT_LE(shaded, 4);
    EXPECT_EQ(TextOf(program_.Control(kFactor)), "2.0");
}

// A map of 65,535 copies of one wall takes seconds a picture: while its
// first is drawn the main dialog answers at once and its slider moves, and
// closing ends the drawing and the program at once.
TEST_F(Win32Dialog, TheMainDialogAnswersWhileASlowMapIsDrawn) {
    const std::string slow = Scratch("slow.bsp");
    CopiesOfOneWall(65535).Builder().WriteTo(PathOfText(slow));
    program_.Load(slow);
    HWND preview = program_.WaitForPreview("slow.bsp");
    ASSERT_NE(preview, nullptr);
    const ULONGLONG asked = GetTickCount64();
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutA(program_.dialog(), WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result), 0)
        << "the main dialog does not answer";
    program_.MoveSlider(15);
    EXPECT_EQ(TextOf(program_.Control(kFactor)), "1.5");
    EXPECT_LT(GetTickCount64() - asked, 2000U);
    EXPECT_EQ(PicturesOf(preview), 0) << "the slow map's picture was done before the dialog was asked";

    const ULONGLONG closing = GetTickCount64();
    PostMessageA(program_.dialog(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program_.WaitForExit(), 0);
    EXPECT_LT(GetTickCount64() - closing, 3000U);
}

// A map of 20,069 texture names and a WAD of 2,000,000 entries named 4
// times, whose scene takes a second and more to build, dropped on the
// dialog: from the drop until its preview's first picture shows, the main
// dialog answers each message within 100 ms.
TEST_F(Win32Dialog, AnswersThroughoutTheLoadOfAMapOfManyWadEntries) {
    const std::string map = Scratch("many.bsp");
    ManyExternalTextures(20069, "big.wad", 4).Builder().WriteTo(PathOfText(map));
    WriteFileBytes(PathOfText(Scratch("big.wad")), WadOfManyEntries(2000000));
    PostDrop(program_, {map});
    const ULONGLONG dropped = GetTickCount64();
    ULONGLONG longest = 0;
    int answered = 0;
    bool pictured = false;
    while (!pictured && GetTickCount64() - dropped < kWaitMs * 4) {
        const ULONGLONG asked = GetTickCount64();
        DWORD_PTR result = 0;
        if (SendMessageTimeoutA(program_.dialog(), WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result) != 0) {
            ++answered;
        }
        const ULONGLONG waited = GetTickCount64() - asked;
        if (waited > longest) {
            longest = waited;
        }
        HWND preview = program_.TopLevelOfClass("LumivexPreview", "Lumivex preview - many.bsp");
        pictured = preview != nullptr && TextOf(GetDlgItem(preview, 1100)).rfind("Brightness 1.0, ", 0) == 0;
        Sleep(10);
    }
    std::printf("load and first picture in %llu ms; the longest answer %llu ms\n", GetTickCount64() - dropped,
                longest);
    ASSERT_TRUE(pictured) << "the first picture never came";
    EXPECT_LT(longest, 100U);
    EXPECT_GT(answered, 5);
}

}  // namespace
}  // namespace lumivex::fixtures
