// What a view from an eye draws by the map's visibility data: a sealed room
// built from boxes, behind a see-through wall of the room the eye is in, and
// the run-length rows read as the engine reads them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "adjust/map_edit.h"
#include "box_world.h"
#include "face_map.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "render/preview_visibility.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::FaceMap;
using fixtures::TestFace;
using fixtures::TestTexture;
using sample_map::Box;
using sample_map::BoxTree;
using sample_map::WallRect;

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 48;

// The eye's room, and a room 64 units of rock beyond its wall at x = 64.
const Box kEyeRoom = {{-64, -64, -64}, {64, 64, 64}};
const Box kSealedRoom = {{128, -64, -64}, {256, 64, 64}};

// A brush entity in each room, as "*1" (in the sealed one) and "*2".
const std::string kEntities =
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n\"angles\" \"0 0 0\"\n}\n"
    "{\n\"classname\" \"func_wall\"\n\"model\" \"*1\"\n}\n"
    "{\n\"classname\" \"func_wall\"\n\"model\" \"*2\"\n}\n";

TestTexture Named(const std::string& name) {
    TestTexture texture;
    texture.name = name;
    return texture;
}

// The wall as a face seen from its leaf, full bright.
TestFace FaceOf(const WallRect& wall, std::int32_t texture) {
    const std::size_t u = (wall.axis + 1) % 3;
    const std::size_t v = (wall.axis + 2) % 3;
    TestFace face;
    for (const auto& [a, b] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}}) {
        fixtures::Corner corner{};
        corner[wall.axis] = static_cast<float>(wall.coord);
        corner[u] = static_cast<float>(a == 0 ? wall.area.lo[u] : wall.area.hi[u]);
        corner[v] = static_cast<float>(b == 0 ? wall.area.lo[v] : wall.area.hi[v]);
        face.corners.push_back(corner);
    }
    const float sign = wall.faces_positive ? 1.0f : -1.0f;
    face.normal[wall.axis] = sign;
    face.distance = sign * static_cast<float>(wall.coord);
    face.s_axis[u] = 1.0f;
    face.t_axis[v] = 1.0f;
    face.texture = texture;
    face.light_offset = -1;
    return face;
}

// The two rooms: every wall a face of the world, but the eye room's wall
// toward the sealed room, which is clip (the preview, like the game, draws
// no tool texture), so that only the rock and the visibility data stand
// between the eye and the sealed room. Each leaf sees itself alone; with
// rows false, the map has no visibility data.
FaceMap SealedRooms(bool rows) {
    const BoxTree tree =
        sample_map::BuildBoxTree({{-128, -128, -128}, {384, 128, 128}}, {kEyeRoom, kSealedRoom});
    FaceMap map;
    map.Entities(kEntities).Texture(Named("plain")).Texture(Named("clip"));
    fixtures::TestTree out;
    out.leaves.push_back({-2, -1, {}});  // leaf 0, the rock outside
    for (std::size_t leaf = 0; leaf < tree.leaves.size(); ++leaf) {
        out.leaves.push_back({-1, rows ? static_cast<std::int32_t>(out.visibility.size()) : -1, {}});
        if (rows) {
            out.visibility.push_back(static_cast<std::uint8_t>(1u << leaf));
        }
    }
    std::uint16_t face = 0;
    for (const WallRect& wall : sample_map::WallsOf(tree)) {
        const bool see_through = wall.axis == 0 && wall.coord == kEyeRoom.hi[0];
        map.Face(FaceOf(wall, see_through ? 1 : 0));
        out.leaves[static_cast<std::size_t>(wall.leaf) + 1].faces.push_back(face++);
    }
    for (const sample_map::BoxNode& node : tree.nodes) {
        fixtures::TestNode tested;
        tested.normal[node.axis] = 1.0f;
        tested.distance = static_cast<float>(node.coord);
        for (std::size_t side = 0; side < 2; ++side) {
            const int ref = node.children[side];
            tested.children[side] = ref >= 0                       ? ref
                                    : ref == sample_map::kSolidRef ? -1
                                                                   : -2 - sample_map::EmptyLeafOf(ref);
        }
        out.nodes.push_back(tested);
    }
    out.vis_leaf_count = static_cast<std::int32_t>(tree.leaves.size());
    map.Tree(out);
    // *1 stands in the sealed room, *2 to the right of the eye in its own.
    map.BrushModel().Face(fixtures::WallFacingCamera(200.0f, 32.0f, 1.0f, 0.0f));
    TestFace near = fixtures::WallFacingCamera(48.0f, 8.0f, 1.0f, 0.0f);
    for (fixtures::Corner& corner : near.corners) {
        corner[1] -= 32.0f;
    }
    map.BrushModel().Face(near);
    return map;
}

class Visibility : public ::testing::Test {
  protected:
    PreviewScene Load(const FaceMap& map) {
        const fixtures::FilePath path = dir_.path() / "rooms.bsp";
        map.Builder().WriteTo(path);
        LoadMapForEditing(path.c_str(), "rooms.bsp");
        return BuildPreviewScene(LoadedMapFolder());
    }
    static RgbImage Draw(const PreviewScene& scene, const PreviewCamera& camera) {
        return RenderPreview(scene, camera, kWidth, kHeight, FactorOfPosition(DEFAULT_SLIDER_POSITION),
                             LightingCurve{}, false, 1);
    }
    fixtures::ScratchDir dir_;
};

std::array<std::uint8_t, 3> At(const RgbImage& image, std::int32_t x, std::int32_t y) {
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) *
        3;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// Whether a face of the scene lies in the sealed room (its first corner).
bool InSealedRoom(const PreviewScene& scene, const PreviewFace& face) {
    return scene.vertices[static_cast<std::size_t>(face.first_vertex)][0] >= 127.0;
}

TEST_F(Visibility, TheStartViewLeavesOutWhatTheEyesLeafCannotSee) {
    const PreviewScene scene = Load(SealedRooms(true));
    const std::vector<std::uint8_t> in_sight = FacesInSight(scene.visibility, scene.start.position);
    ASSERT_EQ(in_sight.size(), scene.faces.size());
    std::int32_t sealed = 0;
    for (std::size_t i = 0; i < scene.faces.size(); ++i) {
        SCOPED_TRACE(i);
        const bool far = InSealedRoom(scene, scene.faces[i]);
        sealed += far ? 1 : 0;
        EXPECT_EQ(in_sight[i], far ? 0 : 1);
    }
    EXPECT_GE(sealed, 6);  // the sealed room's walls and *1

    // Through the clip wall the eye looks at the sealed room's far wall,
    // which the game leaves black; *2, in the eye's room, is drawn.
    const RgbImage start = Draw(scene, scene.start);
    EXPECT_EQ(At(start, kWidth / 2, kHeight / 2), BACKGROUND_COLOUR);
    EXPECT_NE(At(start, 53, kHeight / 2), BACKGROUND_COLOUR);
    // Leaving out hidden faces changes no pixel of it.
    PreviewFrame culled;
    culled.Draw(scene, scene.start, kWidth, kHeight, 1, FaceCulling::kHidden);
    PreviewFrame drawn;
    drawn.Draw(scene, scene.start, kWidth, kHeight, 1, FaceCulling::kNone);
    const float factor = FactorOfPosition(DEFAULT_SLIDER_POSITION);
    EXPECT_EQ(culled.Shade(scene, factor, LightingCurve{}, false).pixels,
              drawn.Shade(scene, factor, LightingCurve{}, false).pixels);
    EXPECT_EQ(drawn.Shade(scene, factor, LightingCurve{}, false).pixels, start.pixels);
    // Without visibility data every face is drawn.
    const PreviewScene every = Load(SealedRooms(false));
    EXPECT_TRUE(FacesInSight(every.visibility, every.start.position).empty());
    EXPECT_NE(At(Draw(every, every.start), kWidth / 2, kHeight / 2), BACKGROUND_COLOUR);
}

TEST_F(Visibility, TheTopViewAndAnEyeOutsideTheWorldDrawEverything) {
    const PreviewScene scene = Load(SealedRooms(true));
    const PreviewScene every = Load(SealedRooms(false));
    const PreviewCamera top = CameraFor(scene, PreviewView::kTop, kWidth, kHeight);
    EXPECT_EQ(Draw(scene, top).pixels, Draw(every, top).pixels);
    // In the rock between the rooms: leaf 0.
    PreviewCamera in_rock = scene.start;
    in_rock.position = {96.0, 0.0, 0.0};
    EXPECT_TRUE(FacesInSight(scene.visibility, in_rock.position).empty());
    EXPECT_EQ(Draw(scene, in_rock).pixels, Draw(every, in_rock).pixels);
    // From the sealed room, the eye's room is out of sight.
    PreviewCamera sealed = scene.start;
    sealed.position = {192.0, 0.0, 0.0};
    const std::vector<std::uint8_t> from_sealed = FacesInSight(scene.visibility, sealed.position);
    ASSERT_EQ(from_sealed.size(), scene.faces.size());
    for (std::size_t i = 0; i < scene.faces.size(); ++i) {
        EXPECT_EQ(from_sealed[i], InSealedRoom(scene, scene.faces[i]) ? 1 : 0) << i;
    }
}

// Rows by hand: leaves 1 to 20 (three bytes a row), each row at its offset.
struct RowCase {
    const char* name;
    Bytes data;
    std::int32_t offset;
    std::vector<std::int32_t> seen;  // empty with everything: every leaf
    bool everything;
};

TEST(VisibilityRows, DecompressAsTheEngineDoesWithinTheLump) {
    const RowCase kCases[] = {
        {"plain bytes", {0x05, 0x80, 0x0F}, 0, {1, 3, 16, 17, 18, 19, 20}, false},
        {"a run of zeros", {0x00, 0x02, 0x01}, 0, {17}, false},
        {"a run past the row's end", {0x01, 0x00, 0x09}, 0, {1}, false},
        {"at an offset", {0xFF, 0xFF, 0x02, 0x00, 0x02}, 2, {2}, false},
        {"bits past the leaf count are no leaves", {0x00, 0x02, 0xF0}, 0, {}, false},
        {"a row cut by the lump's end", {0x01, 0x02}, 0, {}, true},
        {"a zero cut from its count", {0x01, 0x02, 0x00}, 0, {}, true},
        {"an offset past the lump", {0x01, 0x02, 0x03}, 3, {}, true},
        {"no row", {0x01, 0x02, 0x03}, -1, {}, true},
    };
    for (const RowCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PreviewVisibility visibility;
        visibility.leaf_rows.assign(21, -1);
        visibility.leaf_rows[5] = c.offset;
        visibility.row_leaves = 20;
        visibility.data = c.data;
        const std::vector<std::uint8_t> seen = LeavesSeenFrom(visibility, 5);
        if (c.everything) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        std::vector<std::uint8_t> expected(21, 0);
        for (const std::int32_t leaf : c.seen) {
            expected[static_cast<std::size_t>(leaf)] = 1;
        }
        EXPECT_EQ(seen, expected);
    }
}

}  // namespace
}  // namespace lumivex
