// Small maps for the renderer's tests: flat faces with chosen planes,
// texture axes, lightmaps and textures, and the entities that place the
// camera. Written through the ordinary map builder, so the bytes are those
// of a real file on every host.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"

namespace lumivex::fixtures {

using Corner = std::array<float, 3>;

struct TestFace {
    std::vector<Corner> corners;  // one convex polygon, in order
    std::array<float, 3> normal{};
    float distance = 0.0f;
    std::array<float, 4> s_axis{};  // s = dot(position, axis) + axis[3]
    std::array<float, 4> t_axis{};
    std::int32_t texture = 0;  // index into the textures lump
    std::int32_t flags = 0;    // of its texture info
    std::array<std::uint8_t, 4> styles = {0, 255, 255, 255};
    std::int32_t light_offset = 0;
};

// Mip level 0 of palette indices, row by row, and the palette.
struct TestTexture {
    std::string name;
    std::int32_t width = 16;
    std::int32_t height = 16;
    std::vector<std::uint8_t> indices;  // empty: the map only names it
    std::vector<std::array<std::uint8_t, 3>> palette;
};

// A world's tree, for what a view from an eye sees: nodes on planes of their
// own (children: a node, or -1 - leaf), leaves with the faces they mark (in
// the order Face added them) and their row's offset in the visibility lump,
// and how many leaves a row covers (the world model's count).
struct TestNode {
    std::array<float, 3> normal{};
    float distance = 0.0f;
    std::array<std::int32_t, 2> children{};
};

struct TestLeaf {
    std::int32_t contents = -1;
    std::int32_t visibility_offset = -1;
    std::vector<std::uint16_t> faces;
};

struct TestTree {
    std::vector<TestNode> nodes;
    std::vector<TestLeaf> leaves;
    Bytes visibility;
    std::int32_t vis_leaf_count = 0;
};

class FaceMap {
  public:
    // Faces added here belong to model 0, the world, until the next BrushModel.
    FaceMap& Face(const TestFace& face);
    // Starts another model; faces added after it belong to it ("*1", "*2"...).
    FaceMap& BrushModel();
    FaceMap& Texture(const TestTexture& texture);
    FaceMap& Lighting(Bytes bytes);
    FaceMap& Entities(const std::string& text);
    // Without one the map has no nodes, leaves or visibility.
    FaceMap& Tree(TestTree tree);

    MapBuilder Builder() const;

  private:
    std::vector<std::vector<TestFace>> models_ = {{}};
    std::vector<TestTexture> textures_;
    Bytes lighting_;
    std::string entities_;
    TestTree tree_;
};

// A wall square of side 2 * half at x = distance in front of the origin,
// facing -x, with s growing to the right of a camera looking along +x
// (s = -scale * y + offset) and t growing downwards (t = -scale * z + offset).
TestFace WallFacingCamera(float distance, float half, float scale, float offset);

// A map whose world names sky_name, with a player start whose eye is at the
// origin looking along +x at a sky wall (WallFacingCamera(64, 128, 1, 128))
// that fills the view, and a lighting lump of one lightmap of it.
MapBuilder SkyWallAhead(const std::string& sky_name);

// A map no larger than the format allows that is slow to draw: copies of
// one lit wall filling the start's view, each drawn over every pixel.
FaceMap CopiesOfOneWall(std::int32_t copies);

// A floor square at z = height from (x0, y0) to (x1, y1), facing up.
TestFace FloorSquare(float x0, float y0, float x1, float y1, float height);

// A map to select parts of, three floor squares of 3 x 3 samples (27
// lighting bytes a block), lighting bytes 20, 21, ... 127 in lump order:
// face 0, the world's C1A1_W1 at x 0..32, y 0..32, bytes 0..27;
// face 1, the world's ~LIGHT3A at x 64..96, y 0..32, a base block at 27..54
//   and a block of switchable style 32 at 54..81;
// face 2, model 1's (a func_door's) C1A1_W1 at x 0..32, y 64..96, bytes 81..108.
// All at z 0. Lights: a "light" of _light 200 without a style, and a
// "light" of _light "255 128 64 100" and style 32.
FaceMap PartsOfARoom();
inline constexpr std::size_t PARTS_OF_A_ROOM_LIGHTING = 108;

// The map's bytes with its faces lump holding copies copies of the map's
// first face, every one of them the world's: a map within the format that
// costs a renderer drawing each face of the lump copies times the work of one.
// The map has only the world model.
MapBuilder CopiesOfFirstFace(const FaceMap& map, std::int32_t copies);

// A texture record: header, four mip levels, colour count, palette, then two
// bytes of padding that nothing reads.
Bytes MipRecord(const TestTexture& texture);

// A WAD3 file holding the given textures.
Bytes WadFile(const std::vector<TestTexture>& textures);

// A WAD3 file whose directory holds entries entries, all of them the lump of
// one 16 x 16 texture, named "w0", "w1" and so on: a directory as long as
// a WAD's can be, in little more than its own bytes.
Bytes WadOfManyEntries(std::int32_t entries);

// One lit wall ahead of the player start, and a textures lump naming
// texture_names textures it does not hold ("t0", "t1" and so on, the
// wall's the first), none of them in WadOfManyEntries; the world's "wad"
// key names wad_name times times. A preview that looked each name up in
// every entry of every WAD named would take minutes over such a map.
FaceMap ManyExternalTextures(std::int32_t texture_names, const std::string& wad_name, std::int32_t times);

// An RGB picture, rows from the top.
struct TestImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;
};

// The picture as an uncompressed 24-bit TGA file, rows stored from the bottom.
Bytes TgaFile(const TestImage& image);
// The picture as a run-length coded 24-bit TGA file: one repeated-pixel
// packet for each run of equal pixels, the lone ones included.
Bytes TgaRunLengthFile(const TestImage& image);
// The picture as a 24-bit BMP file, rows from the bottom, each padded to 4 bytes.
Bytes BmpFile(const TestImage& image);
// A BMP of 8 bits a pixel: the palette (as many entries as given), then the
// indices, given rows from the top, stored from the bottom.
Bytes BmpIndexedFile(std::int32_t width, std::int32_t height,
                     const std::vector<std::array<std::uint8_t, 3>>& palette,
                     const std::vector<std::uint8_t>& indices);

}  // namespace lumivex::fixtures
