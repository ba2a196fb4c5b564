// The sky box: which image and texel each direction shows, the images read
// from generated TGA and BMP files where the textures are looked for, and a
// sky face of a map drawn from the cube in the direction of its pixels.
#include "render/sky_cube.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "face_map.h"
#include "render/asset_folders.h"
#include "render/image_file.h"
#include "render/preview_render.h"
#include "test_support.h"

namespace lumivex {
namespace {

using Colour = std::array<std::uint8_t, 3>;
using fixtures::ScratchDir;
using fixtures::TestImage;

// One colour a side, in the order of SKY_SIDES.
constexpr std::array<Colour, 6> kSideColours = {Colour{200, 0, 0},   Colour{0, 200, 0},
                                                Colour{0, 0, 200},   Colour{200, 200, 0},
                                                Colour{0, 200, 200}, Colour{200, 0, 200}};

TestImage Plain(Colour colour, std::int32_t side = 2) {
    return {side, side, std::vector<Colour>(static_cast<std::size_t>(side * side), colour)};
}

// Quadrants: top left, top right, bottom left, bottom right.
TestImage Quadrants() {
    return {2, 2, {Colour{10, 0, 0}, Colour{20, 0, 0}, Colour{30, 0, 0}, Colour{40, 0, 0}}};
}

RgbImage AsRgb(const TestImage& image) {
    RgbImage rgb;
    rgb.width = image.width;
    rgb.height = image.height;
    for (const Colour& p : image.pixels) {
        rgb.pixels.insert(rgb.pixels.end(), p.begin(), p.end());
    }
    return rgb;
}

SkyCube CubeOf(const std::array<TestImage, 6>& sides) {
    SkyCube cube;
    for (std::size_t i = 0; i < 6; ++i) {
        cube.sides[i] = AsRgb(sides[i]);
    }
    return cube;
}

TEST(SkyCube, EachDirectionShowsItsSideAndTexel) {
    std::array<TestImage, 6> sides;
    for (std::size_t i = 0; i < 6; ++i) {
        sides[i] = Quadrants();
        for (Colour& p : sides[i].pixels) {
            p[1] = static_cast<std::uint8_t>(i);  // green names the side
        }
    }
    const SkyCube cube = CubeOf(sides);
    struct DirectionCase {
        std::array<double, 3> direction;
        std::uint8_t side;
        std::uint8_t quadrant;  // red: 10 top left .. 40 bottom right
    };
    constexpr DirectionCase kCases[] = {
        // Towards +x (rt): +y on the left, up at the top.
        {{1.0, 0.5, 0.5}, 0, 10},
        {{1.0, -0.5, -0.5}, 0, 40},
        // Towards +y (bk): +x on the right.
        {{0.5, 1.0, 0.5}, 1, 20},
        // Towards -x (lf): +y on the right.
        {{-1.0, 0.5, -0.5}, 2, 40},
        // Towards -y (ft): -x on the right.
        {{-0.5, -1.0, 0.5}, 3, 20},
        // Up: the image's top towards -x, its right towards -y.
        {{-0.5, -0.5, 1.0}, 4, 20},
        {{0.5, 0.5, 1.0}, 4, 30},
        // Down: its top towards +x, its right towards -y.
        {{0.5, -0.5, -1.0}, 5, 20},
        // On a tie between a side and the top, the top (+x at its bottom).
        {{1.0, 0.25, 1.0}, 4, 30},
        // Straight ahead meets the middle: the texel right of and below it.
        {{1.0, 0.0, 0.0}, 0, 40},
    };
    for (const DirectionCase& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.direction));
        EXPECT_EQ(SkyColourToward(cube, c.direction), (Colour{c.quadrant, c.side, 0}));
    }
}

class SkyFiles : public ::testing::Test {
  protected:
    // Each side as "tga", "bmp", "both" (a TGA and a BMP of another colour)
    // or "" (none), under folder/gfx/env as "desert<side>".
    void Write(const std::filesystem::path& folder, const std::array<const char*, 6>& kinds) {
        const std::filesystem::path env = folder / "gfx" / "env";
        std::filesystem::create_directories(env);
        for (std::size_t i = 0; i < 6; ++i) {
            const std::string kind = kinds[i];
            const std::string base = std::string("desert") + SKY_SIDES[i];
            if (kind == "tga" || kind == "both") {
                fixtures::WriteFileBytes(env / (base + ".tga"), fixtures::TgaFile(Plain(kSideColours[i], 3)));
            }
            if (kind == "bmp") {
                fixtures::WriteFileBytes(env / (base + ".bmp"), fixtures::BmpFile(Plain(kSideColours[i], 3)));
            }
            if (kind == "both") {
                fixtures::WriteFileBytes(env / (base + ".bmp"), fixtures::BmpFile(Plain({1, 2, 3}, 3)));
            }
        }
    }
    ScratchDir dir_;
};

TEST_F(SkyFiles, SidesFromTgaAndBmpFilesWhereTexturesAreFound) {
    struct LoadCase {
        const char* name;
        std::array<const char*, 6> kinds;
        bool loads;
    };
    const LoadCase kCases[] = {
        {"all TGA", {"tga", "tga", "tga", "tga", "tga", "tga"}, true},
        {"all BMP", {"bmp", "bmp", "bmp", "bmp", "bmp", "bmp"}, true},
        {"mixed, TGA before BMP", {"tga", "bmp", "both", "bmp", "tga", "both"}, true},
        {"one side missing", {"tga", "tga", "tga", "tga", "tga", ""}, false},
    };
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_.path() / "valve");
        Write(dir_.path() / "valve", c.kinds);
        const std::vector<std::filesystem::path> folders = AssetFolders(dir_.path() / "cstrike" / "maps", {});
        const std::optional<SkyCube> cube = LoadSkyCube(folders, "desert");
        ASSERT_EQ(cube.has_value(), c.loads);
        if (!cube) {
            continue;
        }
        for (std::size_t i = 0; i < 6; ++i) {
            ASSERT_EQ(cube->sides[i].width, 3);
            ASSERT_EQ(cube->sides[i].height, 3);
            // The middle row and the last pixel: rows and padding read right.
            for (const std::size_t at : {std::size_t{3 + 1}, std::size_t{3 + 2}, std::size_t{8}}) {
                const std::uint8_t* p = cube->sides[i].pixels.data() + at * 3;
                EXPECT_EQ((Colour{p[0], p[1], p[2]}), kSideColours[i]) << SKY_SIDES[i];
            }
        }
    }
    EXPECT_EQ(LoadSkyCube(AssetFolders(dir_.path() / "cstrike" / "maps", {}), ""), std::nullopt);
}

TEST_F(SkyFiles, ADamagedOrOversizedImageIsNoSky) {
    Write(dir_.path(), {"tga", "tga", "tga", "tga", "tga", "tga"});
    const std::filesystem::path up = dir_.path() / "gfx" / "env" / "desertup.tga";
    const std::vector<std::filesystem::path> folders = {dir_.path()};
    ASSERT_TRUE(LoadSkyCube(folders, "desert").has_value());
    fixtures::Bytes cut = fixtures::TgaFile(Plain({1, 1, 1}, 3));
    cut.resize(12);  // the header cut before the size
    fixtures::WriteFileBytes(up, cut);
    EXPECT_EQ(LoadSkyCube(folders, "desert"), std::nullopt);
    const TestImage wide = {
        MAX_IMAGE_SIDE + 1, 1,
        std::vector<Colour>(static_cast<std::size_t>(MAX_IMAGE_SIDE + 1), Colour{1, 1, 1})};
    fixtures::WriteFileBytes(up, fixtures::TgaFile(wide));
    EXPECT_EQ(LoadSkyCube(folders, "desert"), std::nullopt);
    fixtures::WriteFileBytes(up, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_EQ(LoadSkyCube(folders, "desert"), std::nullopt);
}

// A side whose file ends before the pixels its header declares would be
// drawn with black (or part of the picture) for the missing ones; it is no
// sky, as a damaged one is, so the whole sky shows the flat colour.
TEST_F(SkyFiles, ASideCutShortIsNoSkyAndTheSameSideWholeIsRead) {
    // Every pixel different, so that the run-length file is one packet each.
    TestImage varied{3, 3, {}};
    for (std::uint8_t i = 0; i < 9; ++i) {
        varied.pixels.push_back(Colour{static_cast<std::uint8_t>(i * 20), 7, 9});
    }
    struct CutCase {
        const char* name;
        const char* extension;
        fixtures::Bytes whole;
        std::vector<std::size_t> cuts;  // bytes left out at the end
    };
    const CutCase kCases[] = {
        // 18 bytes of header, 27 of pixels.
        {"TGA", ".tga", fixtures::TgaFile(varied), {1, 3, 26, 27}},
        // 18 bytes of header, 9 packets of 4 bytes.
        {"TGA, run-length coded", ".tga", fixtures::TgaRunLengthFile(varied), {1, 4, 5, 35, 36}},
        // 54 bytes of headers, 3 rows of 9 bytes and 3 of padding; the last
        // row's padding may be missing, its pixels not.
        {"BMP", ".bmp", fixtures::BmpFile(varied), {4, 12, 35, 36}},
    };
    const std::filesystem::path env = dir_.path() / "gfx" / "env";
    const std::vector<std::filesystem::path> folders = {dir_.path()};
    for (const CutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(env);
        Write(dir_.path(), {"tga", "tga", "tga", "tga", "tga", ""});
        const std::filesystem::path down = env / (std::string("desertdn") + c.extension);
        fixtures::WriteFileBytes(down, c.whole);
        const std::optional<SkyCube> whole = LoadSkyCube(folders, "desert");
        ASSERT_TRUE(whole.has_value());
        ASSERT_EQ(whole->sides[5].pixels, AsRgb(varied).pixels);
        for (const std::size_t cut : c.cuts) {
            SCOPED_TRACE(cut);
            fixtures::WriteFileBytes(
                down, fixtures::Bytes(c.whole.begin(), c.whole.end() - static_cast<std::ptrdiff_t>(cut)));
            EXPECT_EQ(LoadSkyCube(folders, "desert"), std::nullopt);
        }
    }
    // A BMP without its last row's padding still holds every pixel.
    fixtures::Bytes unpadded = fixtures::BmpFile(varied);
    unpadded.resize(unpadded.size() - 3);
    fixtures::WriteFileBytes(env / "desertdn.bmp", unpadded);
    const std::optional<SkyCube> read = LoadSkyCube(folders, "desert");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->sides[5].pixels, AsRgb(varied).pixels);
}

// stb_image takes a BMP's colours from a table it never clears: an index
// past the palette the file holds would draw whatever memory held, a
// different sky from one run to the next. Such a side is no sky.
TEST_F(SkyFiles, ABmpSideWithAnIndexPastItsPaletteIsNoSky) {
    const std::vector<Colour> two = {Colour{200, 10, 20}, Colour{30, 40, 250}};
    const std::vector<std::uint8_t> in_palette = {0, 1, 1, 0, 0, 1, 1, 1, 0};
    std::vector<std::uint8_t> past_it = in_palette;
    past_it[4] = 2;
    std::vector<std::uint8_t> last_past_it = in_palette;
    last_past_it[8] = 255;
    const struct {
        const char* name;
        fixtures::Bytes file;
        bool loads;
    } kCases[] = {
        {"every index in a palette of two", fixtures::BmpIndexedFile(3, 3, two, in_palette), true},
        {"an index of 2", fixtures::BmpIndexedFile(3, 3, two, past_it), false},
        {"the last pixel's index 255", fixtures::BmpIndexedFile(3, 3, two, last_past_it), false},
        {"no palette at all", fixtures::BmpIndexedFile(3, 3, {}, in_palette), false},
    };
    Write(dir_.path(), {"tga", "tga", "tga", "tga", "tga", ""});
    const std::filesystem::path down = dir_.path() / "gfx" / "env" / "desertdn.bmp";
    const std::vector<std::filesystem::path> folders = {dir_.path()};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fixtures::WriteFileBytes(down, c.file);
        const std::optional<SkyCube> cube = LoadSkyCube(folders, "desert");
        ASSERT_EQ(cube.has_value(), c.loads);
        if (cube) {
            for (std::size_t i = 0; i < in_palette.size(); ++i) {
                const std::uint8_t* p = cube->sides[5].pixels.data() + i * 3;
                EXPECT_EQ((Colour{p[0], p[1], p[2]}), two[in_palette[i]]) << i;
            }
        }
    }
}

// A header alone may declare MAX_IMAGE_SIDE squared; the file is refused
// for want of bytes before any pixel is allocated, and a file larger than
// any side needs is not read at all.
TEST_F(SkyFiles, ASideDeclaringMorePixelsThanItsFileHoldsOrTooLargeAFileIsNoSky) {
    Write(dir_.path(), {"tga", "tga", "tga", "tga", "tga", "tga"});
    const std::filesystem::path up = dir_.path() / "gfx" / "env" / "desertup.tga";
    const std::vector<std::filesystem::path> folders = {dir_.path()};
    // Each from a 1x1 file, its sides set to 4096 and its pixels left out.
    const auto set16 = [](fixtures::Bytes& file, std::size_t at, std::int32_t value) {
        file[at] = static_cast<std::uint8_t>(value & 0xff);
        file[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    fixtures::Bytes tga_header = fixtures::TgaFile(Plain({1, 2, 3}, 1));
    tga_header.resize(18);
    set16(tga_header, 12, MAX_IMAGE_SIDE);
    set16(tga_header, 14, MAX_IMAGE_SIDE);
    fixtures::Bytes rle_header = tga_header;
    rle_header[2] = 10;
    rle_header.insert(rle_header.end(), {0xff, 1, 2, 3});  // 128 of the 16 Mi pixels
    fixtures::Bytes bmp_header = fixtures::BmpFile(Plain({1, 2, 3}, 1));
    bmp_header.resize(54);
    set16(bmp_header, 18, MAX_IMAGE_SIDE);
    set16(bmp_header, 22, MAX_IMAGE_SIDE);
    fixtures::Bytes padded = fixtures::TgaFile(Plain({1, 2, 3}, 3));
    const struct {
        const char* name;
        const fixtures::Bytes& file;
        bool sparse_to_limit;  // grown past MAX_IMAGE_FILE_SIZE with zeros after the picture
    } kCases[] = {
        {"an 18-byte TGA of 4096x4096", tga_header, false},
        {"a run-length TGA of one packet for 4096x4096", rle_header, false},
        {"a BMP's headers for 4096x4096", bmp_header, false},
        {"a 3x3 TGA in a file one byte over the limit", padded, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fixtures::WriteFileBytes(up, c.file);
        if (c.sparse_to_limit) {
            // Read whole, the 3x3 picture at its start would load.
            std::filesystem::resize_file(up, static_cast<std::uintmax_t>(MAX_IMAGE_FILE_SIZE));
            ASSERT_TRUE(LoadSkyCube(folders, "desert").has_value());
            std::filesystem::resize_file(up, static_cast<std::uintmax_t>(MAX_IMAGE_FILE_SIZE) + 1);
        }
        EXPECT_EQ(LoadSkyCube(folders, "desert"), std::nullopt);
    }
}

TEST_F(SkyFiles, ASkyFaceShowsTheCubeInTheDirectionOfEachPixel) {
    // A sky wall ahead of the eye looking along +x; the eye sees the rt
    // image through it. A sky the map does not name, or one with a side
    // missing, leaves the flat colour.
    Write(dir_.path() / "valve", {"tga", "bmp", "tga", "bmp", "tga", "bmp"});
    for (const char* sky : {"desert", "missing"}) {
        SCOPED_TRACE(sky);
        fixtures::FaceMap map;
        map.Entities(std::string("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"") + sky +
                     "\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
        map.Texture({"sky", 16, 16, {}, {}}).Face(fixtures::WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
        map.Lighting(fixtures::Bytes(17 * 17 * 3, 0));
        const std::filesystem::path maps = dir_.path() / "cstrike" / "maps";
        std::filesystem::create_directories(maps);
        const fixtures::FilePath path = maps / "test.bsp";
        map.Builder().WriteTo(path);
        LoadMapForEditing(path.c_str(), "test.bsp");
        const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
        const RgbImage image =
            RenderPreview(scene, scene.start, 64, 48, FactorOfPosition(15), LightingCurve{}, true);
        const Colour expected = std::string(sky) == "desert" ? kSideColours[0] : SKY_COLOUR;
        for (const std::size_t at : {std::size_t{0}, std::size_t{24 * 64 + 32}, std::size_t{64 * 48 - 1}}) {
            const std::uint8_t* p = image.pixels.data() + at * 3;
            EXPECT_EQ((Colour{p[0], p[1], p[2]}), expected) << at;
        }
        ReleaseMap();
    }
}

// Inside a box of six sky faces, a camera turned to each side sees that
// side's image upright through the face in front of it: the whole path
// from a pixel's ray to the side and texel, not the lookup alone.
TEST_F(SkyFiles, EachSideShowsUprightThroughTheSkyFaceInFrontOfTheEye) {
    fixtures::FaceMap map;
    map.Entities("{\n\"classname\" \"worldspawn\"\n}\n").Texture({"sky", 16, 16, {}, {}});
    for (std::size_t axis = 0; axis < 3; ++axis) {
        for (const float sign : {1.0f, -1.0f}) {
            const std::size_t u = (axis + 1) % 3;
            const std::size_t v = (axis + 2) % 3;
            fixtures::TestFace face;
            for (const auto& [a, b] : {std::pair{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}}) {
                fixtures::Corner corner{};
                corner[axis] = 128.0f * sign;
                corner[u] = 128.0f * a;
                corner[v] = 128.0f * b;
                face.corners.push_back(corner);
            }
            face.normal[axis] = -sign;
            face.distance = -128.0f;
            face.s_axis[u] = 1.0f;
            face.t_axis[v] = 1.0f;
            face.light_offset = -1;
            map.Face(face);
        }
    }
    const fixtures::FilePath path = dir_ / "box.bsp";
    map.Builder().WriteTo(path);
    LoadMapForEditing(path.c_str(), "box.bsp");
    PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    std::array<TestImage, 6> sides;
    for (std::size_t i = 0; i < 6; ++i) {
        sides[i] = Quadrants();
        for (Colour& p : sides[i].pixels) {
            p[1] = static_cast<std::uint8_t>(i);  // green names the side
        }
    }
    scene.sky = CubeOf(sides);
    struct TurnCase {
        const char* name;
        double yaw;
        double pitch;
    };
    // In the order of SKY_SIDES; looking up or down from yaw 0, the picture's
    // top lies towards -x or +x, as the images' tops do.
    constexpr TurnCase kTurns[] = {{"rt", 0.0, 0.0},   {"bk", 90.0, 0.0},  {"lf", 180.0, 0.0},
                                   {"ft", 270.0, 0.0}, {"up", 0.0, -90.0}, {"dn", 0.0, 90.0}};
    for (std::size_t side = 0; side < 6; ++side) {
        SCOPED_TRACE(kTurns[side].name);
        PreviewCamera camera;
        camera.yaw = kTurns[side].yaw;
        camera.pitch = kTurns[side].pitch;
        const RgbImage image = RenderPreview(scene, camera, 64, 48, 1.0f, LightingCurve{}, false);
        const auto at = [&image](std::size_t x, std::size_t y) {
            const std::uint8_t* p = image.pixels.data() + (y * 64 + x) * 3;
            return Colour{p[0], p[1], p[2]};
        };
        const auto green = static_cast<std::uint8_t>(side);
        EXPECT_EQ(at(16, 12), (Colour{10, green, 0}));
        EXPECT_EQ(at(48, 12), (Colour{20, green, 0}));
        EXPECT_EQ(at(16, 36), (Colour{30, green, 0}));
        EXPECT_EQ(at(48, 36), (Colour{40, green, 0}));
    }
    ReleaseMap();
}

}  // namespace
}  // namespace lumivex
