// What a click in the preview selects of the map of three floor squares:
// the face's brush entity, texture or styles, named on the status line,
// and the faces a picture shows traced back to the map's own.
#include "frontend/preview_selection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "face_map.h"
#include "fixtures.h"
#include "frontend/preview_session.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "test_support.h"

namespace lumivex {
namespace {

class PreviewSelectionTest : public ::testing::Test {
  protected:
    fixtures::ScratchDir dir;

    void SetUp() override {
        fixtures::ResetAllModuleState(&fixtures::ThrowingFatalErrorSink);
        const fixtures::FilePath path = dir / "parts.bsp";
        fixtures::PartsOfARoom().Builder().WriteTo(path);
        LoadMapForEditing(path.c_str(), "parts.bsp");
    }
    void TearDown() override { fixtures::ResetAllModuleState(nullptr); }
};

struct PickCase {
    std::int32_t face;
    PickKind kind;
    FaceSelection selection;
    const char* status;
};

TEST_F(PreviewSelectionTest, ClickPicksTheFacesEntityTextureOrStyles) {
    const PickCase cases[] = {
        {0, PickKind::kBrushEntity, {.models = {0}}, "the world, 2 faces"},
        {2, PickKind::kBrushEntity, {.models = {1}}, "brush entity 1 (func_door), 1 face"},
        {2, PickKind::kTexture, {.textures = {"C1A1_W1"}}, "texture C1A1_W1, 2 faces"},
        {1, PickKind::kTexture, {.textures = {"~LIGHT3A"}}, "texture ~LIGHT3A, 1 face"},
        {1, PickKind::kStyles, {.styles = {0, 32}}, "light styles 0 and 32, 3 faces"},
        {0, PickKind::kStyles, {.styles = {0}}, "light style 0, 3 faces"},
    };
    PreviewSelection selection;
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_EQ(selection.StatusText(), "");
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.status);
        // Each pick takes the place of the one before.
        ASSERT_TRUE(selection.Pick(c.face, c.kind));
        EXPECT_EQ(selection.Selection(), c.selection);
        EXPECT_EQ(selection.StatusText(), c.status);
    }
    // A click on no face, or on one the map lacks, keeps what was selected.
    EXPECT_FALSE(selection.Pick(-1, PickKind::kTexture));
    EXPECT_FALSE(selection.Pick(3, PickKind::kBrushEntity));
    EXPECT_EQ(selection.StatusText(), "light style 0, 3 faces");
    selection.Clear();
    EXPECT_TRUE(selection.IsEmpty());
    EXPECT_EQ(selection.FaceCount(), 0);
    EXPECT_EQ(selection.StatusText(), "");
}

TEST(PickKindOf, ModifiersChooseWhatAClickPicks) {
    EXPECT_EQ(PickKindOf(false, false), PickKind::kBrushEntity);
    EXPECT_EQ(PickKindOf(true, false), PickKind::kTexture);
    EXPECT_EQ(PickKindOf(false, true), PickKind::kStyles);
    EXPECT_EQ(PickKindOf(true, true), PickKind::kStyles);
}

// Every face the picture from above shows leads back to its face in the
// map, and each of the three is shown.
TEST_F(PreviewSelectionTest, PicturesFacesLeadBackToTheMapsFaces) {
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    ASSERT_EQ(scene.faces.size(), 3u);
    constexpr std::int32_t kSide = 96;
    PreviewFrame frame;
    frame.Draw(scene, TopCamera(scene, kSide, kSide), kSide, kSide, 1, FaceCulling::kNone);
    std::set<std::int32_t> shown;
    for (std::int32_t y = 0; y < kSide; ++y) {
        for (std::int32_t x = 0; x < kSide; ++x) {
            if (const std::int32_t face = frame.FaceAt(x, y); face >= 0) {
                shown.insert(scene.faces[static_cast<std::size_t>(face)].map_face);
            }
        }
    }
    EXPECT_EQ(shown, (std::set<std::int32_t>{0, 1, 2}));
    // The door's pixels pick the door.
    PreviewSelection selection;
    for (std::int32_t y = 0; y < kSide && selection.IsEmpty(); ++y) {
        for (std::int32_t x = 0; x < kSide && selection.IsEmpty(); ++x) {
            const std::int32_t face = frame.FaceAt(x, y);
            if (face >= 0 && scene.faces[static_cast<std::size_t>(face)].map_face == 2) {
                ASSERT_TRUE(selection.Pick(scene.faces[static_cast<std::size_t>(face)].map_face,
                                           PickKind::kBrushEntity));
            }
        }
    }
    EXPECT_EQ(selection.StatusText(), "brush entity 1 (func_door), 1 face");
}

// The session's record of the map face at each pixel, which a window's
// click reads, is the drawing's own, and follows a new view.
TEST_F(PreviewSelectionTest, TheSessionNamesTheMapFaceAtEachPixel) {
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    PreviewSession session(scene);
    for (const bool top : {false, true}) {
        SCOPED_TRACE(top ? "top" : "start");
        if (top) {
            session.Press(PreviewKey::kSwitchView);
        }
        PreviewFrame frame;
        frame.Draw(scene, session.Camera(), PREVIEW_WIDTH, PREVIEW_HEIGHT, 1, FaceCulling::kNone);
        std::int32_t drawn = 0;
        for (std::int32_t y = 0; y < PREVIEW_HEIGHT; y += 7) {
            for (std::int32_t x = 0; x < PREVIEW_WIDTH; x += 7) {
                const std::int32_t face = frame.FaceAt(x, y);
                const std::int32_t expected =
                    face < 0 ? -1 : scene.faces[static_cast<std::size_t>(face)].map_face;
                ASSERT_EQ(session.MapFaceAt(x, y), expected) << x << "," << y;
                drawn += expected >= 0 ? 1 : 0;
            }
        }
        // From above all three squares show; the start looks past them.
        if (top) {
            EXPECT_GT(drawn, 0);
        }
    }
    EXPECT_EQ(session.MapFaceAt(-1, 0), -1);
    EXPECT_EQ(session.MapFaceAt(PREVIEW_WIDTH, 0), -1);
}

// The share above the limit counts the picked faces' bytes, as --info does
// over a selection. At 2.0 the bytes from 95 up pass 188: of the light
// panel's 54 bytes (47 to 100) 6 do, of the whole lump's 108 (20 to 127) 33.
TEST_F(PreviewSelectionTest, TheShareAboveTheLimitCountsThePick) {
    PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
    session.SetSliderPosition(20);
    EXPECT_EQ(session.StatusText(),
              "Brightness 2.0, shadows 1.0, lift 0, 30.56% of lighting bytes above 188");
    PreviewSelection selection;
    ASSERT_TRUE(selection.Pick(1, PickKind::kTexture));
    session.SetSelection(SelectFaces(bsp_data, selection.Selection(), bsp_data.lighting_size),
                         selection.StatusText());
    EXPECT_EQ(
        session.StatusText(),
        "Brightness 2.0, shadows 1.0, lift 0, 11.11% of lighting bytes above 188; only texture ~LIGHT3A, 1 "
        "face");
    session.ClearSelection();
    EXPECT_EQ(session.StatusText(),
              "Brightness 2.0, shadows 1.0, lift 0, 30.56% of lighting bytes above 188");
}

// A press and release a few pixels apart still pick; farther, they turn the view.
TEST(IsClick, OnlyWithinTheSlopEachWay) {
    struct Case {
        std::int32_t dx, dy;
        bool click;
    };
    constexpr Case kCases[] = {{0, 0, true},  {3, -3, true},  {-3, 3, true},
                               {4, 0, false}, {0, -4, false}, {10, 10, false}};
    for (const Case& c : kCases) {
        EXPECT_EQ(IsClick(c.dx, c.dy), c.click) << c.dx << "," << c.dy;
    }
}

}  // namespace
}  // namespace lumivex
