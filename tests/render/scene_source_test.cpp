// The scene built from a copy of the loaded map: the same pictures as the
// scene built from the store, whatever the store holds afterwards (a save
// scales the loaded lighting in place), and nothing when told to stop.
#include "render/scene_source.h"

#include <atomic>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "test_support.h"

namespace lumivex {
namespace {

constexpr std::int32_t kWidth = 160;
constexpr std::int32_t kHeight = 120;

// Both views at two factors, the split and the clipping among them, and the
// numbers the status line shows.
struct Looks {
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<std::size_t> sizes;
    double clipped = 0.0;
};

Looks LooksOf(const PreviewScene& scene) {
    Looks looks;
    for (const PreviewView view : {PreviewView::kStart, PreviewView::kTop}) {
        const PreviewCamera camera = CameraFor(scene, view, kWidth, kHeight);
        for (const std::int32_t position : {10, 15}) {
            looks.pictures.push_back(RenderPreview(scene, camera, kWidth, kHeight, FactorOfPosition(position),
                                                   LightingCurve{16, 8}, position == 15, 0, position == 15)
                                         .pixels);
        }
    }
    looks.sizes = {scene.faces.size(), scene.vertices.size(), scene.textures.size(), scene.lighting.size()};
    looks.clipped = ClippedLightingShare(scene, FactorOfPosition(15), LightingCurve{});
    return looks;
}

void ExpectSameLooks(const Looks& got, const Looks& expected) {
    EXPECT_EQ(got.sizes, expected.sizes);
    EXPECT_EQ(got.clipped, expected.clipped);
    ASSERT_EQ(got.pictures.size(), expected.pictures.size());
    for (std::size_t i = 0; i < got.pictures.size(); ++i) {
        EXPECT_TRUE(got.pictures[i] == expected.pictures[i]) << "picture " << i;
    }
}

std::vector<fixtures::FilePath> MapsToCompare() {
    std::vector<fixtures::FilePath> maps = {fixtures::FilePath(LUMIVEX_SAMPLE_MAP)};
    const std::vector<fixtures::FilePath> real = fixtures::RealMaps();
    maps.insert(maps.end(), real.begin(),
                real.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(real.size(), 3)));
    return maps;
}

TEST(SceneSource, TheCopysSceneDrawsAsTheStoresWhateverTheStoreHoldsAfterwards) {
    for (const fixtures::FilePath& path : MapsToCompare()) {
        SCOPED_TRACE(path.string());
        LoadMapForEditing(path.c_str(), "map.bsp");
        const Looks expected = LooksOf(BuildPreviewScene(LoadedMapFolder()));
        SceneSource source = CopySceneSource(LoadedMapFolder());
        // What a save does to the store while the copy's scene is built.
        std::fill(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size,
                  std::uint8_t{255});
        for (std::int32_t i = 0; i < bsp_data.num_faces; ++i) {
            bsp_data.faces[static_cast<std::size_t>(i)].light_offset = -1;
        }
        entity_table[0].pairs.clear();
        std::optional<PreviewScene> scene = BuildPreviewScene(std::move(source), nullptr);
        ASSERT_TRUE(scene);
        ExpectSameLooks(LooksOf(*scene), expected);
    }
}

TEST(SceneSource, AStoppedBuildGivesNothing) {
    LoadMapForEditing(LUMIVEX_SAMPLE_MAP, "sample.bsp");
    const std::atomic<bool> stop = true;
    EXPECT_FALSE(BuildPreviewScene(CopySceneSource(LoadedMapFolder()), &stop));
    EXPECT_TRUE(BuildPreviewScene(CopySceneSource(LoadedMapFolder()), nullptr));
}

}  // namespace
}  // namespace lumivex
