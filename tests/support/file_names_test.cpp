// The file-name rules, one table per rule with the rows of both path
// styles, so that the Windows rules are tested everywhere; each row of the
// native style is also checked with the style left out, as callers leave it.
#include "support/file_names.h"

#include <string>

#include <gtest/gtest.h>

namespace lumivex {
namespace {

// Runs literal paths through the file-name functions and compares each result with one written out
// by hand. The tables are constant and the tests share no other state, so they can run in any
// order. One table serves the name and extension rules; a second serves ExtractDirectory twice,
// first with each row's style passed in, then with only this system's rows and the style omitted.
// Those filtered passes count what they checked, so a filter that matches nothing fails instead of
// passing silently.
struct NameCase {
    const char* path;
    PathStyle style;
    // Must be a tail of path, since the test derives the name's start from the two lengths. Empty
    // when the path ends in a separator.
    const char* file_name;       // FileNamePart
    // Equal to path whenever the file name holds a dot, even a leading or trailing one; dots in
    // the directory part do not count.
    const char* with_extension;  // WithMapExtension
};

// The style can change the extension result as well as the name. For "v1.2:out", Windows ends the
// directory at the colon, leaving "out" without a dot, so ".bsp" is added; POSIX takes the whole
// text as the name, finds the dot and adds nothing.
constexpr NameCase kNameCases[] = {
    // The same in both styles.
    {"maps/de_dust.bsp", PathStyle::kPosix, "de_dust.bsp", "maps/de_dust.bsp"},
    {"maps/de_dust.bsp", PathStyle::kWindows, "de_dust.bsp", "maps/de_dust.bsp"},
    {"/a/b/c", PathStyle::kPosix, "c", "/a/b/c.bsp"},
    {"/a/b/c", PathStyle::kWindows, "c", "/a/b/c.bsp"},
    {"out", PathStyle::kPosix, "out", "out.bsp"},
    {"out.bsp", PathStyle::kWindows, "out.bsp", "out.bsp"},
    {"out.map", PathStyle::kPosix, "out.map", "out.map"},
    {"out.", PathStyle::kPosix, "out.", "out."},
    {".hidden", PathStyle::kPosix, ".hidden", ".hidden"},
    {"maps.v2/out", PathStyle::kPosix, "out", "maps.v2/out.bsp"},
    {"maps.v2/out", PathStyle::kWindows, "out", "maps.v2/out.bsp"},
    {"/abs/maps.v2/out.x/name", PathStyle::kPosix, "name", "/abs/maps.v2/out.x/name.bsp"},
    {"maps/de.dust", PathStyle::kPosix, "de.dust", "maps/de.dust"},
    {"maps/", PathStyle::kPosix, "", "maps/.bsp"},
    {"", PathStyle::kWindows, "", ".bsp"},
    // A backslash or a drive's colon ends the directory part on Windows only.
    {"maps\\de_dust.bsp", PathStyle::kWindows, "de_dust.bsp", "maps\\de_dust.bsp"},
    {"maps\\de_dust.bsp", PathStyle::kPosix, "maps\\de_dust.bsp", "maps\\de_dust.bsp"},
    {"sub.dir\\out", PathStyle::kWindows, "out", "sub.dir\\out.bsp"},
    {"sub.dir\\out", PathStyle::kPosix, "sub.dir\\out", "sub.dir\\out"},
    {"C:out", PathStyle::kWindows, "out", "C:out.bsp"},
    {"C:out", PathStyle::kPosix, "C:out", "C:out.bsp"},
    {"v1.2:out", PathStyle::kWindows, "out", "v1.2:out.bsp"},
    {"v1.2:out", PathStyle::kPosix, "v1.2:out", "v1.2:out"},
    {"C:\\maps.v2\\out", PathStyle::kWindows, "out", "C:\\maps.v2\\out.bsp"},
    {"D:\\maps\\de.dust", PathStyle::kWindows, "de.dust", "D:\\maps\\de.dust"},
    {"C:\\maps/sub\\x.bsp", PathStyle::kWindows, "x.bsp", "C:\\maps/sub\\x.bsp"},
    {"C:\\maps\\sub/x.bsp", PathStyle::kWindows, "x.bsp", "C:\\maps\\sub/x.bsp"},
    {"D:", PathStyle::kWindows, "", "D:.bsp"},
};

const char* StyleName(PathStyle style) { return style == PathStyle::kWindows ? "Windows" : "POSIX"; }

TEST(FileNames, FileNamePartAndBspRuleFollowTheRuleOfEachPathStyle) {
    int native = 0;
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(std::string(c.path) + " (" + StyleName(c.style) + ")");
        EXPECT_EQ(FileNamePart(c.path, c.style), c.file_name);
        // The start is also the directory part's length, separator included: "maps/de_dust.bsp"
        // has 16 characters and its name 11, so the name starts at 5.
        EXPECT_EQ(FileNameStart(c.path, c.style),
                  std::string(c.path).size() - std::string(c.file_name).size());
        EXPECT_EQ(WithMapExtension(c.path, c.style), c.with_extension);
        if (c.style == kNativePathStyle) {
            EXPECT_EQ(FileNamePart(c.path), c.file_name);
            EXPECT_EQ(WithMapExtension(c.path), c.with_extension);
            ++native;
        }
    }
    // The table has 14 rows of each style, so the floor holds on either system.
    EXPECT_GE(native, 10);
}

// As a file dialog gives it: the title decides, the full path gets the suffix.
TEST(FileNames, BspRuleLooksAtTheFileNameItIsGiven) {
    // The dot in "v1.2" must not count. Under POSIX rules this whole path would be one name with a
    // dot in it, so the separate title is what gives the same answer on both systems.
    EXPECT_EQ(WithMapExtension("C:\\maps\\v1.2\\canyon", "canyon"), "C:\\maps\\v1.2\\canyon.bsp");
    EXPECT_EQ(WithMapExtension("/maps/canyon.", "canyon."), "/maps/canyon.");
}

// Whether two paths are one name: Windows folds ASCII case and either
// slash, never a byte from 0x80 up; POSIX compares every byte.
TEST(FileNames, SameFileNameComparesAsEachSystemDoes) {
    // The bytes 0xC9 and 0xE9 differ by 0x20, just as ASCII upper and lower case do, so that row
    // catches a fold applied beyond ASCII letters.
    const struct {
        const char* a;
        const char* b;
        bool windows;
        bool posix;
    } cases[] = {
        {"/maps/canyon.bsp", "/maps/canyon.bsp", true, true},
        {"c:\\maps\\canyon.bsp", "C:\\Maps\\CANYON.BSP", true, false},
        {"C:\\maps/canyon.bsp", "C:\\maps\\canyon.bsp", true, false},
        {"/maps/Canyon.bsp", "/maps/canyon.bsp", true, false},
        {"caf\xC9.bsp", "caf\xE9.bsp", false, false},
        {"/maps/canyon.bsp", "/maps/canyon.bs", false, false},
        {"/maps/canyon.bsp", "/maps/canyon_adjusted.bsp", false, false},
        {"", "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(SameFileName(c.a, c.b, PathStyle::kWindows), c.windows);
        // Swapped arguments must give the same answer, so folding only one side would show up.
        EXPECT_EQ(SameFileName(c.b, c.a, PathStyle::kWindows), c.windows);
        EXPECT_EQ(SameFileName(c.a, c.b, PathStyle::kPosix), c.posix);
        EXPECT_EQ(SameFileName(c.a, c.b), kNativePathStyle == PathStyle::kWindows ? c.windows : c.posix);
    }
}

struct DirectoryCase {
    const char* source;
    PathStyle style;
    const char* expected;
};

// On Windows a forward slash does not end the directory here, unlike in FileNamePart:
// "C:\\Maps/Sub/X.BSP" is cut at its one backslash, giving "c:". The final separator is dropped,
// except that the POSIX root stays "/", while a drive keeps its colon.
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
        // Starting from a non-empty value shows that a source without a directory clears the
        // destination, not merely leaves it alone.
        std::string destination = "previous";
        ExtractDirectory(c.source, destination, 260, c.style);
        EXPECT_EQ(destination, c.expected);
    }
}

TEST(ExtractDirectory, LeavesTheDestinationAloneWhenTheSourceDoesNotFit) {
    for (const PathStyle style : {PathStyle::kWindows, PathStyle::kPosix}) {
        const char separator = style == PathStyle::kWindows ? '\\' : '/';
        // 1 + 250 + 1 + 7 makes 259 characters, the longest source accepted with a limit of 260.
        // The letters are lower case so that Windows folding leaves them unchanged and both styles
        // can share one expectation.
        const std::string fits = std::string(1, separator) + std::string(250, 'a') + separator + "abcdefg";
        ASSERT_EQ(fits.size(), 259u);
        std::string destination = "previous";
        // The 260-character source goes first, while the destination still holds its old value;
        // the shorter call after it shows that the length alone made the difference.
        ExtractDirectory(fits + "h", destination, 260, style);
        EXPECT_EQ(destination, "previous");
        ExtractDirectory(fits, destination, 260, style);
        // The first 251 characters are the leading separator and the 250 letters, without the
        // separator before the name.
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
    // Each style has exactly 7 rows, so removing one of either style means lowering this number.
    EXPECT_GE(checked, 7);
}

}  // namespace
}  // namespace lumivex
