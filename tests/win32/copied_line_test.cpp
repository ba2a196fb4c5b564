// The preview's "Copy command line" and "Save settings…" on Windows, under
// Wine: the line run by cmd.exe, and lumivex-cli.exe run with the saved
// file, write the copy Save BSP writes at the same settings, a sky name
// outside ASCII through its exact bytes; the line never over the map.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "fixtures.h"
#include "support/path_text.h"
#include "test_support.h"

namespace lumivex::fixtures {
namespace {

constexpr int kShadows = 1101;
constexpr int kLift = 1103;
constexpr int kKeepHue = 1106;
constexpr int kCopyLine = 1108;
constexpr int kSaveSettings = 1109;
constexpr int kStatus = 1100;
constexpr const char* kSettingsCaption = "Lumivex - Save settings";

std::wstring ClipboardText() {
    std::wstring text;
    if (OpenClipboard(nullptr) == 0) {
        return text;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT); data != nullptr) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// Runs command_line to its end; its exit status, or -1.
int RunToEnd(const std::wstring& program, std::wstring command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process) == 0) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, kWaitMs);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

void MoveTrackbar(HWND preview, int id, int position) {
    HWND trackbar = GetDlgItem(preview, id);
    Send(trackbar, TBM_SETPOS, TRUE, position);
    Send(preview, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(trackbar));
}

class Win32CopiedLine : public ::testing::Test {
  protected:
    RunningDialog program_;
    ScratchDir scratch_;

    void SetUp() override {
        ASSERT_NE(program_.dialog(), nullptr) << "the main dialog never showed";
        DWORD_PTR result = 0;
        ASSERT_NE(SendMessageTimeoutA(program_.dialog(), WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result), 0)
            << "the main dialog does not answer";
    }
    std::string Scratch(const std::string& name) const {
        return TextOfPath(scratch_.path() / PathOfText(name));
    }
};

TEST_F(Win32CopiedLine, TheLineAndTheSettingsFileWriteWhatSaveBspWrites) {
    // cmd.exe's own characters in the folder's name; no '"', which Windows
    // refuses. Capitals, which the save dialog's folder has in lower case.
    const std::string folder = Scratch("It's 100% & (^X!)");
    std::filesystem::create_directory(PathOfText(folder));
    const std::string map = folder + "\\map one.bsp";
    SmallMap("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n")
        .Lump(LUMP_LIGHTING, Bytes{0, 255, 100, 240, 10, 0, 128, 255, 50})
        .WriteTo(PathOfText(map));
    const std::string original = Scratch("original.bsp");
    std::filesystem::copy_file(PathOfText(map), PathOfText(original));
    program_.Load(map);
    HWND preview = program_.WaitForPreview("map one.bsp");
    ASSERT_NE(preview, nullptr);
    program_.MoveSlider(15);
    SetText(program_.Control(kSkyName), "caf\xC3\xA9 \xE2\x82\xAC");
    MoveTrackbar(preview, kShadows, 16);
    MoveTrackbar(preview, kLift, 8);
    Send(GetDlgItem(preview, kKeepHue), BM_SETCHECK, BST_CHECKED, 0);
    Send(preview, WM_COMMAND, MAKEWPARAM(kKeepHue, BN_CLICKED),
         reinterpret_cast<LPARAM>(GetDlgItem(preview, kKeepHue)));

    EXPECT_EQ(TextOf(GetDlgItem(preview, kCopyLine)), "Copy command line");
    EXPECT_EQ(TextOf(GetDlgItem(preview, kSaveSettings)), "Save settings\xE2\x80\xA6");
    Send(preview, WM_COMMAND, MAKEWPARAM(kCopyLine, BN_CLICKED),
         reinterpret_cast<LPARAM>(GetDlgItem(preview, kCopyLine)));
    const std::wstring line = ClipboardText();
    const std::string line_text = Utf8FromWide(line);
    EXPECT_EQ(line_text.rfind("lumivex-cli --position 15 --gamma 1.6 --lift 8 --keep-hue --sky-bytes "
                              "^\"caf\\xe9 \\x80^\" -o ^\"",
                              0),
              0U)
        << line_text;
    EXPECT_TRUE(WaitUntil([&] {
        return TextOf(GetDlgItem(preview, kStatus)).find("Command line copied") != std::string::npos;
    }));

    const std::string settings = Scratch("settings.json");
    Click(GetDlgItem(preview, kSaveSettings));
    HWND save = program_.WaitForTopLevel(kSettingsCaption);
    ASSERT_NE(save, nullptr) << "no save dialog for the settings";
    RunningDialog::ChooseFile(save, settings);
    ASSERT_TRUE(program_.WaitGone(save));
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(PathOfText(settings)); }));

    const std::string saved = Scratch("dialog.bsp");
    program_.StartSave(saved);
    ASSERT_EQ(program_.AnswerBox("Wooo-Hooo!"), "BSP file was saved.");
    const Bytes dialog_copy = ReadFileBytes(PathOfText(saved));
    EXPECT_FALSE(dialog_copy == ReadFileBytes(PathOfText(original)));

    const std::wstring cli = WideFromUtf8(FolderOfThisProgram() + "\\lumivex-cli.exe");
    const std::string from_file = Scratch("from-settings.bsp");
    EXPECT_EQ(RunToEnd(cli, L"lumivex-cli --settings \"" + WideFromUtf8(settings) + L"\" -o \"" +
                                WideFromUtf8(from_file) + L"\" \"" + WideFromUtf8(original) + L"\""),
              0);
    EXPECT_TRUE(ReadFileBytes(PathOfText(from_file)) == dialog_copy)
        << "the settings file wrote another copy";

    // cmd.exe finds lumivex-cli on PATH, as at the prompt. The save dialog
    // proposes the map's own name, in other letter case: the line writes
    // beside the map instead and leaves its bytes as they were.
    const std::wstring path = WideFromUtf8(FolderOfThisProgram()) + L";" + _wgetenv(L"PATH");
    SetEnvironmentVariableW(L"PATH", path.c_str());
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(RunToEnd(std::wstring(system) + L"\\cmd.exe", L"cmd /d /s /c \"" + line + L"\""), 0)
        << line_text;
    EXPECT_TRUE(ReadFileBytes(PathOfText(folder + "\\map one_adjusted.bsp")) == dialog_copy)
        << "the copied line wrote another copy";
    EXPECT_TRUE(ReadFileBytes(PathOfText(map)) == ReadFileBytes(PathOfText(original)))
        << "the copied line wrote over the map";
}

}  // namespace
}  // namespace lumivex::fixtures
