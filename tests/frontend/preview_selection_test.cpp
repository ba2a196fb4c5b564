// What a click in the preview selects of the map of three floor squares:
// the face's brush entity, texture or styles, named on the status line,
// and the faces a picture shows traced back to the map's own.
#include "frontend/preview_selection.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "adjust/map_edit.h"
#include "face_map.h"
#include "fixtures.h"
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

}  // namespace
}  // namespace lumivex
