// WriteText on Windows: a console gets the characters themselves through
// WriteConsoleW, whatever its code page; a redirected stream the UTF-8 bytes.
#include "support/console_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumivex::fixtures {
namespace {

const std::string kText = "Error opening Z:\\карты\\地图\\😀.bsp";
const std::wstring kWide = L"Error opening Z:\\карты\\地图\\😀.bsp";

TEST(WriteText, AConsoleShowsTheCharactersThemselves) {
    FreeConsole();
    // Wine gives a console only where it has a display to draw it on.
    if (AllocConsole() == 0) {
        GTEST_SKIP() << "no console can be made here";
    }
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || GetConsoleMode(console, &mode) == 0) {
        FreeConsole();
        GTEST_SKIP() << "no console can be made here";
    }
    std::FILE* stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT), "w");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WriteText(stream, kText));

    std::wstring shown(kWide.size(), L'\0');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 0}, &read);
    std::fclose(stream);
    FreeConsole();
    EXPECT_EQ(read, kWide.size());
    EXPECT_TRUE(shown == kWide) << "the console does not show the text as written";
}

TEST(WriteText, ARedirectedStreamGetsTheUtf8Bytes) {
    ScratchDir dir;
    const std::filesystem::path file = dir.path() / "out.txt";
    std::FILE* stream = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(WriteText(stream, kText));
    std::fclose(stream);
    const Bytes bytes = ReadFileBytes(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kText);
}

}  // namespace
}  // namespace lumivex::fixtures
