// Whole maps: every real map of the corpus and the sample map render both
// views and the split, and no picture depends on the number of threads.
#include <algorithm>
#include <array>
#include <cstddef>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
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

}  // namespace
}  // namespace lumivex
