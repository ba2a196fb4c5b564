// The preview of a selection: the selected faces' blocks at the settings,
// every other face as loaded, the selection outlined, and the picture the
// same as that of the copy a save with the selection writes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/lighting_selection.h"
#include "adjust/map_edit.h"
#include "face_map.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "test_support.h"

namespace lumivex {
namespace {

using Colour = std::array<std::uint8_t, 3>;

constexpr std::int32_t kWidth = 96;
constexpr std::int32_t kHeight = 96;

Colour At(const RgbImage& image, std::int32_t x, std::int32_t y) {
    const std::uint8_t* p =
        image.pixels.data() +
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) *
            3;
    return {p[0], p[1], p[2]};
}

struct SelectionCase {
    const char* name;
    FaceSelection only;
    std::int32_t position;
    LightingCurve curve;
    bool keep_hue;
    LightingColour colour;
    // Which of the fixture's three faces (PartsOfARoom) the selection holds.
    std::array<bool, 3> selected;
};

const SelectionCase kCases[] = {
    {"a texture of two faces", {{}, {"c1a1_w1"}, {}, {}}, 16, {14, 16}, false, {}, {true, false, true}},
    {"a brush entity", {{}, {}, {1}, {}}, 20, {}, false, {}, {false, false, true}},
    {"a switchable style, its block only", {{}, {}, {}, {32}}, 18, {}, false, {}, {false, true, false}},
    {"the world with the hue kept", {{}, {}, {0}, {}}, 20, {}, true, {}, {true, true, false}},
    {"the world in a colour, the hue kept",
     {{}, {}, {0}, {}},
     14,
     {},
     true,
     {60, {80, 90, 130}},
     {true, true, false}},
};

class SelectionRender : public ::testing::Test {
  protected:
    void SetUp() override {
        const fixtures::FilePath path = dir_.path() / "room.bsp";
        fixtures::PartsOfARoom().Builder().WriteTo(path);
        LoadMapForEditing(path.c_str(), "room.bsp");
        scene_ = BuildPreviewScene(LoadedMapFolder());
        // From above over all three squares (the world's bounds leave the door's out).
        camera_ = TopCamera(scene_, kWidth, kHeight);
        camera_.position[0] = 48.0;
        camera_.position[1] = 48.0;
        camera_.units_per_pixel = 1.25;
        frame_.Draw(scene_, camera_, kWidth, kHeight, 1, FaceCulling::kNone);
    }
    // The settings of the case, over its selection of the map loaded now.
    static ShadeSettings SettingsOf(const SelectionCase& c, const PreviewScene& scene) {
        ShadeSettings settings{FactorOfPosition(c.position), c.curve, FULL_RANGE_LIMIT, c.keep_hue, c.colour};
        settings.selection =
            std::make_shared<const ShadeSelection>(ShadeSelectionOf(scene, SelectedFacesOfLoadedMap(c.only)));
        return settings;
    }
    fixtures::ScratchDir dir_;
    PreviewScene scene_;
    PreviewCamera camera_;
    PreviewFrame frame_;
};

TEST_F(SelectionRender, SelectedFacesAtTheSettingsTheRestAsLoadedAndOutlined) {
    const RgbImage loaded = frame_.Shade(scene_, ShadeSettings{}, false, 1);
    for (const SelectionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const ShadeSettings settings = SettingsOf(c, scene_);
        const RgbImage picked = frame_.Shade(scene_, settings, false, 1);
        ShadeSettings whole = settings;
        whole.selection = nullptr;
        const RgbImage everywhere = frame_.Shade(scene_, whole, false, 1);
        std::array<std::int32_t, 3> outlined{};
        std::array<std::int32_t, 3> inside{};
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const std::int32_t face = frame_.FaceAt(x, y);
                const Colour shown = At(picked, x, y);
                if (face < 0) {
                    ASSERT_EQ(shown, At(loaded, x, y)) << x << "," << y;
                    continue;
                }
                const auto map_face =
                    static_cast<std::size_t>(scene_.faces[static_cast<std::size_t>(face)].map_face);
                ASSERT_LT(map_face, 3U);
                if (!c.selected[map_face]) {
                    ASSERT_EQ(shown, At(loaded, x, y)) << x << "," << y;
                } else if (shown == SELECTION_OUTLINE_COLOUR) {
                    ++outlined[map_face];
                } else {
                    ++inside[map_face];
                    // A style selection leaves the face's base block as loaded.
                    if (c.only.styles.empty()) {
                        ASSERT_EQ(shown, At(everywhere, x, y)) << x << "," << y;
                    }
                }
            }
        }
        for (std::size_t face = 0; face < 3; ++face) {
            SCOPED_TRACE(face);
            EXPECT_EQ(outlined[face] > 0, c.selected[face]);
            EXPECT_EQ(inside[face] > 0, c.selected[face]);
        }
        // The factor shows inside: no case's picture is the map as loaded there.
        EXPECT_NE(picked.pixels, loaded.pixels);
    }
}

// The copy a save with the selection writes draws, at 1.0 and the same
// selection outlined, as the preview drew the settings.
TEST_F(SelectionRender, ThePreviewOfASelectionDrawsTheSavedCopy) {
    const fixtures::FilePath saved = dir_.path() / "saved.bsp";
    for (const SelectionCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const fixtures::FilePath room = dir_.path() / "room.bsp";
        LoadMapForEditing(room.c_str(), "room.bsp");
        const RgbImage preview = frame_.Shade(scene_, SettingsOf(c, scene_), false, 1);
        AdjustmentSettings settings;
        settings.slider_position = c.position;
        settings.curve = c.curve;
        settings.visible_limit = FULL_RANGE_LIMIT;
        settings.keep_hue = c.keep_hue;
        settings.colour = c.colour;
        settings.only = c.only;
        ASSERT_TRUE(
            SaveAdjustedMap(settings, "", [&] { return std::optional<std::string>(saved.string()); }));
        LoadMapForEditing(saved.c_str(), "saved.bsp");
        const PreviewScene saved_scene = BuildPreviewScene(LoadedMapFolder());
        SelectionCase as_saved = c;
        as_saved.position = DEFAULT_SLIDER_POSITION;
        as_saved.curve = {};
        as_saved.keep_hue = false;
        as_saved.colour = {};
        const RgbImage copy =
            RenderPreview(saved_scene, camera_, kWidth, kHeight, SettingsOf(as_saved, saved_scene), false, 1);
        EXPECT_EQ(preview.pixels, copy.pixels);
    }
}

}  // namespace
}  // namespace lumivex
