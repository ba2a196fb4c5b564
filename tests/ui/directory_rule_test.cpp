// The folder the file dialogs start in. Built without Qt, so these run in
// the Windows and big-endian cross builds too, where the native rule is
// each system's own.
#include "ui/directory_rule.h"

#include <string>

#include <gtest/gtest.h>

namespace lumivex {
namespace {

struct DirectoryCase {
    const char* source;
    PathStyle style;
    const char* expected;
};

constexpr DirectoryCase kDirectoryCases[] = {
    {"C:\\Games\\Maps\\CANYON.BSP", PathStyle::kWindows, "c:\\games\\maps"},
    {"C:\\CANYON.BSP", PathStyle::kWindows, "c:"},
    {"D:MAP.BSP", PathStyle::kWindows, "d:"},
    {"C:\\Cartes\\\xC9T\xC9\\X.BSP", PathStyle::kWindows, "c:\\cartes\\\xC9t\xC9"},
    {"C:\\Maps/Sub/X.BSP", PathStyle::kWindows, "c:"},
    {"MAP.BSP", PathStyle::kWindows, ""},
    {"/Maps/Canyon/CANYON.BSP", PathStyle::kWindows, ""},
    {"/home/Ann/Maps/CANYON.BSP", PathStyle::kPosix, "/home/Ann/Maps"},
    {"/Maps/Canyon/CANYON.BSP", PathStyle::kPosix, "/Maps/Canyon"},
    {"/canyon.bsp", PathStyle::kPosix, "/"},
    {"/srv/Maps\\Odd/x.bsp", PathStyle::kPosix, "/srv/Maps\\Odd"},
    {"C:\\Games\\CANYON.BSP", PathStyle::kPosix, ""},
    {"relative/X.bsp", PathStyle::kPosix, "relative"},
    {"x.bsp", PathStyle::kPosix, ""},
};

TEST(ExtractDirectory, FollowsTheRuleOfEachPathStyle) {
    for (const DirectoryCase& c : kDirectoryCases) {
        SCOPED_TRACE(c.source);
        std::string destination = "previous";
        ExtractDirectory(c.source, destination, 260, c.style);
        EXPECT_EQ(destination, c.expected);
    }
}

TEST(ExtractDirectory, LeavesTheDestinationAloneWhenTheSourceDoesNotFit) {
    for (const PathStyle style : {PathStyle::kWindows, PathStyle::kPosix}) {
        const char separator = style == PathStyle::kWindows ? '\\' : '/';
        const std::string fits = std::string(1, separator) + std::string(250, 'a') + separator + "abcdefg";
        ASSERT_EQ(fits.size(), 259u);
        std::string destination = "previous";
        ExtractDirectory(fits + "h", destination, 260, style);
        EXPECT_EQ(destination, "previous");
        ExtractDirectory(fits, destination, 260, style);
        EXPECT_EQ(destination, fits.substr(0, 251));
    }
}

// What the dialogs use, with no style given: backslash, colon and lower
// case on Windows; '/' and the letter case kept elsewhere.
TEST(ExtractDirectory, NativeStyleIsThisSystemsRule) {
#ifdef _WIN32
    EXPECT_EQ(kNativePathStyle, PathStyle::kWindows);
#else
    EXPECT_EQ(kNativePathStyle, PathStyle::kPosix);
#endif
    int checked = 0;
    for (const DirectoryCase& c : kDirectoryCases) {
        if (c.style != kNativePathStyle) {
            continue;
        }
        SCOPED_TRACE(c.source);
        std::string destination = "previous";
        ExtractDirectory(c.source, destination, MAX_DIALOG_PATH);
        EXPECT_EQ(destination, c.expected);
        ++checked;
    }
    EXPECT_GE(checked, 7);
}

}  // namespace
}  // namespace lumivex
