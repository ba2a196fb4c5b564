// Which faces and blocks a selection holds: texture globs, boxes, models and
// styles on a map of three floor squares, each kind alone and combined, and
// the blocks widened to samples and cut at the lump's end.
#include "bsp/face_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsp/map_store.h"
#include "face_map.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

struct GlobCase {
    const char* glob;
    const char* name;
    bool matches;
};

const GlobCase kGlobCases[] = {
    {"C1A1_W1", "C1A1_W1", true},
    {"c1a1_w1", "C1A1_W1", true},  // letter case folded
    {"C1A1_W", "C1A1_W1", false},  // no star: the whole name
    {"C1A1_W1", "C1A1_W", false},
    {"~LIGHT*", "~LIGHT3A", true},
    {"~LIGHT*", "~LIGHT", true},  // a star may stand for nothing
    {"*3A", "~LIGHT3A", true},
    {"*LIGHT*", "~LIGHT3A", true},
    {"*L*T*A", "~LIGHT3A", true},  // each star tried again after a false start
    {"*L*T*B", "~LIGHT3A", false},
    {"?1A1_W1", "C1A1_W1", true},
    {"??A1_W1", "C1A1_W1", true},
    {"?C1A1_W1", "C1A1_W1", false},  // '?' is exactly one byte
    {"*", "", true},
    {"?", "", false},
    {"", "", true},
    {"", "A", false},
    {"\xC9T*", "\xC9TAGE", true},   // bytes above 0x7F compared as they are
    {"\xE9T*", "\xC9TAGE", false},  // and not folded
};

TEST(TextureNameMatches, GlobsFoldAsciiLetterCaseOnly) {
    for (const GlobCase& c : kGlobCases) {
        SCOPED_TRACE(std::string(c.glob) + " against " + c.name);
        EXPECT_EQ(TextureNameMatches(c.glob, c.name), c.matches);
    }
}

class FaceSelectionTest : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::ResetAllModuleState(&fixtures::ThrowingFatalErrorSink); }
    void TearDown() override { fixtures::ResetAllModuleState(nullptr); }

    static void Load(const fixtures::FaceMap& map) {
        const fixtures::Bytes image = map.Builder().Build();
        ReadBspImage("parts.bsp", reinterpret_cast<const char*>(image.data()),
                     static_cast<std::int64_t>(image.size()));
    }
};

struct SelectionCase {
    const char* name;
    FaceSelection selection;
    std::vector<std::int32_t> faces;
    std::vector<ByteRange> bytes;
};

SelectionBox Box(double x1, double y1, double z1, double x2, double y2, double z2) {
    return {{x1, y1, z1}, {x2, y2, z2}};
}

// Faces and bytes of PartsOfARoom, worked out from its layout.
const std::vector<SelectionCase>& SelectionCases() {
    static const std::vector<SelectionCase> cases = {
        {"nothing named: every face", {}, {0, 1, 2}, {{0, 108}}},
        {"a texture", {.textures = {"c1a1_w1"}}, {0, 2}, {{0, 27}, {81, 108}}},
        {"a texture glob", {.textures = {"~LIGHT*"}}, {1}, {{27, 81}}},
        {"two textures: either", {.textures = {"~LIGHT*", "C1A1_W1"}}, {0, 1, 2}, {{0, 108}}},
        {"a texture no face has", {.textures = {"C1A1_W"}}, {}, {}},
        {"the world", {.models = {0}}, {0, 1}, {{0, 81}}},
        {"a brush entity", {.models = {1}}, {2}, {{81, 108}}},
        {"a model the map lacks", {.models = {2}}, {}, {}},
        {"the switchable style: its blocks only", {.styles = {32}}, {1}, {{54, 81}}},
        {"the base style: every base block", {.styles = {0}}, {0, 1, 2}, {{0, 54}, {81, 108}}},
        {"a style no face has", {.styles = {5}}, {}, {}},
        {"a box inside one face", {.boxes = {Box(8, 8, -1, 16, 16, 1)}}, {0}, {{0, 27}}},
        {"a box touching an edge: sides are closed", {.boxes = {Box(32, 8, 0, 40, 16, 0)}}, {0}, {{0, 27}}},
        {"a box between faces", {.boxes = {Box(40, 0, 0, 60, 96, 0)}}, {}, {}},
        {"a box above the floor", {.boxes = {Box(0, 0, 1, 96, 96, 2)}}, {}, {}},
        {"two boxes", {.boxes = {Box(8, 8, 0, 9, 9, 0), Box(70, 70, 0, 80, 80, 0)}}, {0}, {{0, 27}}},
        {"texture and model: both", {.textures = {"C1A1_W1"}, .models = {1}}, {2}, {{81, 108}}},
        {"texture and style: the style's block of the texture's faces",
         {.textures = {"~LIGHT3A"}, .styles = {32}},
         {1},
         {{54, 81}}},
        {"model and style apart: none", {.models = {1}, .styles = {32}}, {}, {}},
        {"box and texture", {.boxes = {Box(0, 0, 0, 100, 32, 0)}, .textures = {"~*"}}, {1}, {{27, 81}}},
    };
    return cases;
}

TEST_F(FaceSelectionTest, EachKindAloneAndCombined) {
    Load(fixtures::PartsOfARoom());
    for (const SelectionCase& c : SelectionCases()) {
        SCOPED_TRACE(c.name);
        const SelectedFaces selected = SelectFaces(bsp_data, c.selection, bsp_data.lighting_size);
        EXPECT_EQ(selected.faces, c.faces);
        EXPECT_EQ(selected.bytes, c.bytes);
        EXPECT_EQ(SelectedFaceCount(bsp_data, c.selection), static_cast<std::int64_t>(c.faces.size()));
    }
}

TEST_F(FaceSelectionTest, FaceTextureNamesComeFromTheTextureDirectory) {
    Load(fixtures::PartsOfARoom());
    EXPECT_EQ(FaceTextureName(bsp_data, bsp_data.faces[0]), "C1A1_W1");
    EXPECT_EQ(FaceTextureName(bsp_data, bsp_data.faces[1]), "~LIGHT3A");
    Face beyond = bsp_data.faces[0];
    beyond.texture_info = 7;  // no such texture info
    EXPECT_EQ(FaceTextureName(bsp_data, beyond), "");
    bsp_data.texture_infos[0].texture = 2;  // no such texture
    EXPECT_EQ(FaceTextureName(bsp_data, bsp_data.faces[0]), "");
}

// A block whose offset is no multiple of 3 takes the samples it touches;
// one that runs past the lump is cut there; two faces on one block hold it once.
TEST_F(FaceSelectionTest, BlocksWidenToSamplesAreCutAtTheLumpAndMerge) {
    fixtures::FaceMap map;
    map.Texture({"A", 16, 16, {}, {}}).Texture({"B", 16, 16, {}, {}});
    fixtures::TestFace odd = fixtures::FloorSquare(0.0f, 0.0f, 32.0f, 32.0f, 0.0f);
    odd.light_offset = 4;  // bytes 4..31 touch samples 1..10
    fixtures::TestFace past = fixtures::FloorSquare(64.0f, 0.0f, 96.0f, 32.0f, 0.0f);
    past.light_offset = 90;  // 90..117 in a lump of 100
    fixtures::TestFace shared = fixtures::FloorSquare(0.0f, 64.0f, 32.0f, 96.0f, 0.0f);
    shared.texture = 1;
    shared.light_offset = 90;
    fixtures::TestFace unlit = fixtures::FloorSquare(64.0f, 64.0f, 96.0f, 96.0f, 0.0f);
    unlit.light_offset = -1;
    map.Face(odd).Face(past).Face(shared).Face(unlit).Lighting(fixtures::Bytes(100, 7));
    Load(map);
    EXPECT_EQ(SelectFaces(bsp_data, {.textures = {"A"}}, 100).bytes,
              (std::vector<ByteRange>{{3, 33}, {90, 100}}));
    EXPECT_EQ(SelectFaces(bsp_data, {.textures = {"B"}}, 100).bytes, (std::vector<ByteRange>{{90, 100}}));
    const SelectedFaces every = SelectFaces(bsp_data, {.boxes = {Box(-1, -100, -1, 100, 100, 1)}}, 100);
    EXPECT_EQ(every.faces, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(every.bytes, (std::vector<ByteRange>{{3, 33}, {90, 100}}));
    EXPECT_EQ(every.ByteCount(), 40);
}

}  // namespace
}  // namespace lumivex
