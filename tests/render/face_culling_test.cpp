// Which faces a drawing rasterises: faces beside the picture, behind what is
// drawn or repeating another are left out, and every pixel still shows the
// face, and the colour, of a drawing that rasterises every face.
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "face_map.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::FaceMap;
using fixtures::FloorSquare;
using fixtures::ScratchDir;
using fixtures::TestFace;
using fixtures::TestTexture;
using fixtures::WallFacingCamera;

// Not a multiple of the tiles either way.
constexpr std::int32_t kWidth = 150;
constexpr std::int32_t kHeight = 113;

std::string StartAtOrigin(int yaw) {
    return "{\n\"classname\" \"worldspawn\"\n}\n"
           "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n\"angles\" \"0 " +
           std::to_string(yaw) + " 0\"\n}\n";
}

TestTexture Plain() {
    TestTexture texture;
    texture.name = "plain";
    return texture;
}

// Stripes 8 texels wide, every other one see-through.
TestTexture Fence() {
    TestTexture texture;
    texture.name = "{fence";
    for (std::int32_t y = 0; y < 16; ++y) {
        for (std::int32_t x = 0; x < 16; ++x) {
            texture.indices.push_back(x < 8 ? 0 : 255);
        }
    }
    texture.palette.assign(256, {0, 0, 255});
    texture.palette[0] = {200, 40, 0};
    return texture;
}

// A wall at x = distance wide and high enough to fill the picture.
TestFace FillingWall(float distance) { return WallFacingCamera(distance, 2.0f * distance, 1.0f, 0.0f); }

struct Drawings {
    std::int64_t culled = 0;  // faces rasterised
    std::int64_t every = 0;
};

class CulledDrawing : public ::testing::Test {
  protected:
    PreviewScene Load(const fixtures::MapBuilder& builder) {
        const fixtures::FilePath path = dir_.path() / "test.bsp";
        builder.WriteTo(path);
        LoadMapForEditing(path.c_str(), "test.bsp");
        return BuildPreviewScene(LoadedMapFolder());
    }

    // Draws the scene both ways on one thread; every pixel must show the same
    // face and the same colour.
    static Drawings DrawBothWays(const PreviewScene& scene, const PreviewCamera& camera) {
        PreviewFrame culled;
        culled.Draw(scene, camera, kWidth, kHeight, 1, FaceCulling::kHidden);
        PreviewFrame every;
        every.Draw(scene, camera, kWidth, kHeight, 1, FaceCulling::kNone);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                EXPECT_EQ(culled.FaceAt(x, y), every.FaceAt(x, y)) << x << ", " << y;
            }
        }
        const float factor = FactorOfPosition(DEFAULT_SLIDER_POSITION);
        EXPECT_EQ(culled.Shade(scene, factor, LightingCurve{}, false).pixels,
                  every.Shade(scene, factor, LightingCurve{}, false).pixels);
        return {culled.RasterisedFaces(), every.RasterisedFaces()};
    }

    ScratchDir dir_;
};

TEST_F(CulledDrawing, RepeatsOfAFaceAreRasterisedOnceAndTheFirstShows) {
    struct RepeatCase {
        const char* name;
        bool from_above;
        TestFace face;
    };
    const RepeatCase kCases[] = {
        {"a wall ahead", false, FillingWall(64.0f)},
        {"a floor seen from above", true, FloorSquare(-100.0f, -50.0f, 300.0f, 150.0f, 0.0f)},
    };
    constexpr std::int32_t kCopies = 300;
    for (const RepeatCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FaceMap map;
        map.Entities(StartAtOrigin(0)).Texture(Plain()).Face(c.face).Lighting({});
        const PreviewScene scene = Load(fixtures::CopiesOfFirstFace(map, kCopies));
        ASSERT_EQ(scene.faces.size(), std::size_t{kCopies});
        const PreviewCamera camera = c.from_above ? TopCamera(scene, kWidth, kHeight) : scene.start;
        const Drawings drawn = DrawBothWays(scene, camera);
        EXPECT_EQ(drawn.culled, 1);
        EXPECT_EQ(drawn.every, kCopies);
        PreviewFrame frame;
        frame.Draw(scene, camera, kWidth, kHeight, 1);
        EXPECT_EQ(frame.FaceAt(kWidth / 2, kHeight / 2), 0);
    }
}

TEST_F(CulledDrawing, RepeatsOfAFaceOfManyCornersHoldItsCornersOnce) {
    // A disc of 1,000 corners ahead, repeated 1,000 times: a million corners
    // unless the repeats share them.
    TestFace disc = FillingWall(64.0f);
    disc.corners.clear();
    constexpr std::int32_t kCorners = 1000;
    for (std::int32_t i = 0; i < kCorners; ++i) {
        const double angle = Radians(360.0 * i / kCorners);
        disc.corners.push_back(
            {64.0f, static_cast<float>(50.0 * std::cos(angle)), static_cast<float>(50.0 * std::sin(angle))});
    }
    FaceMap map;
    map.Entities(StartAtOrigin(0)).Texture(Plain()).Face(disc).Lighting({});
    const PreviewScene scene = Load(fixtures::CopiesOfFirstFace(map, 1000));
    ASSERT_EQ(scene.faces.size(), 1000u);
    EXPECT_EQ(scene.vertices.size(), std::size_t{kCorners});
    EXPECT_EQ(DrawBothWays(scene, scene.start).culled, 1);
}

TEST_F(CulledDrawing, AFloorUnderTheSameFloorOfSkyIsNoRepeatFromAbove) {
    // From above the sky is left out, so the plain floor under it shows.
    TestFace sky = FloorSquare(-100.0f, -50.0f, 300.0f, 150.0f, 0.0f);
    sky.texture = 1;
    const TestFace floor = FloorSquare(-100.0f, -50.0f, 300.0f, 150.0f, 0.0f);
    TestTexture sky_texture;
    sky_texture.name = "sky";
    FaceMap map;
    map.Entities(StartAtOrigin(0)).Texture(Plain()).Texture(sky_texture).Face(sky).Face(floor).Lighting({});
    const PreviewScene scene = Load(map.Builder());
    const PreviewCamera top = TopCamera(scene, kWidth, kHeight);
    EXPECT_EQ(DrawBothWays(scene, top).culled, 1);
    PreviewFrame frame;
    frame.Draw(scene, top, kWidth, kHeight, 1);
    EXPECT_EQ(frame.FaceAt(kWidth / 2, kHeight / 2), 1);
}

TEST_F(CulledDrawing, FacesBehindANearerWallAreNotRasterised) {
    // The far walls come first in the scene; the near one, last, is drawn first.
    FaceMap map;
    map.Entities(StartAtOrigin(0)).Texture(Plain());
    for (const float distance : {300.0f, 200.0f, 100.0f, 64.0f}) {
        map.Face(FillingWall(distance));
    }
    map.Lighting({});
    const PreviewScene scene = Load(map.Builder());
    const Drawings drawn = DrawBothWays(scene, scene.start);
    EXPECT_EQ(drawn.culled, 1);
    EXPECT_EQ(drawn.every, 4);
}

TEST_F(CulledDrawing, FacesBesideThePictureAreNotRasterised) {
    // In front of the eye but 70 degrees to its left, beyond the 45 of the view.
    TestFace beside;
    beside.corners = {
        {50.0f, 300.0f, 50.0f}, {150.0f, 300.0f, 50.0f}, {150.0f, 300.0f, -50.0f}, {50.0f, 300.0f, -50.0f}};
    beside.normal = {0.0f, -1.0f, 0.0f};
    beside.distance = -300.0f;
    FaceMap map;
    map.Entities(StartAtOrigin(0)).Texture(Plain()).Face(beside).Face(FillingWall(64.0f)).Lighting({});
    const PreviewScene scene = Load(map.Builder());
    ASSERT_EQ(scene.faces.size(), 2u);
    EXPECT_EQ(DrawBothWays(scene, scene.start).culled, 1);
}

TEST_F(CulledDrawing, AsNearAFaceGoesToTheFirstInTheSceneWhicheverIsDrawnFirst) {
    // Two walls in one plane, seen at a slant: a small one 40 degrees left of
    // the centre and a large one around it that reaches three times nearer
    // pixels on the right and so is drawn first. Where both lie the first of
    // the scene shows, as when every face is drawn in its order.
    TestFace small = WallFacingCamera(64.0f, 8.0f, 1.0f, 0.0f);
    for (fixtures::Corner& corner : small.corners) {
        corner[1] += 64.0f * static_cast<float>(std::tan(Radians(70.0)));
    }
    const TestFace large = WallFacingCamera(64.0f, 400.0f, 1.0f, 0.0f);
    for (const bool small_first : {true, false}) {
        SCOPED_TRACE(small_first ? "the small wall first" : "the large wall first");
        FaceMap map;
        map.Entities(StartAtOrigin(30)).Texture(Plain());
        map.Face(small_first ? small : large).Face(small_first ? large : small).Lighting({});
        const PreviewScene scene = Load(map.Builder());
        DrawBothWays(scene, scene.start);
        PreviewFrame frame;
        frame.Draw(scene, scene.start, kWidth, kHeight, 1);
        const std::int32_t x = kWidth / 2 - static_cast<std::int32_t>(std::tan(Radians(40.0)) * kWidth / 2);
        EXPECT_EQ(frame.FaceAt(x, kHeight / 2), 0);
    }
}

TEST_F(CulledDrawing, ARepeatedBlendedFaceIsRasterisedOnceAndLaidAsOftenAsItRepeats) {
    // A brush entity of 120 copies of one wall in front of the world's; each
    // copy blends over the last, so the picture is not that of one copy.
    struct BlendCase {
        const char* name;
        const char* keys;
    };
    const BlendCase kCases[] = {
        {"texture", "\"rendermode\" \"2\"\n\"renderamt\" \"40\"\n"},
        {"colour", "\"rendermode\" \"1\"\n\"renderamt\" \"3\"\n\"rendercolor\" \"250 20 90\"\n"},
        {"additive", "\"rendermode\" \"5\"\n\"renderamt\" \"2\"\n"},
    };
    constexpr std::int32_t kCopies = 120;
    TestFace front = FillingWall(32.0f);
    front.texture = 1;
    for (const BlendCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FaceMap map;
        map.Entities(StartAtOrigin(0) + "{\n\"classname\" \"func_wall\"\n\"model\" \"*1\"\n" + c.keys +
                     "}\n");
        map.Texture(Plain()).Texture(Fence()).Face(FillingWall(64.0f)).BrushModel();
        for (std::int32_t i = 0; i < kCopies; ++i) {
            map.Face(front);
        }
        const PreviewScene scene = Load(map.Lighting({}).Builder());
        const Drawings drawn = DrawBothWays(scene, scene.start);
        EXPECT_EQ(drawn.culled, 2);
        EXPECT_EQ(drawn.every, 1 + kCopies);
        FaceMap once;
        once.Entities(StartAtOrigin(0) + "{\n\"classname\" \"func_wall\"\n\"model\" \"*1\"\n" + c.keys +
                      "}\n");
        once.Texture(Plain()).Texture(Fence()).Face(FillingWall(64.0f)).BrushModel().Face(front).Lighting({});
        const PreviewScene single = Load(once.Builder());
        const float factor = FactorOfPosition(DEFAULT_SLIDER_POSITION);
        EXPECT_NE(
            RenderPreview(scene, scene.start, kWidth, kHeight, factor, LightingCurve{}, false).pixels,
            RenderPreview(single, single.start, kWidth, kHeight, factor, LightingCurve{}, false).pixels);
    }
}

TEST_F(CulledDrawing, ARepeatWhoseSeeThroughTexelsFallElsewhereIsDrawn) {
    // The same wall twice, its fence stripes shifted by 8 texels in the
    // second: each shows through the other's gaps.
    TestFace first = FillingWall(64.0f);
    first.texture = 1;
    TestFace shifted = first;
    shifted.s_axis[3] = 8.0f;
    FaceMap map;
    map.Entities(StartAtOrigin(0)).Texture(Plain()).Texture(Fence()).Face(first).Face(shifted).Lighting({});
    const PreviewScene scene = Load(map.Builder());
    EXPECT_EQ(DrawBothWays(scene, scene.start).culled, 2);
    PreviewFrame frame;
    frame.Draw(scene, scene.start, kWidth, kHeight, 1);
    bool both_show = false;
    for (std::int32_t x = 1; x < kWidth; ++x) {
        both_show = both_show || frame.FaceAt(x, kHeight / 2) != frame.FaceAt(x - 1, kHeight / 2);
    }
    EXPECT_TRUE(both_show);
}

}  // namespace
}  // namespace lumivex
