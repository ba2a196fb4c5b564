// Whole maps: every real map of the corpus and the sample map render both
// views and the split, a slider step gives the picture a whole frame gives,
// and no picture depends on the number of threads.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/lighting_selection.h"
#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "render/lightmap_atlas.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::RealMaps;

constexpr std::int32_t kWidth = 160;
constexpr std::int32_t kHeight = 120;

// Share of pixels that show a face.
double DrawnShare(const PreviewFrame& frame) {
    std::int32_t drawn = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            drawn += frame.FaceAt(x, y) >= 0 ? 1 : 0;
        }
    }
    return static_cast<double>(drawn) / (kWidth * kHeight);
}

TEST(RenderRealMaps, BothViewsOfEveryMap) {
    const std::vector<fixtures::FilePath> maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    for (const fixtures::FilePath& path : maps) {
        SCOPED_TRACE(path.string());
        LoadMapForEditing(path.c_str(), "real.bsp");
        const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
        ASSERT_FALSE(scene.faces.empty());
        PreviewFrame start;
        start.Draw(scene, scene.start, kWidth, kHeight);
        const RgbImage start_image = start.Shade(scene, FactorOfPosition(15), LightingCurve{}, true);
        PreviewFrame top;
        top.Draw(scene, TopCamera(scene, kWidth, kHeight), kWidth, kHeight);
        const RgbImage top_image = top.Shade(scene, FactorOfPosition(10), LightingCurve{}, false);
        ASSERT_EQ(start_image.pixels.size(), std::size_t{kWidth * kHeight * 3});
        ASSERT_EQ(top_image.pixels.size(), std::size_t{kWidth * kHeight * 3});
        // A player start stands inside the map, among walls; from above the
        // floors make a plan.
        EXPECT_GT(DrawnShare(start), 0.9);
        EXPECT_GT(DrawnShare(top), 0.05);
        // Split: the map as loaded left of the line, the factor's picture right of it.
        const RgbImage loaded =
            start.Shade(scene, FactorOfPosition(DEFAULT_SLIDER_POSITION), LightingCurve{}, true);
        const RgbImage split = start.ShadeSplit(scene, FactorOfPosition(15), LightingCurve{}, true);
        ASSERT_EQ(split.pixels.size(), start_image.pixels.size());
        for (std::size_t y = 0; y < std::size_t{kHeight}; ++y) {
            const std::size_t row = y * kWidth * 3;
            const std::size_t line = row + kWidth / 2 * 3;
            EXPECT_TRUE(std::equal(split.pixels.begin() + static_cast<std::ptrdiff_t>(row),
                                   split.pixels.begin() + static_cast<std::ptrdiff_t>(line),
                                   loaded.pixels.begin() + static_cast<std::ptrdiff_t>(row)));
            EXPECT_TRUE(std::equal(split.pixels.begin() + static_cast<std::ptrdiff_t>(line + 3),
                                   split.pixels.begin() + static_cast<std::ptrdiff_t>(row + kWidth * 3),
                                   start_image.pixels.begin() + static_cast<std::ptrdiff_t>(line + 3)));
            EXPECT_EQ((std::array<std::uint8_t, 3>{split.pixels[line], split.pixels[line + 1],
                                                   split.pixels[line + 2]}),
                      SPLIT_LINE_COLOUR);
        }
        ReleaseMap();
    }
}

// What a slider step changes, in the order the steps are taken.
struct StepCase {
    const char* name;
    std::int32_t position;
    LightingCurve curve;
    bool show_clipping;
    bool split;
};

const StepCase kStepCases[] = {
    {"brighter, clipping shown", 17, {}, true, false},
    {"darker", 4, {}, false, false},
    {"shadows and lift, clipping shown", 13, {22, 40}, true, false},
    {"split at the brightest, clipping shown", MAX_SLIDER_POSITION, {}, true, true},
    {"split with shadows", 7, {16, 0}, false, true},
    {"black", 0, {}, false, false},
};

using PictureSize = std::array<std::int32_t, 2>;
// Bands of rows of unequal heights, and far fewer threads to start than every core.
constexpr std::int32_t kStepThreads = 3;

// A sky box of six flat colours, put in after a drawing as a new sky name does.
SkyCube SixColourSky() {
    SkyCube sky;
    for (std::size_t side = 0; side < sky.sides.size(); ++side) {
        RgbImage& image = sky.sides[side];
        image.width = 2;
        image.height = 2;
        image.pixels.assign(12, static_cast<std::uint8_t>(40 * side + 20));
    }
    return sky;
}

// Each step from one drawing, and the sky changed after it, against a
// whole frame at the same settings. The one frame is drawn again for each
// view, size and map, so what it keeps must follow them.
void ExpectStepsEqualFrames(PreviewFrame& frame, PreviewScene& scene, const std::vector<PictureSize>& sizes) {
    for (const PreviewView view : {PreviewView::kStart, PreviewView::kTop}) {
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(testing::Message()
                         << (view == PreviewView::kTop ? "top " : "start ") << width << "x" << height);
            const PreviewCamera camera = CameraFor(scene, view, width, height);
            frame.Draw(scene, camera, width, height, kStepThreads);
            for (const StepCase& c : kStepCases) {
                SCOPED_TRACE(c.name);
                const float factor = FactorOfPosition(c.position);
                const RgbImage step =
                    c.split ? frame.ShadeSplit(scene, factor, c.curve, c.show_clipping, kStepThreads)
                            : frame.Shade(scene, factor, c.curve, c.show_clipping, kStepThreads);
                const RgbImage whole = RenderPreview(scene, camera, width, height, factor, c.curve,
                                                     c.show_clipping, kStepThreads, c.split);
                ASSERT_EQ(step.pixels, whole.pixels);
            }
            const std::optional<SkyCube> loaded = scene.sky;
            scene.sky = SixColourSky();
            const RgbImage new_sky =
                frame.Shade(scene, FactorOfPosition(12), LightingCurve{}, false, kStepThreads);
            EXPECT_EQ(new_sky.pixels, RenderPreview(scene, camera, width, height, FactorOfPosition(12),
                                                    LightingCurve{}, false, kStepThreads)
                                          .pixels);
            scene.sky = loaded;
        }
    }
}

// On maps with switchable lights, whose blocks the curve leaves to the
// factor, the preview at a curve draws what the saved copy draws at 1.0;
// with a selection too, each drawn with it outlined.
TEST(RenderRealMaps, ThePreviewAtACurveDrawsTheSavedCopy) {
    const auto maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    fixtures::ScratchDir dir;
    const fixtures::FilePath saved = dir.path() / "saved.bsp";
    const LightingCurve curve{16, 16};
    struct Selected {
        const char* name;
        FaceSelection only;
    };
    const Selected kSelections[] = {
        {"the whole map", {}},
        {"the world", {{}, {}, {0}, {}}},
        {"light style 0", {{}, {}, {}, {0}}},
    };
    for (const char* name : {"hl_c4a1.bsp", "op4_of7a0.bsp"}) {
        const auto map = std::find_if(maps.begin(), maps.end(),
                                      [&](const auto& path) { return path.filename().string() == name; });
        ASSERT_NE(map, maps.end());
        for (const Selected& selected : kSelections) {
            SCOPED_TRACE(testing::Message() << name << ", " << selected.name);
            LoadMapForEditing(map->c_str(), name);
            const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
            // The same faces in both copies: a save changes no face.
            const SelectedFaces faces = SelectedFacesOfLoadedMap(selected.only);
            AdjustmentSettings settings;
            settings.slider_position = 12;
            settings.curve = curve;
            settings.only = selected.only;
            ASSERT_TRUE(
                SaveAdjustedMap(settings, "", [&] { return std::optional<std::string>(saved.string()); }));
            LoadMapForEditing(saved.c_str(), "saved.bsp");
            const PreviewScene saved_scene = BuildPreviewScene(LoadedMapFolder());
            ShadeSettings preview{FactorOfPosition(12), curve};
            ShadeSettings copy{FactorOfPosition(DEFAULT_SLIDER_POSITION), LightingCurve{}};
            if (!selected.only.HoldsEveryFace()) {
                preview.selection = std::make_shared<const ShadeSelection>(ShadeSelectionOf(scene, faces));
                copy.selection = std::make_shared<const ShadeSelection>(ShadeSelectionOf(saved_scene, faces));
            }
            for (const PreviewView view : {PreviewView::kStart, PreviewView::kTop}) {
                const PreviewCamera camera = CameraFor(scene, view, kWidth, kHeight);
                EXPECT_EQ(RenderPreview(scene, camera, kWidth, kHeight, preview, false).pixels,
                          RenderPreview(saved_scene, camera, kWidth, kHeight, copy, false).pixels);
            }
        }
    }
}

TEST(RenderRealMaps, SliderStepsGiveTheWholeFramesPictures) {
    const std::vector<fixtures::FilePath> maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    PreviewFrame frame;
    for (const fixtures::FilePath& path : maps) {
        SCOPED_TRACE(path.string());
        LoadMapForEditing(path.c_str(), "real.bsp");
        PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
        ExpectStepsEqualFrames(frame, scene, {{kWidth, kHeight}});
        ReleaseMap();
    }
}

TEST(RenderSampleMap, SliderStepsGiveTheWholeFramesPictures) {
    LoadMapForEditing(LUMIVEX_SAMPLE_MAP, "sample.bsp");
    PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    PreviewFrame frame;
    // An odd size too, whose split line is not at the centre of an even one.
    ExpectStepsEqualFrames(frame, scene, {{kWidth, kHeight}, {97, 61}, {kWidth, kHeight}});
}

// Culling changes no pixel: the same face and colour everywhere as a drawing
// of every face, in both views and the split, on one thread and in bands of
// rows that cut the tiles, at a size that is no multiple of them.
void ExpectCullingChangesNoPixel(const PreviewScene& scene) {
    constexpr std::int32_t kOddWidth = 203;
    constexpr std::int32_t kOddHeight = 141;
    const float factor = FactorOfPosition(15);
    for (const PreviewView view : {PreviewView::kStart, PreviewView::kTop}) {
        const PreviewCamera camera = CameraFor(scene, view, kOddWidth, kOddHeight);
        for (const std::int32_t threads : {1, 3}) {
            SCOPED_TRACE(::testing::PrintToString(threads) +
                         (view == PreviewView::kTop ? " from above" : ""));
            PreviewFrame culled;
            culled.Draw(scene, camera, kOddWidth, kOddHeight, threads, FaceCulling::kHidden);
            PreviewFrame every;
            every.Draw(scene, camera, kOddWidth, kOddHeight, threads, FaceCulling::kNone);
            std::int32_t differing = 0;
            for (std::int32_t y = 0; y < kOddHeight; ++y) {
                for (std::int32_t x = 0; x < kOddWidth; ++x) {
                    differing += culled.FaceAt(x, y) != every.FaceAt(x, y) ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(culled.ShadeSplit(scene, factor, LightingCurve{}, true, threads).pixels,
                      every.ShadeSplit(scene, factor, LightingCurve{}, true, threads).pixels);
            EXPECT_LE(culled.RasterisedFaces(), every.RasterisedFaces());
        }
    }
}

TEST(RenderRealMaps, CullingChangesNoPixelOfAnyMap) {
    const std::vector<fixtures::FilePath> maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    for (const fixtures::FilePath& path : maps) {
        SCOPED_TRACE(path.string());
        LoadMapForEditing(path.c_str(), "real.bsp");
        ExpectCullingChangesNoPixel(BuildPreviewScene(LoadedMapFolder()));
        ReleaseMap();
    }
}

TEST(RenderSampleMap, CullingChangesNoPixel) {
    LoadMapForEditing(LUMIVEX_SAMPLE_MAP, "sample.bsp");
    ExpectCullingChangesNoPixel(BuildPreviewScene(LoadedMapFolder()));
}

TEST(RenderSampleMap, SamePictureForAnyNumberOfThreads) {
    LoadMapForEditing(LUMIVEX_SAMPLE_MAP, "sample.bsp");
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    for (const bool from_above : {false, true}) {
        const PreviewCamera camera = from_above ? TopCamera(scene, 200, 150) : scene.start;
        const RgbImage one =
            RenderPreview(scene, camera, 200, 150, FactorOfPosition(13), LightingCurve{}, true, 1);
        for (const std::int32_t threads : {2, 3, 7, 16}) {
            const RgbImage many =
                RenderPreview(scene, camera, 200, 150, FactorOfPosition(13), LightingCurve{}, true, threads);
            EXPECT_EQ(one.pixels, many.pixels) << threads << " threads" << (from_above ? ", from above" : "");
        }
    }
}

// Every cell (block and gutter) inside the picture and on no other, and the
// picture read back gives the lighting lump it was drawn from.
void ExpectAtlasOfLoadedMapIsSound() {
    const LightmapAtlas atlas = LightmapAtlasOfLoadedMap();
    ASSERT_TRUE(IsDrawableAtlas(atlas));
    std::vector<std::uint8_t> covered(static_cast<std::size_t>(atlas.width * atlas.height), 0);
    for (const LightmapBlock& block : atlas.blocks) {
        ASSERT_GE(block.x, ATLAS_GUTTER);
        ASSERT_GE(block.y, ATLAS_GUTTER);
        ASSERT_LE(block.x + block.samples_wide + ATLAS_GUTTER, atlas.width);
        ASSERT_LE(block.y + block.samples_high + ATLAS_GUTTER, atlas.height);
        for (std::int64_t y = block.y - ATLAS_GUTTER; y < block.y + block.samples_high + ATLAS_GUTTER; ++y) {
            for (std::int64_t x = block.x - ATLAS_GUTTER; x < block.x + block.samples_wide + ATLAS_GUTTER;
                 ++x) {
                ASSERT_EQ(covered[static_cast<std::size_t>(y * atlas.width + x)]++, 0)
                    << "face " << block.face << " at " << x << ", " << y;
            }
        }
    }
    const std::span<const std::uint8_t> lighting(bsp_data.lighting.get(),
                                                 static_cast<std::size_t>(bsp_data.lighting_size));
    std::vector<std::uint8_t> read_back(lighting.begin(), lighting.end());
    ReadLightmapAtlas(atlas, DrawLightmapAtlas(atlas, lighting), read_back);
    EXPECT_TRUE(std::equal(read_back.begin(), read_back.end(), lighting.begin()));
}

TEST(RenderRealMaps, LightmapAtlasOfEveryMapPacksAndReadsBack) {
    const std::vector<fixtures::FilePath> maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    for (const fixtures::FilePath& path : maps) {
        SCOPED_TRACE(path.string());
        LoadMapForEditing(path.c_str(), "real.bsp");
        if (LightmapBlocksOfLoadedMap().empty()) {
            // Only a map without lighting has no lightmap to export.
            EXPECT_EQ(bsp_data.lighting_size, 0);
        } else {
            ExpectAtlasOfLoadedMapIsSound();
        }
        ReleaseMap();
    }
}

// The same map gives the same picture on every host: the cross builds run
// this test too.
TEST(RenderSampleMap, LightmapAtlasIsTheSameEverywhere) {
    LoadMapForEditing(LUMIVEX_SAMPLE_MAP, "sample.bsp");
    ExpectAtlasOfLoadedMapIsSound();
    const LightmapAtlas atlas = LightmapAtlasOfLoadedMap();
    const RgbImage picture =
        DrawLightmapAtlas(atlas, {bsp_data.lighting.get(), static_cast<std::size_t>(bsp_data.lighting_size)});
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const std::uint8_t byte : picture.pixels) {
        hash = (hash ^ byte) * 16777619u;
    }
    EXPECT_EQ(atlas.width, 55);
    EXPECT_EQ(atlas.height, 69);
    EXPECT_EQ(atlas.blocks.size(), 20u);
    EXPECT_EQ(hash, 1665965842u);
}

}  // namespace
}  // namespace lumivex
