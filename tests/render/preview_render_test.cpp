// The renderer on small maps whose every pixel can be worked out by hand: a
// wall square straight ahead of the player start, 64 units away, filling a
// 64 x 48 picture. At that distance one pixel is 2 units on the wall.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "face_map.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::FaceMap;
using fixtures::FloorSquare;
using fixtures::ScratchDir;
using fixtures::TestFace;
using fixtures::TestTexture;
using fixtures::WallFacingCamera;
using Colour = std::array<std::uint8_t, 3>;

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 48;

// The eye at the origin, looking along +x.
const std::string kStartAtOrigin =
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n\"angles\" \"0 0 0\"\n}\n";

// A wall at x = 64 with one texture unit per world unit: s and t run 0..256,
// so its lightmap is 17 x 17 samples.
constexpr std::int32_t kSamples = 17;
TestFace FullWall() { return WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f); }

Bytes Uniform(std::int32_t samples, std::uint8_t value) {
    return Bytes(static_cast<std::size_t>(samples * 3), value);
}

TestTexture NamedOnly(const std::string& name) {
    TestTexture texture;
    texture.name = name;
    return texture;
}

Colour At(const RgbImage& image, std::int32_t x, std::int32_t y) {
    const std::uint8_t* p =
        image.pixels.data() +
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) *
            3;
    return {p[0], p[1], p[2]};
}

Colour Grey(std::uint8_t value) { return {value, value, value}; }

class PreviewRender : public ::testing::Test {
  protected:
    // Writes the map into folder (under the scratch folder) and loads it.
    PreviewScene Load(const FaceMap& map, const std::string& folder = "maps") {
        std::filesystem::create_directories(dir_.path() / folder);
        const fixtures::FilePath path = dir_.path() / folder / "test.bsp";
        map.Builder().WriteTo(path);
        LoadMapForEditing(path.c_str(), "test.bsp");
        return BuildPreviewScene(LoadedMapFolder());
    }
    RgbImage Start(const PreviewScene& scene, std::int32_t position, bool clipping = false) {
        return RenderPreview(scene, scene.start, kWidth, kHeight, FactorOfPosition(position), LightingCurve{},
                             clipping);
    }
    ScratchDir dir_;
};

struct UniformCase {
    std::int32_t position;
    std::uint8_t byte;
    std::uint8_t shown;  // the neutral grey 128 times the light, through the curves
};

// 147 is the grey 128 through the texture curve; the light byte goes
// through the save's scaling, then the light curve, then 147 * light / 255.
constexpr UniformCase kUniformCases[] = {
    {0, 100, 0}, {3, 100, 25}, {7, 100, 58}, {10, 100, 72},  {13, 100, 84},  {20, 100, 118},
    {0, 200, 0}, {3, 200, 50}, {7, 200, 88}, {10, 200, 118}, {13, 200, 147}, {20, 200, 147},
};

TEST_F(PreviewRender, UniformLightmapThroughTheSaveAndTheCurve) {
    for (const UniformCase& c : kUniformCases) {
        SCOPED_TRACE(::testing::PrintToString(c.position) + " " + ::testing::PrintToString(int{c.byte}));
        FaceMap map;
        map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(FullWall());
        map.Lighting(Uniform(kSamples * kSamples, c.byte));
        const PreviewScene scene = Load(map);
        const RgbImage image = Start(scene, c.position);
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        EXPECT_EQ(At(image, kWidth / 2, kHeight / 2), Grey(c.shown));
        EXPECT_EQ(At(image, 0, 0), Grey(c.shown));
        EXPECT_EQ(At(image, kWidth - 1, kHeight - 1), Grey(c.shown));
    }
}

// The curve comes before the factor: a byte the curve makes 100 or 200 shows
// as those bytes do without it, and clips where its curved value does.
TEST_F(PreviewRender, TheCurveComesBeforeTheFactorInThePictureAndItsClipping) {
    struct CurveCase {
        std::uint8_t byte;
        LightingCurve curve;
        std::int32_t position;
        Colour expected;  // with clipping shown
        double clipped_share;
    };
    const CurveCase kCases[] = {
        {90, {10, 16}, 10, Grey(72), 0.0},          // lift 16: 90 becomes 100
        {173, {16, 0}, 10, Grey(118), 0.0},         // gamma 1.6: 173 becomes 200
        {173, {16, 0}, 13, CLIPPING_COLOUR, 1.0},   // 200 * 1.3 clips
        {180, {10, 64}, 13, CLIPPING_COLOUR, 1.0},  // lift 64: 180 becomes 198, * 1.3 clips
    };
    for (const CurveCase& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(int{c.byte}) + " at " + ::testing::PrintToString(c.position));
        FaceMap map;
        map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(FullWall());
        map.Lighting(Uniform(kSamples * kSamples, c.byte));
        const PreviewScene scene = Load(map);
        const RgbImage image =
            RenderPreview(scene, scene.start, kWidth, kHeight, FactorOfPosition(c.position), c.curve, true);
        EXPECT_EQ(At(image, kWidth / 2, kHeight / 2), c.expected);
        EXPECT_DOUBLE_EQ(ClippedLightingShare(scene, FactorOfPosition(c.position), c.curve), c.clipped_share);
    }
    // Without the curve the same bytes neither clip nor count.
    FaceMap map;
    map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(FullWall());
    map.Lighting(Uniform(kSamples * kSamples, 180));
    const PreviewScene scene = Load(map);
    EXPECT_NE(At(Start(scene, 13, true), kWidth / 2, kHeight / 2), CLIPPING_COLOUR);
    EXPECT_DOUBLE_EQ(ClippedLightingShare(scene, FactorOfPosition(13), LightingCurve{}), 0.0);
}

TEST_F(PreviewRender, TwoSampleGradientIsBilinear) {
    // s and t run 0..16 over the wall: 2 x 2 samples, dark on the left,
    // 200 on the right. Column x sits at u = (x + 0.5 - 32) / 128 + 0.5.
    FaceMap map;
    map.Entities(kStartAtOrigin)
        .Texture(NamedOnly("plain"))
        .Face(WallFacingCamera(64.0f, 128.0f, 0.0625f, 8.0f));
    map.Lighting({0, 0, 0, 200, 200, 200, 0, 0, 0, 200, 200, 200});
    const PreviewScene scene = Load(map);
    const RgbImage image = Start(scene, DEFAULT_SLIDER_POSITION);
    // The light is 205 * u rounded (205: byte 200 through the curve), then
    // 147 * light / 255 rounded.
    struct Column {
        std::int32_t x;
        std::uint8_t shown;
    };
    constexpr Column kColumns[] = {{0, 30}, {16, 45}, {31, 59}, {32, 59}, {48, 74}, {63, 88}};
    for (const Column& column : kColumns) {
        for (std::int32_t y : {0, kHeight / 2, kHeight - 1}) {
            EXPECT_EQ(At(image, column.x, y), Grey(column.shown)) << column.x << ", " << y;
        }
    }
}

TEST_F(PreviewRender, EmbeddedTextureThroughItsPalette) {
    // Stripes 8 texels wide of two palette colours; one pixel is 2 texels,
    // and column x shows texel 2x + 65 mod 16.
    TestTexture stripes;
    stripes.name = "stripes";
    for (std::int32_t y = 0; y < 16; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
            stripes.indices.push_back(x < 8 ? 0 : 1);
        }
    }
    stripes.palette = {{200, 40, 0}, {0, 90, 250}};
    FaceMap map;
    map.Entities(kStartAtOrigin)
        .Texture(stripes)
        .Face(FullWall())
        .Lighting(Uniform(kSamples * kSamples, 255));
    const PreviewScene scene = Load(map);
    const RgbImage image = Start(scene, DEFAULT_SLIDER_POSITION);
    // The colours through the texture curve; the light at 255 is 255.
    const Colour first = {210, 58, 0};
    const Colour second = {0, 111, 251};
    for (std::int32_t x = 0; x < kWidth; ++x) {
        EXPECT_EQ(At(image, x, kHeight / 2), x % 8 < 4 ? first : second) << x;
    }
}

TEST_F(PreviewRender, TexturesFromTheWadFilesTheWorldNames) {
    TestTexture brick;
    brick.name = "BRICK1";  // the map names it in lower case
    brick.indices.assign(16 * 16, 0);
    brick.palette = {{60, 120, 180}};
    struct WadCase {
        const char* name;
        const char* wad_key;
        const char8_t* wad_folder;  // under the scratch folder; the map is in maps/sub
        const char8_t* maps;        // the folder of maps/sub, named outside any one code page
        Colour expected;
    };
    const Colour textured = {80, 140, 193};  // the palette colour through the texture curve
    const WadCase kCases[] = {
        {"beside the map", "tex.wad", u8"maps/sub", u8"maps", textured},
        {"Windows path, two folders up", "C:\\Games\\valve\\tex.wad", u8"", u8"maps", textured},
        {"drive-relative Windows path", "D:tex.wad", u8"maps/sub", u8"maps", textured},
        {"forward slashes", "/valve/tex.wad", u8"maps", u8"maps", textured},
        {"second of two, first missing", "\\half-life\\gone.wad;\\half-life\\valve\\tex.wad", u8"maps",
         u8"maps", textured},
        {"not found anywhere", "elsewhere.wad", u8"", u8"maps", Grey(147)},
        {"a folder up, in Cyrillic, CJK and emoji", "tex.wad", u8"карты/地图😀", u8"карты/地图😀", textured},
        {"two folders up from a Cyrillic one", "tex.wad", u8"", u8"карты", textured},
    };
    for (const WadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::filesystem::path maps = scratch.path() / std::filesystem::path(c.maps);
        std::filesystem::create_directories(maps / "sub");
        fixtures::WriteFileBytes(scratch.path() / std::filesystem::path(c.wad_folder) / "tex.wad",
                                 fixtures::WadFile({brick}));
        FaceMap map;
        map.Entities(std::string("{\n\"classname\" \"worldspawn\"\n\"wad\" \"") + c.wad_key +
                     "\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
        map.Texture(NamedOnly("brick1")).Face(FullWall()).Lighting(Uniform(kSamples * kSamples, 255));
        const fixtures::FilePath path = maps / "sub" / "test.bsp";
        map.Builder().WriteTo(path);
        LoadMapForEditing(path.c_str(), "test.bsp");
        const RgbImage image = Start(BuildPreviewScene(LoadedMapFolder()), DEFAULT_SLIDER_POSITION);
        EXPECT_EQ(At(image, kWidth / 2, kHeight / 2), c.expected);
    }
}

TEST_F(PreviewRender, WadFilesOfTheBaseGameAndOfNamedFolders) {
    // The map in hl/cstrike/maps; copies of tex.wad in different colours.
    auto brick = [](std::array<std::uint8_t, 3> colour) {
        TestTexture texture;
        texture.name = "BRICK1";
        texture.indices.assign(16 * 16, 0);
        texture.palette = {colour};
        return texture;
    };
    const Colour blue = {80, 140, 193};  // {60, 120, 180} through the texture curve
    const Colour red = {210, 58, 0};     // {200, 40, 0}
    struct HolderCase {
        const char* name;
        std::vector<std::pair<std::string, bool>> copies;  // folder under the scratch folder, blue or red
        bool named_folder;                                 // "wads" given as an extra folder
        Colour expected;
    };
    const HolderCase kCases[] = {
        {"the base game beside the mod", {{"hl/valve", true}}, false, blue},
        {"the mod before the base game", {{"hl/cstrike", false}, {"hl/valve", true}}, false, red},
        {"a named folder", {{"wads", true}}, true, blue},
        {"the base game before a named folder", {{"hl/valve", false}, {"wads", true}}, true, red},
        {"a folder not named is not searched", {{"wads", true}}, false, Grey(147)},
    };
    for (const HolderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::filesystem::path maps = scratch.path() / "hl" / "cstrike" / "maps";
        std::filesystem::create_directories(maps);
        for (const auto& [folder, is_blue] : c.copies) {
            std::filesystem::create_directories(scratch.path() / folder);
            fixtures::WriteFileBytes(
                scratch.path() / folder / "tex.wad",
                fixtures::WadFile({brick(is_blue ? std::array<std::uint8_t, 3>{60, 120, 180}
                                                 : std::array<std::uint8_t, 3>{200, 40, 0})}));
        }
        FaceMap map;
        map.Entities(
            "{\n\"classname\" \"worldspawn\"\n\"wad\" \"\\half-life\\valve\\tex.wad\"\n}\n"
            "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
        map.Texture(NamedOnly("brick1")).Face(FullWall()).Lighting(Uniform(kSamples * kSamples, 255));
        const fixtures::FilePath path = maps / "test.bsp";
        map.Builder().WriteTo(path);
        LoadMapForEditing(path.c_str(), "test.bsp");
        std::vector<std::filesystem::path> extra;
        if (c.named_folder) {
            extra.push_back(scratch.path() / "wads");
        }
        const RgbImage image = Start(BuildPreviewScene(LoadedMapFolder(), extra), DEFAULT_SLIDER_POSITION);
        EXPECT_EQ(At(image, kWidth / 2, kHeight / 2), c.expected);
    }
}

TEST_F(PreviewRender, FacesThatAreNotLitByTheLightmap) {
    struct LookCase {
        const char* name;
        const char* texture;
        std::int32_t light_offset;
        std::array<std::uint8_t, 4> styles;
        float s_scale;
        std::size_t lighting_size;
        std::int32_t flags;
        Colour expected;  // at every factor
    };
    constexpr std::size_t kNeeded = kSamples * kSamples * 3;
    constexpr std::array<std::uint8_t, 4> kStyle0 = {0, 255, 255, 255};
    const LookCase kCases[] = {
        {"lighting offset -1: full bright", "plain", -1, kStyle0, 1.0f, kNeeded, 0, Grey(147)},
        {"water: full bright", "!water", 0, kStyle0, 1.0f, kNeeded, 0, Grey(147)},
        {"texture info flagged special: full bright", "plain", 0, kStyle0, 1.0f, kNeeded, 1, Grey(147)},
        {"a map without lighting: full bright", "plain", 0, kStyle0, 1.0f, 0, 0, Grey(147)},
        {"sky: flat and unlit", "sky", 0, kStyle0, 1.0f, kNeeded, 0, SKY_COLOUR},
        {"SKY in capitals, flagged special", "SKY", 0, kStyle0, 1.0f, kNeeded, 1, SKY_COLOUR},
        {"sky in a map without lighting", "sky", 0, kStyle0, 1.0f, 0, 0, SKY_COLOUR},
        {"one byte short of the lump", "plain", 0, kStyle0, 1.0f, kNeeded - 1, 0, PLAIN_GREY},
        {"starts one byte late", "plain", 1, kStyle0, 1.0f, kNeeded, 0, PLAIN_GREY},
        {"negative offset", "plain", -2, kStyle0, 1.0f, kNeeded, 0, PLAIN_GREY},
        {"a second style past the end", "plain", 0, {0, 3, 255, 255}, 1.0f, kNeeded, 0, PLAIN_GREY},
        {"absurd extents", "plain", 0, kStyle0, 1000.0f, kNeeded, 0, PLAIN_GREY},
    };
    for (const LookCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TestFace wall = WallFacingCamera(64.0f, 128.0f, c.s_scale, 128.0f);
        wall.light_offset = c.light_offset;
        wall.styles = c.styles;
        wall.flags = c.flags;
        FaceMap map;
        map.Entities(kStartAtOrigin).Texture(NamedOnly(c.texture)).Face(wall);
        map.Lighting(Bytes(c.lighting_size, 255));
        const PreviewScene scene = Load(map);
        for (std::int32_t position : {0, 10, 20}) {
            const RgbImage image = Start(scene, position, true);
            EXPECT_EQ(At(image, kWidth / 2, kHeight / 2), c.expected) << position;
            EXPECT_EQ(At(image, 3, kHeight - 2), c.expected) << position;
        }
    }
}

TEST_F(PreviewRender, EveryStyleLitAtMapStartIsAdded) {
    // Each style's block is uniform; the blocks are added after the save's
    // scaling and clamped at 255, then go through the light curve: sums of
    // 100, 160, 200 and 255 show 72, 99, 118 and 147.
    const std::string kDarkLights =
        "{\n\"classname\" \"light\"\n\"style\" \"32\"\n\"spawnflags\" \"1\"\n}\n"
        "{\n\"classname\" \"light_spot\"\n\"style\" \" 40 \"\n\"spawnflags\" \"3\"\n}\n"
        "{\n\"classname\" \"light\"\n\"style\" \"33\"\n\"spawnflags\" \"2\"\n}\n"
        "{\n\"classname\" \"func_button\"\n\"style\" \"34\"\n\"spawnflags\" \"1\"\n}\n";
    struct StyleCase {
        const char* name;
        std::array<std::uint8_t, 4> styles;
        std::array<std::uint8_t, 4> bytes;  // of each style's block
        std::int32_t position;
        Colour expected;
    };
    const StyleCase kCases[] = {
        {"two styles", {0, 5, 255, 255}, {100, 60, 0, 0}, 10, Grey(99)},
        {"four styles", {0, 1, 11, 2}, {50, 50, 50, 50}, 10, Grey(118)},
        {"styles 12 to 31 at their normal value", {0, 12, 31, 255}, {100, 60, 40, 0}, 10, Grey(118)},
        {"the sum clamps at 255", {0, 3, 255, 255}, {200, 200, 0, 0}, 10, Grey(147)},
        {"each block scaled first", {0, 3, 255, 255}, {100, 100, 0, 0}, 5, Grey(72)},
        {"scaled blocks clamp when added", {0, 3, 255, 255}, {100, 100, 0, 0}, 13, Grey(147)},
        {"a switchable light that starts dark", {0, 32, 255, 255}, {100, 100, 0, 0}, 10, Grey(72)},
        {"dark among other spawnflags, style with blanks", {0, 40, 255, 255}, {100, 100, 0, 0}, 10, Grey(72)},
        {"a switchable light that starts lit", {0, 33, 255, 255}, {100, 100, 0, 0}, 10, Grey(118)},
        {"a style no light entity claims", {0, 35, 255, 255}, {100, 100, 0, 0}, 10, Grey(118)},
        {"only a light entity's flag darkens a style", {0, 34, 255, 255}, {100, 100, 0, 0}, 10, Grey(118)},
        {"no style 0, one lit", {33, 255, 255, 255}, {100, 0, 0, 0}, 10, Grey(72)},
        {"nothing lit at start: black", {32, 40, 255, 255}, {200, 200, 0, 0}, 10, BACKGROUND_COLOUR},
    };
    constexpr std::size_t kBlock = kSamples * kSamples * 3;
    for (const StyleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TestFace wall = FullWall();
        wall.styles = c.styles;
        Bytes lighting;
        for (std::size_t k = 0; k < 4 && c.styles[k] != 255; ++k) {
            lighting.insert(lighting.end(), kBlock, c.bytes[k]);
        }
        FaceMap map;
        map.Entities(kStartAtOrigin + kDarkLights).Texture(NamedOnly("plain")).Face(wall).Lighting(lighting);
        const PreviewScene scene = Load(map);
        const RgbImage image = Start(scene, c.position);
        EXPECT_EQ(At(image, kWidth / 2, kHeight / 2), c.expected);
        EXPECT_EQ(At(image, 1, kHeight - 1), c.expected);
    }
}

// The curve belongs to style 0: lifted by 16, a base block of 40 becomes
// 16 + floor(40 * 239 / 255) = 53 while a style-1 block of 0 (its light
// reaches none of the face) stays 0, in the save and in the preview alike.
TEST_F(PreviewRender, TheCurveLiftsTheBaseLightAndLeavesSwitchableBlocksToTheFactor) {
    constexpr std::size_t kBlock = kSamples * kSamples * 3;
    const LightingCurve lift{NEUTRAL_GAMMA_STEP, 16};
    TestFace wall = FullWall();
    wall.styles = {0, 1, 255, 255};
    Bytes lighting(kBlock, 40);
    lighting.insert(lighting.end(), kBlock, 0);
    FaceMap map;
    map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(wall).Lighting(lighting);
    const PreviewScene scene = Load(map);
    const RgbImage curved =
        RenderPreview(scene, scene.start, kWidth, kHeight, FactorOfPosition(10), lift, false);

    const fixtures::FilePath saved = dir_.path() / "saved.bsp";
    ASSERT_TRUE(SaveAdjustedMap(
        DEFAULT_SLIDER_POSITION, "", [&] { return std::optional<std::string>(saved.string()); }, lift));
    Bytes expected(kBlock, 53);
    expected.insert(expected.end(), kBlock, 0);
    EXPECT_EQ(fixtures::LumpOf(fixtures::ReadFileBytes(saved), LUMP_LIGHTING), expected);

    // The saved copy at 1.0 draws as the preview drew the curve.
    LoadMapForEditing(saved.c_str(), "saved.bsp");
    const PreviewScene saved_scene = BuildPreviewScene(LoadedMapFolder());
    EXPECT_EQ(Start(saved_scene, 10).pixels, curved.pixels);

    // A lift of the switchable block too would show as a sum of 69.
    FaceMap one_block;
    TestFace plain = FullWall();
    one_block.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(plain).Lighting(Bytes(kBlock, 53));
    EXPECT_EQ(At(Start(Load(one_block, "one"), 10), kWidth / 2, kHeight / 2),
              At(curved, kWidth / 2, kHeight / 2));
    FaceMap lifted_twice;
    lifted_twice.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(plain).Lighting(Bytes(kBlock, 69));
    EXPECT_NE(At(Start(Load(lifted_twice, "twice"), 10), kWidth / 2, kHeight / 2),
              At(curved, kWidth / 2, kHeight / 2));
}

// The colour, with and without the hue rule and a curve, draws as the save
// at the same settings writes it: the saved copy at 1.0 draws the same
// picture, on a face of two styles whose bytes vary sample by sample.
TEST_F(PreviewRender, TheColourDrawsAsTheSaveWritesIt) {
    constexpr std::size_t kBlock = kSamples * kSamples * 3;
    TestFace wall = FullWall();
    wall.styles = {0, 1, 255, 255};
    FaceMap map;
    map.Entities(kStartAtOrigin)
        .Texture(NamedOnly("plain"))
        .Face(wall)
        .Lighting(fixtures::PatternBytes(2 * kBlock, 5));
    const PreviewScene scene = Load(map);
    const fixtures::FilePath loaded = dir_.path() / "maps" / "test.bsp";
    struct Case {
        const char* name;
        AdjustmentSettings settings;
    };
    const Case kCases[] = {
        {"night", {8, {10, 16}, DEFAULT_VISIBLE_LIMIT, false, {60, {80, 90, 130}}}},
        {"warm, hue kept", {15, {}, DEFAULT_VISIBLE_LIMIT, true, {120, {120, 100, 80}}}},
        {"grey at full range", {12, {16, 0}, FULL_RANGE_LIMIT, false, {0, {100, 100, 100}}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LoadMapForEditing(loaded.c_str(), "test.bsp");
        ShadeSettings shade = ShadeSettingsOf(c.settings);
        const RgbImage previewed = RenderPreview(scene, scene.start, kWidth, kHeight, shade, false);
        const fixtures::FilePath saved = dir_.path() / "saved.bsp";
        ASSERT_TRUE(
            SaveAdjustedMap(c.settings, "", [&] { return std::optional<std::string>(saved.string()); }));
        LoadMapForEditing(saved.c_str(), "saved.bsp");
        const PreviewScene saved_scene = BuildPreviewScene(LoadedMapFolder());
        ShadeSettings as_saved;
        as_saved.visible_limit = c.settings.visible_limit;
        EXPECT_EQ(RenderPreview(saved_scene, saved_scene.start, kWidth, kHeight, as_saved, false).pixels,
                  previewed.pixels);
        // And the colour shows: the neutral colour draws otherwise.
        shade.colour = LightingColour{};
        EXPECT_NE(RenderPreview(scene, scene.start, kWidth, kHeight, shade, false).pixels, previewed.pixels);
    }
}

// The split's left half claims the map as loaded: 1.0, the neutral curve
// and colour, and no hue rule (which at 1.0 would still scale a sample
// above the limit), whatever the right half shows; the limit is the game's,
// so it stays.
TEST_F(PreviewRender, TheSplitsLeftHalfIsTheMapAsLoaded) {
    FaceMap map;
    Bytes lighting;
    for (std::int32_t i = 0; i < kSamples * kSamples; ++i) {
        lighting.insert(lighting.end(), {250, 100, 40});
    }
    map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(FullWall()).Lighting(lighting);
    const PreviewScene scene = Load(map);
    const ShadeSettings right{
        FactorOfPosition(14), {16, 16}, DEFAULT_VISIBLE_LIMIT, true, {50, {90, 100, 120}}};
    ShadeSettings as_loaded;
    as_loaded.visible_limit = DEFAULT_VISIBLE_LIMIT;
    ShadeSettings hue_at_one = as_loaded;
    hue_at_one.keep_hue = true;
    const RgbImage split = RenderPreview(scene, scene.start, kWidth, kHeight, right, false, 0, true);
    const RgbImage loaded = RenderPreview(scene, scene.start, kWidth, kHeight, as_loaded, false);
    const RgbImage hued = RenderPreview(scene, scene.start, kWidth, kHeight, hue_at_one, false);
    for (const std::int32_t y : {0, kHeight / 2, kHeight - 1}) {
        EXPECT_EQ(At(split, 5, y), At(loaded, 5, y));
        EXPECT_NE(At(split, 5, y), At(hued, 5, y));
    }
}

TEST_F(PreviewRender, ClippingLooksAtEveryLitBlock) {
    // Two styles: the second block's byte 255 at sample (8, 8) clips at 1.1
    // and is marked; the same byte in a block whose light starts dark is not.
    constexpr std::size_t kBlock = kSamples * kSamples * 3;
    const std::string dark = "{\n\"classname\" \"light\"\n\"style\" \"32\"\n\"spawnflags\" \"1\"\n}\n";
    for (const std::uint8_t second : {std::uint8_t{3}, std::uint8_t{32}}) {
        SCOPED_TRACE(int{second});
        TestFace wall = FullWall();
        wall.styles = {0, second, 255, 255};
        Bytes lighting(2 * kBlock, 50);
        lighting[kBlock + (8 * kSamples + 8) * 3 + 1] = 255;
        FaceMap map;
        map.Entities(kStartAtOrigin + dark).Texture(NamedOnly("plain")).Face(wall).Lighting(lighting);
        const PreviewScene scene = Load(map);
        const RgbImage image = Start(scene, 11, true);
        EXPECT_EQ(At(image, kWidth / 2, kHeight / 2) == CLIPPING_COLOUR, second == 3);
        EXPECT_NE(At(image, 0, 0), CLIPPING_COLOUR);
    }
}

// A back wall of the world lit at 200 (grey 118 at 1.0) behind an entity's
// wall 32 units from the eye, one texture unit a pixel: texel column x % 16.
// The entity's texture is red-brown {200, 40, 0} ({210, 58, 0} through the
// curve) where the mask leaves it, its lightmap 100 (light 125).
class BrushEntityRender : public PreviewRender {
  protected:
    static TestTexture Front(const std::string& name, bool masked) {
        TestTexture texture;
        texture.name = name;
        for (std::int32_t y = 0; y < 16; ++y) {
            for (std::int32_t x = 0; x < 16; ++x) {
                texture.indices.push_back(masked && x >= 8 ? 255 : 0);
            }
        }
        texture.palette.assign(256, {0, 0, 255});
        texture.palette[0] = {200, 40, 0};
        return texture;
    }
    // The front wall in the world (keys empty) or as the brush entity *1.
    PreviewScene Scene(const std::string& keys, const TestTexture& front, float distance = 32.0f) {
        TestFace back = FullWall();
        TestFace wall = WallFacingCamera(distance, 128.0f, 1.0f, 128.0f);
        wall.texture = 1;
        wall.light_offset = kSamples * kSamples * 3;
        Bytes lighting = Uniform(kSamples * kSamples, 200);
        const Bytes dim = Uniform(kSamples * kSamples, 100);
        lighting.insert(lighting.end(), dim.begin(), dim.end());
        FaceMap map;
        map.Texture(NamedOnly("plain")).Texture(front).Face(back).Lighting(lighting);
        if (keys.empty()) {
            map.Entities(kStartAtOrigin).Face(wall);
        } else {
            map.Entities(kStartAtOrigin + "{\n\"classname\" \"func_wall\"\n\"model\" \"*1\"\n" + keys +
                         "}\n");
            map.BrushModel().Face(wall);
        }
        return Load(map);
    }
};

constexpr Colour kBehind = {118, 118, 118};
constexpr Colour kLitFront = {103, 28, 0};

TEST_F(BrushEntityRender, EachRenderModeOverAKnownBackground) {
    struct ModeCase {
        const char* name;
        const char* keys;
        Colour expected;
    };
    const ModeCase kCases[] = {
        {"normal: lit, renderamt unused", "\"rendermode\" \"0\"\n\"renderamt\" \"0\"\n", kLitFront},
        {"no keys: normal", "", kLitFront},
        {"colour: rendercolor blended by renderamt",
         "\"rendermode\" \"1\"\n\"renderamt\" \"100\"\n\"rendercolor\" \"0 255 0\"\n",
         {72, 172, 72}},
        {"texture: full bright, blended", "\"rendermode\" \"2\"\n\"renderamt\" \"100\"\n", {154, 94, 72}},
        {"texture at an amount past 255", "\"rendermode\" \"2\"\n\"renderamt\" \"300\"\n", {210, 58, 0}},
        {"texture without renderamt: not drawn", "\"rendermode\" \"2\"\n", kBehind},
        {"glow: as additive", "\"rendermode\" \"3\"\n\"renderamt\" \"100\"\n", {200, 141, 118}},
        {"solid: lit and opaque", "\"rendermode\" \"4\"\n\"renderamt\" \"1\"\n", kLitFront},
        {"solid at amount 0: not drawn", "\"rendermode\" \"4\"\n\"renderamt\" \"0\"\n", kBehind},
        {"additive: added, full bright", "\"rendermode\" \"5\"\n\"renderamt\" \"100\"\n", {200, 141, 118}},
        {"additive clamps at 255", "\"rendermode\" \"5\"\n\"renderamt\" \"255\"\n", {255, 176, 118}},
        {"an unknown mode: normal", "\"rendermode\" \"9\"\n\"renderamt\" \"100\"\n", kLitFront},
    };
    for (const ModeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const PreviewScene scene = Scene(c.keys, Front("front", false));
        const RgbImage image = Start(scene, DEFAULT_SLIDER_POSITION);
        EXPECT_EQ(At(image, kWidth / 2, kHeight / 2), c.expected);
        EXPECT_EQ(At(image, 0, kHeight - 1), c.expected);
    }
}

TEST_F(BrushEntityRender, BlendedFacesBehindTheOpaqueOnesAreHidden) {
    const PreviewScene scene =
        Scene("\"rendermode\" \"5\"\n\"renderamt\" \"255\"\n", Front("front", false), 96.0f);
    EXPECT_EQ(At(Start(scene, DEFAULT_SLIDER_POSITION), kWidth / 2, kHeight / 2), kBehind);
}

TEST_F(BrushEntityRender, MaskedTexelsAreSeeThroughInEveryMode) {
    struct MaskCase {
        const char* name;
        const char* keys;
        const char* texture;
        Colour shown;   // where the texel is not index 255
        Colour masked;  // where it is
    };
    const MaskCase kCases[] = {
        {"in the world", "", "{fence", kLitFront, kBehind},
        {"normal entity", "\"rendermode\" \"0\"\n", "{fence", kLitFront, kBehind},
        {"solid entity", "\"rendermode\" \"4\"\n\"renderamt\" \"255\"\n", "{fence", kLitFront, kBehind},
        {"texture entity", "\"rendermode\" \"2\"\n\"renderamt\" \"255\"\n", "{fence", {210, 58, 0}, kBehind},
        {"additive entity",
         "\"rendermode\" \"5\"\n\"renderamt\" \"255\"\n",
         "{fence",
         {255, 176, 118},
         kBehind},
        {"not masked: index 255 is a colour", "", "fence", kLitFront, {0, 0, 125}},
    };
    for (const MaskCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const PreviewScene scene = Scene(c.keys, Front(c.texture, true));
        const RgbImage image = Start(scene, DEFAULT_SLIDER_POSITION);
        for (std::int32_t x = 0; x < kWidth; ++x) {
            EXPECT_EQ(At(image, x, kHeight / 2), x % 16 < 8 ? c.shown : c.masked) << x;
        }
    }
}

TEST_F(PreviewRender, BlendedEntitiesBackToFront) {
    // Two colour walls at half strength: *1 red at 32, listed first, and *2
    // blue at 48 behind it. Drawn back to front, red lies on top.
    const std::string entities =
        kStartAtOrigin +
        "{\n\"classname\" \"func_wall\"\n\"model\" \"*1\"\n\"rendermode\" \"1\"\n\"renderamt\" \"128\"\n"
        "\"rendercolor\" \"255 0 0\"\n}\n"
        "{\n\"classname\" \"func_illusionary\"\n\"model\" \"*2\"\n\"rendermode\" \"1\"\n\"renderamt\" "
        "\"128\"\n"
        "\"rendercolor\" \"0 0 255\"\n}\n";
    FaceMap map;
    map.Entities(entities).Texture(NamedOnly("plain")).Face(FullWall());
    map.BrushModel().Face(WallFacingCamera(32.0f, 128.0f, 1.0f, 128.0f));
    map.BrushModel().Face(WallFacingCamera(48.0f, 128.0f, 1.0f, 128.0f));
    map.Lighting(Uniform(kSamples * kSamples, 200));
    const PreviewScene scene = Load(map);
    EXPECT_EQ(At(Start(scene, DEFAULT_SLIDER_POSITION), kWidth / 2, kHeight / 2), (Colour{157, 29, 93}));
}

TEST_F(PreviewRender, SplitShowsTheMapAsLoadedLeftOfALineAndTheFactorRightOfIt) {
    // Byte 100 shows 72 at 1.0 and 118 at 2.0; with clipping shown only the
    // right half clips.
    FaceMap map;
    map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(FullWall());
    map.Lighting(Uniform(kSamples * kSamples, 100));
    const PreviewScene scene = Load(map);
    for (const std::int32_t width : {kWidth, kWidth + 1}) {
        SCOPED_TRACE(width);
        const RgbImage image = RenderPreview(scene, scene.start, width, kHeight, FactorOfPosition(20),
                                             LightingCurve{}, false, 0, true);
        // A factor past the slider's end, so that every byte of 100 clips.
        const RgbImage clipped =
            RenderPreview(scene, scene.start, width, kHeight, 3.0f, LightingCurve{}, true, 3, true);
        for (std::int32_t x = 0; x < width; ++x) {
            const Colour expected = x < 32 ? Grey(72) : x == 32 ? SPLIT_LINE_COLOUR : Grey(118);
            const Colour expected_clipped = x < 32 ? Grey(72) : x == 32 ? SPLIT_LINE_COLOUR : CLIPPING_COLOUR;
            for (const std::int32_t y : {0, kHeight / 2, kHeight - 1}) {
                EXPECT_EQ(At(image, x, y), expected) << x << ", " << y;
                EXPECT_EQ(At(clipped, x, y), expected_clipped) << x << ", " << y;
            }
        }
    }
}

// A stop asked before the work begins leaves it undone in every band of
// rows; the frame draws in full again once the flag is clear.
TEST_F(PreviewRender, AStopLeavesTheDrawingAndTheShadingUndone) {
    FaceMap map;
    map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(FullWall());
    map.Lighting(Uniform(kSamples * kSamples, 100));
    const PreviewScene scene = Load(map);
    for (const std::int32_t threads : {1, 3}) {
        SCOPED_TRACE(threads);
        std::atomic<bool> stop = true;
        PreviewFrame frame;
        frame.Draw(scene, scene.start, kWidth, kHeight, threads, FaceCulling::kHidden, &stop);
        for (const std::int32_t y : {0, kHeight / 2, kHeight - 1}) {
            EXPECT_EQ(frame.FaceAt(kWidth / 2, y), -1) << y;
        }
        stop = false;
        frame.Draw(scene, scene.start, kWidth, kHeight, threads, FaceCulling::kHidden, &stop);
        EXPECT_EQ(frame.FaceAt(kWidth / 2, kHeight - 1), 0);
        EXPECT_EQ(At(frame.Shade(scene, 1.0f, LightingCurve{}, false, threads, &stop), 0, kHeight - 1),
                  Grey(72));
        stop = true;
        for (const RgbImage& stopped :
             {frame.Shade(scene, 1.0f, LightingCurve{}, false, threads, &stop),
              frame.ShadeSplit(scene, 1.0f, LightingCurve{}, false, threads, &stop)}) {
            EXPECT_EQ(At(stopped, kWidth - 1, 0), Grey(0));
            EXPECT_EQ(At(stopped, kWidth - 1, kHeight - 1), Grey(0));
        }
    }
}

TEST_F(PreviewRender, TriggersAndToolTexturesAreLeftOut) {
    // Straight ahead: a clip brush at 16, a trigger at 24, a func_wall at 32
    // moved back to 48 by its origin, the lit wall at 40 and a func_wall at 56.
    const std::string entities =
        kStartAtOrigin +
        "{\n\"classname\" \"trigger_once\"\n\"model\" \"*1\"\n}\n"
        "{\n\"classname\" \"func_wall\"\n\"model\" \"*2\"\n\"origin\" \"16 0 0\"\n}\n"
        "{\n\"classname\" \"func_wall\"\n\"model\" \"*3\"\n}\n";
    auto wall = [](float distance, std::int32_t texture, std::int32_t light_offset) {
        TestFace face = WallFacingCamera(distance, 128.0f, 1.0f, 128.0f);
        face.texture = texture;
        face.light_offset = light_offset;
        return face;
    };
    constexpr std::int32_t kBlock = kSamples * kSamples * 3;
    Bytes lighting = Uniform(kSamples * kSamples, 100);
    const Bytes bright = Uniform(kSamples * kSamples, 200);
    lighting.insert(lighting.end(), bright.begin(), bright.end());
    FaceMap map;
    map.Entities(entities)
        .Texture(NamedOnly("plain"))
        .Texture(NamedOnly("CLIP"))
        .Texture(NamedOnly("aaatrigger"));
    map.Face(wall(16.0f, 1, kBlock)).Face(wall(40.0f, 0, 0));
    map.BrushModel().Face(wall(24.0f, 0, kBlock));
    map.BrushModel().Face(wall(32.0f, 0, kBlock));
    map.BrushModel().Face(wall(56.0f, 0, kBlock));
    map.Lighting(lighting);
    const PreviewScene scene = Load(map);
    // The world wall lit at 100 shows; everything in front of it is not drawn.
    EXPECT_EQ(At(Start(scene, DEFAULT_SLIDER_POSITION), kWidth / 2, kHeight / 2), Grey(72));
}

TEST_F(PreviewRender, ClippingMarksExactlyTheSamplesTheRuleNames) {
    // Column x is nearest sample u = (x + 0.5 - 32) / 8 + 8 rounded, row y
    // nearest v = (y + 0.5 - 24) / 8 + 8 rounded.
    Bytes lighting = Uniform(kSamples * kSamples, 150);
    auto set = [&lighting](std::int32_t u, std::int32_t v, std::int32_t channel, std::uint8_t value) {
        lighting[static_cast<std::size_t>((v * kSamples + u) * 3 + channel)] = value;
    };
    set(6, 6, 0, 197);    // 197 * 1.3 = 256.1: clips
    set(9, 8, 2, 255);    // clips
    set(10, 10, 1, 196);  // 196 * 1.3 = 254.8: does not
    set(12, 7, 1, 255);   // clips, at the picture's right edge
    FaceMap map;
    map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(FullWall()).Lighting(lighting);
    const PreviewScene scene = Load(map);
    const std::vector<std::array<std::int32_t, 2>> clipped = {{6, 6}, {9, 8}, {12, 7}};
    const RgbImage at_13 = Start(scene, 13, true);
    const RgbImage at_13_plain = Start(scene, 13, false);
    const RgbImage at_10 = Start(scene, 10, true);
    std::int32_t marked = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const auto u = static_cast<std::int32_t>(std::floor((x + 0.5 - 32.0) / 8.0 + 8.0 + 0.5));
            const auto v = static_cast<std::int32_t>(std::floor((y + 0.5 - 24.0) / 8.0 + 8.0 + 0.5));
            const bool clips =
                std::find(clipped.begin(), clipped.end(), std::array<std::int32_t, 2>{u, v}) != clipped.end();
            EXPECT_EQ(At(at_13, x, y) == CLIPPING_COLOUR, clips) << x << ", " << y;
            EXPECT_NE(At(at_13_plain, x, y), CLIPPING_COLOUR) << x << ", " << y;
            EXPECT_NE(At(at_10, x, y), CLIPPING_COLOUR) << x << ", " << y;
            marked += clips ? 1 : 0;
        }
    }
    // Samples (6, 6) and (9, 8) lie wholly inside: 8 x 8 pixels each; (12, 7)
    // is cut at the right edge after 4 columns.
    EXPECT_EQ(marked, 64 + 64 + 32);
    // 3 of the 867 bytes clip at 1.3, none at 1.0.
    EXPECT_DOUBLE_EQ(ClippedLightingShare(scene, FactorOfPosition(13), LightingCurve{}), 3.0 / 867.0);
    EXPECT_DOUBLE_EQ(ClippedLightingShare(scene, FactorOfPosition(10), LightingCurve{}), 0.0);
}

TEST_F(PreviewRender, TopViewFitsTheWorldAndLeavesOutFacesSeenFromBehind) {
    // A floor under a ceiling, both over x -100..300, y -50..150. Seen from
    // above the ceiling shows its back, so the floor shows through.
    TestFace floor = FloorSquare(-100.0f, -50.0f, 300.0f, 150.0f, 0.0f);
    TestFace ceiling = FloorSquare(-100.0f, -50.0f, 300.0f, 150.0f, 100.0f);
    ceiling.normal = {0.0f, 0.0f, -1.0f};
    ceiling.distance = -100.0f;
    // Both have s -100..300 and t -150..50: 27 x 15 samples. The floor's
    // are all 100, the ceiling's after them 200.
    constexpr std::size_t kBlock = 27 * 15 * 3;
    ceiling.light_offset = static_cast<std::int32_t>(kBlock);
    FaceMap map;
    map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(floor).Face(ceiling);
    Bytes lighting(2 * kBlock, 100);
    std::fill(lighting.begin() + kBlock, lighting.end(), std::uint8_t{200});
    map.Lighting(lighting);
    const PreviewScene scene = Load(map);
    const PreviewCamera top = TopCamera(scene, kWidth, kHeight);
    const RgbImage image =
        RenderPreview(scene, top, kWidth, kHeight, FactorOfPosition(10), LightingCurve{}, false);
    std::int32_t left = kWidth, right = -1, upper = kHeight, lower = -1;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            if (At(image, x, y) == BACKGROUND_COLOUR) {
                continue;
            }
            EXPECT_EQ(At(image, x, y), Grey(72)) << x << ", " << y;  // the floor at 100
            left = std::min(left, x);
            right = std::max(right, x);
            upper = std::min(upper, y);
            lower = std::max(lower, y);
        }
    }
    // 400 x 200 units in 64 x 48 with a small margin: nearly the whole
    // width, half the height, centred.
    EXPECT_GE(left, 1);
    EXPECT_LE(left, 2);
    EXPECT_EQ(right, kWidth - 1 - left);
    EXPECT_NEAR(lower - upper + 1, 31, 1);
    EXPECT_EQ(upper, kHeight - 1 - lower);
}

TEST_F(PreviewRender, StartViewFollowsThePlayerStart) {
    // Walls to the east at 72 and to the north at 200; a deathmatch start
    // turned to the north sees the brighter one.
    TestFace east = WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f);
    TestFace north;
    north.corners = {{-128.0f, 64.0f, 128.0f},
                     {128.0f, 64.0f, 128.0f},
                     {128.0f, 64.0f, -128.0f},
                     {-128.0f, 64.0f, -128.0f}};
    north.normal = {0.0f, -1.0f, 0.0f};
    north.distance = -64.0f;
    north.s_axis = {1.0f, 0.0f, 0.0f, 128.0f};
    north.t_axis = {0.0f, 0.0f, -1.0f, 128.0f};
    north.light_offset = kSamples * kSamples * 3;
    Bytes lighting = Uniform(kSamples * kSamples, 100);
    const Bytes bright = Uniform(kSamples * kSamples, 200);
    lighting.insert(lighting.end(), bright.begin(), bright.end());
    struct StartCase {
        const char* entities;
        Colour expected;
    };
    const StartCase kCases[] = {
        {"{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n\"angles\" \"0 90 0\"\n}\n",
         Grey(118)},
        {"{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 -28\"\n\"angle\" \"90\"\n}\n",
         Grey(118)},
        {"{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 -28\"\n}\n"
         "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n\"angles\" \"0 0 0\"\n}\n",
         Grey(72)},
    };
    for (const StartCase& c : kCases) {
        SCOPED_TRACE(c.entities);
        FaceMap map;
        map.Entities(std::string("{\n\"classname\" \"worldspawn\"\n}\n") + c.entities);
        map.Texture(NamedOnly("plain")).Face(east).Face(north).Lighting(lighting);
        const PreviewScene scene = Load(map);
        EXPECT_EQ(At(Start(scene, DEFAULT_SLIDER_POSITION), kWidth / 2, kHeight / 2), c.expected);
    }
}

TEST_F(PreviewRender, AFaceThatIsNotConvexCrossingTheNearPlaneOftenStaysInItsArrays) {
    // A zigzag on the floor below the eye, every edge crossing the near
    // plane: more cut points than a convex face could give. Under the
    // sanitizers any write past the projected points fails the test.
    TestFace zigzag;
    for (int i = 0; i < 12; ++i) {
        zigzag.corners.push_back(
            {i % 2 == 0 ? 20.0f : -8.0f, -60.0f + 10.0f * static_cast<float>(i), -10.0f});
    }
    zigzag.normal = {0.0f, 0.0f, 1.0f};
    zigzag.distance = -10.0f;
    zigzag.s_axis = {1.0f, 0.0f, 0.0f, 0.0f};
    zigzag.t_axis = {0.0f, 1.0f, 0.0f, 0.0f};
    zigzag.light_offset = -1;
    FaceMap map;
    map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(zigzag).Lighting({});
    const PreviewScene scene = Load(map);
    ASSERT_EQ(scene.faces.size(), 1u);
    const RgbImage image = Start(scene, DEFAULT_SLIDER_POSITION);
    EXPECT_EQ(image.pixels.size(), std::size_t{kWidth * kHeight * 3});
    // The floor in front of the eye shows in the lower half.
    EXPECT_EQ(At(image, kWidth / 2, kHeight - 1), Grey(147));
}

// Lighting of every sample one triple.
Bytes Triples(std::int32_t samples, const Colour& triple) {
    Bytes bytes;
    for (std::int32_t i = 0; i < samples; ++i) {
        bytes.insert(bytes.end(), triple.begin(), triple.end());
    }
    return bytes;
}

class VisibleLimitRender : public PreviewRender {
  protected:
    // The wall lit by blocks of the given bytes, one a style from 0 up.
    PreviewScene Wall(const std::vector<Bytes>& blocks, const std::string& folder) {
        TestFace wall = FullWall();
        Bytes lighting;
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            wall.styles[k] = static_cast<std::uint8_t>(k == 0 ? 0 : k + 2);
            lighting.insert(lighting.end(), blocks[k].begin(), blocks[k].end());
        }
        FaceMap map;
        map.Entities(kStartAtOrigin).Texture(NamedOnly("plain")).Face(wall).Lighting(lighting);
        return Load(map, folder);
    }
    static RgbImage Shaded(const PreviewScene& scene, const ShadeSettings& settings, bool clipping = false) {
        return RenderPreview(scene, scene.start, kWidth, kHeight, settings, clipping);
    }
};

// Two maps that differ only in bytes above the limit draw alike: the game
// draws a face's summed light above it as the limit.
TEST_F(VisibleLimitRender, LightAboveTheLimitDrawsAsTheLimit) {
    struct Case {
        const char* name;
        std::vector<Bytes> blocks;
        std::int32_t position;
        std::int32_t limit;
        std::vector<Bytes> alike;  // lit at the factor 1.0
    };
    const Bytes at_limit = Uniform(kSamples * kSamples, 188);
    const Case cases[] = {
        {"one_style_above", {Uniform(kSamples * kSamples, 240)}, 10, 188, {at_limit}},
        {"one_style_one_past", {Uniform(kSamples * kSamples, 189)}, 10, 188, {at_limit}},
        {"brightened_past", {Uniform(kSamples * kSamples, 150)}, 15, 188, {at_limit}},  // 225
        {"styles_summed_past",
         {Uniform(kSamples * kSamples, 100), Uniform(kSamples * kSamples, 100)},
         10,
         188,
         {at_limit}},
        {"low_limit", {Uniform(kSamples * kSamples, 90)}, 10, 60, {Uniform(kSamples * kSamples, 200)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewScene scene = Wall(c.blocks, std::string(c.name) + "_a");
        const RgbImage image = Shaded(scene, {FactorOfPosition(c.position), {}, c.limit});
        ReleaseMap();
        const PreviewScene other = Wall(c.alike, std::string(c.name) + "_b");
        EXPECT_EQ(image.pixels, Shaded(other, {1.0f, {}, c.limit}).pixels);
        ReleaseMap();
    }
    // Below the limit the picture still grows with the light.
    const PreviewScene dim = Wall({Uniform(kSamples * kSamples, 170)}, "dim");
    const RgbImage below = Shaded(dim, {1.0f, {}, 188});
    ReleaseMap();
    const PreviewScene full = Wall({at_limit}, "full");
    EXPECT_NE(below.pixels, Shaded(full, {1.0f, {}, 188}).pixels);
}

// A pixel is marked where the nearest sample's summed light passes the
// limit, before any hue rule.
TEST_F(VisibleLimitRender, ClipMarksFollowTheSummedLightAtTheLimit) {
    struct Case {
        const char* name;
        std::vector<Bytes> blocks;
        std::int32_t position;
        std::int32_t limit;
        bool keep_hue;
        bool marked;
    };
    const Case cases[] = {
        {"at_the_limit", {Uniform(kSamples * kSamples, 188)}, 10, 188, false, false},
        {"one_past", {Uniform(kSamples * kSamples, 189)}, 10, 188, false, true},
        {"full_range_255_unmarked", {Uniform(kSamples * kSamples, 255)}, 10, 255, false, false},
        {"full_range_clamped", {Uniform(kSamples * kSamples, 240)}, 11, 255, false, true},  // 264
        {"two_styles_at_stock",
         {Uniform(kSamples * kSamples, 100), Uniform(kSamples * kSamples, 100)},
         10,
         188,
         false,
         true},
        {"two_styles_at_full",
         {Uniform(kSamples * kSamples, 100), Uniform(kSamples * kSamples, 100)},
         10,
         255,
         false,
         false},
        {"hue_kept_still_marked", {Triples(kSamples * kSamples, {200, 150, 100})}, 15, 188, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewScene scene = Wall(c.blocks, c.name);
        const RgbImage image = Shaded(scene, {FactorOfPosition(c.position), {}, c.limit, c.keep_hue}, true);
        EXPECT_EQ(At(image, kWidth / 2, kHeight / 2) == CLIPPING_COLOUR, c.marked);
        ReleaseMap();
    }
}

// With the hue kept the picture is that of the lump the save writes:
// 200, 150, 100 at 1.5 is 300, 225, 150, kept as 188, 141, 94.
TEST_F(VisibleLimitRender, KeepingTheHueDrawsWhatTheSaveWrites) {
    const PreviewScene warm = Wall({Triples(kSamples * kSamples, {200, 150, 100})}, "warm");
    const RgbImage kept = Shaded(warm, {FactorOfPosition(15), {}, 188, true});
    const RgbImage clamped = Shaded(warm, {FactorOfPosition(15), {}, 188, false});
    ReleaseMap();
    const PreviewScene saved = Wall({Triples(kSamples * kSamples, {188, 141, 94})}, "saved");
    EXPECT_EQ(kept.pixels, Shaded(saved, {1.0f, {}, 188}).pixels);
    // Clamped each on its own, the sample draws 188, 188, 150: yellower.
    const Colour hue = At(kept, kWidth / 2, kHeight / 2);
    const Colour yellow = At(clamped, kWidth / 2, kHeight / 2);
    EXPECT_EQ(hue[0], yellow[0]);
    EXPECT_LT(hue[1], yellow[1]);
    EXPECT_LT(hue[2], yellow[2]);
}

TEST(PreviewTexts, ViewNamesAndClippedShares) {
    EXPECT_EQ(ParseViewName("start"), PreviewView::kStart);
    EXPECT_EQ(ParseViewName("top"), PreviewView::kTop);
    for (const char* other : {"", "Top", "START", "side", "top "}) {
        EXPECT_EQ(ParseViewName(other), std::nullopt) << other;
    }
    struct ShareCase {
        double share;
        const char* text;
    };
    constexpr ShareCase kShares[] = {
        {0.0, "0.00%"},       {0.00001, "under 0.01%"}, {0.0001, "0.01%"},
        {0.123456, "12.35%"}, {0.5, "50.00%"},          {1.0, "100.00%"},
    };
    for (const ShareCase& c : kShares) {
        EXPECT_EQ(ClippedShareText(c.share), c.text) << c.share;
    }
}

}  // namespace
}  // namespace lumivex
