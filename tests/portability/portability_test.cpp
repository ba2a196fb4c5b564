// What differs between the systems the core runs on: text-mode line ends,
// replacing a file that exists, is loaded or is open elsewhere, and path
// names with spaces and letters beyond ASCII. The same tests run on every
// host; where the systems rightly differ, each one's behaviour is stated.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "fixtures.h"
#include "support/file_access.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::FatalMessageOf;
using fixtures::LumpOf;
using fixtures::ReadFileBytes;
using fixtures::ScratchDir;
using fixtures::SmallMap;
using fixtures::WriteFileBytes;

// Every byte value, then the ones a text-mode stream would change: line
// ends in both orders, a lone line feed and Ctrl-Z, which ends a text file
// on Windows.
Bytes TextModeHazards() {
    Bytes bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    for (int byte : {0x0D, 0x0A, 0x0A, 0x0D, 0x1A, 0x41, 0x0A}) {
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return bytes;
}

std::int32_t SizeOf(const Bytes& bytes) { return static_cast<std::int32_t>(bytes.size()); }

TEST(BinaryFiles, EveryByteComesBackThroughEveryWayOfOpening) {
    ScratchDir dir;
    const Bytes content = TextModeHazards();

    const std::string written = (dir / "written.bin").string();
    std::FILE* out = MustOpenWrite(written.c_str());
    MustWrite(out, content.data(), SizeOf(content));
    MustCloseWrite(out);
    EXPECT_EQ(ReadFileBytes(written), content) << "MustOpenWrite";

    std::unique_ptr<char[]> block;
    ASSERT_EQ(LoadWholeFile(written.c_str(), block), SizeOf(content));
    EXPECT_EQ(Bytes(block.get(), block.get() + content.size()), content) << "LoadWholeFile";

    std::FILE* in = MustOpenRead(written.c_str());
    EXPECT_EQ(FileLength(in), SizeOf(content));
    Bytes read(content.size());
    MustRead(in, read.data(), SizeOf(content));
    std::fclose(in);
    EXPECT_EQ(read, content) << "MustOpenRead";

    const std::string replaced = (dir / "replaced.bin").string();
    WriteFileBytes(replaced, {1, 2, 3});
    std::FILE* replacement = MustBeginReplace(replaced.c_str());
    MustWrite(replacement, content.data(), SizeOf(content));
    MustFinishReplace(replacement);
    EXPECT_EQ(ReadFileBytes(replaced), content) << "MustBeginReplace";
}

TEST(BinaryFiles, MapLumpsKeepLineEndAndEndOfFileBytes) {
    ScratchDir dir;
    const std::string in = (dir / "in.bsp").string();
    const std::string out = (dir / "out.bsp").string();
    const Bytes hazards = TextModeHazards();
    SmallMap("{\n\"classname\" \"worldspawn\"\n}\n")
        .Lump(LUMP_LIGHTING, hazards)
        .Lump(LUMP_VISIBILITY, Bytes(hazards.rbegin(), hazards.rend()))
        .WriteTo(in);
    ReadBspFile(in.c_str());
    ASSERT_EQ(bsp_data.lighting_size, SizeOf(hazards));
    EXPECT_EQ(Bytes(bsp_data.lighting.get(), bsp_data.lighting.get() + hazards.size()), hazards);

    StoreBspFile(out.c_str());
    const Bytes image = ReadFileBytes(out);
    EXPECT_EQ(image.size() % 4, 0u);
    EXPECT_EQ(LumpOf(image, LUMP_LIGHTING), hazards);
    EXPECT_EQ(LumpOf(image, LUMP_VISIBILITY), Bytes(hazards.rbegin(), hazards.rend()));
    EXPECT_EQ(LumpOf(image, LUMP_PLANES), LumpOf(ReadFileBytes(in), LUMP_PLANES));
}

const std::string kLitMap =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n"
    "{\n\"classname\" \"light\"\n\"_light\" \"200\"\n}\n";

// The dialog hands the save the very file that was loaded when the user
// picks it again; the load holds no handle on it, so it can be replaced.
TEST(SaveOverTheLoadedMap, ReplacesItEachTimeWithACopyOfTheMapAsLoaded) {
    ScratchDir dir;
    const std::string map = (dir / "map.bsp").string();
    const std::string other = (dir / "other.bsp").string();
    SmallMap(kLitMap).Lump(LUMP_LIGHTING, {10, 100, 200, 255}).WriteTo(map);
    LoadMapForEditing(map.c_str(), "map.bsp");

    ASSERT_TRUE(SaveAdjustedMap(5, "night", [&] { return std::optional<std::string>(other); }));
    const Bytes expected = ReadFileBytes(other);
    EXPECT_EQ(LumpOf(expected, LUMP_LIGHTING), (Bytes{5, 50, 100, 127}));
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        ASSERT_TRUE(SaveAdjustedMap(5, "night", [&] { return std::optional<std::string>(map); }));
        EXPECT_EQ(ReadFileBytes(map), expected);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"map.bsp", "other.bsp"}));
    }
}

// A file that another program holds open (the game, say): POSIX replaces
// the name and the reader keeps the old content; Windows refuses the rename
// with "access denied", and the save says so and keeps the old file.
TEST(SaveOverAnOpenFile, ReplacesItOrKeepsItWhole) {
    ScratchDir dir;
    const std::string in = (dir / "in.bsp").string();
    const std::string target = (dir / "target.bsp").string();
    const std::string fresh = (dir / "fresh.bsp").string();
    SmallMap(kLitMap).WriteTo(in);
    const Bytes old_target = {1, 2, 3, 4, 5, 6, 7, 8};
    WriteFileBytes(target, old_target);
    ReadBspFile(in.c_str());
    StoreBspFile(fresh.c_str());

    std::FILE* reader = std::fopen(target.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
#ifdef _WIN32
    EXPECT_EQ(FatalMessageOf([&] { StoreBspFile(target.c_str()); }),
              "Error replacing " + target + ": Permission denied");
    EXPECT_EQ(ReadFileBytes(target), old_target);
#else
    StoreBspFile(target.c_str());
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(fresh));
    Bytes seen(old_target.size());
    EXPECT_EQ(std::fread(seen.data(), 1, seen.size(), reader), seen.size());
    EXPECT_EQ(seen, old_target);
#endif
    std::fclose(reader);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"fresh.bsp", "in.bsp", "target.bsp"}));
}

// A folder and file names with a space and accented letters, in UTF-8, the
// encoding the core's paths use on every system (on Windows whatever the
// system's code page).
struct NarrowNames {
    std::string folder;
    std::string map;
    std::string copy;
};

const NarrowNames kNames = {"Cartes \xC3\xA9t\xC3\xA9", "ca\xC3\xB1\xC3\xB3n.bsp",
                            "ca\xC3\xB1\xC3\xB3n claire.bsp"};

#ifdef _WIN32
const wchar_t* const kWideFolder = L"Cartes \u00e9t\u00e9";
const wchar_t* const kWideMap = L"ca\u00f1\u00f3n.bsp";
const wchar_t* const kWideCopy = L"ca\u00f1\u00f3n claire.bsp";
#endif

TEST(NonAsciiPaths, LoadStoreAndReplaceInAFolderWithSpacesAndAccents) {
    const NarrowNames* names = &kNames;
    ScratchDir dir;
    const std::string folder =
        TextOfPath(dir.path()) + std::string(1, std::filesystem::path::preferred_separator) + names->folder;
    const std::string map = folder + std::string(1, std::filesystem::path::preferred_separator) + names->map;
    const std::string copy =
        folder + std::string(1, std::filesystem::path::preferred_separator) + names->copy;

    // The folder is made by the system's own means, the files by the core.
#ifdef _WIN32
    ASSERT_TRUE(CreateDirectoryW((dir.path().wstring() + L"\\" + kWideFolder).c_str(), nullptr));
#else
    ASSERT_TRUE(std::filesystem::create_directory(folder));
#endif
    const Bytes image = SmallMap(kLitMap).Lump(LUMP_LIGHTING, {10, 100, 200, 255}).Build();
    std::FILE* out = MustOpenWrite(map.c_str());
    MustWrite(out, image.data(), SizeOf(image));
    MustCloseWrite(out);

    LoadMapForEditing(map.c_str(), names->map.c_str());
    EXPECT_EQ(sky_text, "desert");
    ASSERT_TRUE(SaveAdjustedMap(5, "", [&] { return std::optional<std::string>(copy); }));
    ASSERT_TRUE(SaveAdjustedMap(20, "", [&] { return std::optional<std::string>(copy); }));
    ASSERT_TRUE(SaveAdjustedMap(5, "", [&] { return std::optional<std::string>(map); }));

    std::unique_ptr<char[]> block;
    const std::int32_t copy_size = LoadWholeFile(copy.c_str(), block);
    EXPECT_EQ(LumpOf(Bytes(block.get(), block.get() + copy_size), LUMP_LIGHTING), (Bytes{20, 200, 255, 255}));
    const std::int32_t map_size = LoadWholeFile(map.c_str(), block);
    EXPECT_EQ(LumpOf(Bytes(block.get(), block.get() + map_size), LUMP_LIGHTING), (Bytes{5, 50, 100, 127}));

    // The names on disk are the intended letters, and no temporary file is left.
    std::vector<std::filesystem::path> entries;
#ifdef _WIN32
    const std::filesystem::path wide_folder = dir.path() / kWideFolder;
    ASSERT_TRUE(std::filesystem::is_directory(wide_folder));
    for (const auto& entry : std::filesystem::directory_iterator(wide_folder)) {
        entries.push_back(entry.path().filename());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::filesystem::path>{kWideCopy, kWideMap}));
#else
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        entries.push_back(entry.path().filename());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::filesystem::path>{names->copy, names->map}));
#endif
}

}  // namespace
}  // namespace lumivex
