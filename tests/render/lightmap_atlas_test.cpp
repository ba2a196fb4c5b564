// The lightmap atlas: which blocks a map has, where the packing puts them,
// and the copies between lighting bytes and picture, on maps small enough to
// work out by hand.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bsp/map_store.h"
#include "face_map.h"
#include "render/lightmap_atlas.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::FaceMap;
using fixtures::TestFace;
using fixtures::WallFacingCamera;
using Colour = std::array<std::uint8_t, 3>;

// Faces of 2 x 2, 3 x 2 and 1 x 1 samples, at a given lighting offset and styles.
TestFace Square2(std::int32_t offset, std::array<std::uint8_t, 4> styles = {0, 255, 255, 255}) {
    TestFace face = WallFacingCamera(64.0f, 8.0f, 1.0f, 8.0f);  // s, t 0..16
    face.light_offset = offset;
    face.styles = styles;
    return face;
}
TestFace Wide3By2(std::int32_t offset, std::array<std::uint8_t, 4> styles) {
    TestFace face = WallFacingCamera(64.0f, 16.0f, 1.0f, 16.0f);  // s 0..32
    face.t_axis = {0.0f, 0.0f, -0.5f, 8.0f};                      // t 0..16
    face.light_offset = offset;
    face.styles = styles;
    return face;
}
TestFace Single(std::int32_t offset) {
    TestFace face = WallFacingCamera(64.0f, 8.0f, 0.0f, 0.0f);  // s, t 0 everywhere
    face.light_offset = offset;
    return face;
}

constexpr std::size_t kLightingSize = 60;

// One face of each kind, with a lighting lump of 60 pattern bytes: bytes 55
// to 59 belong to no block.
FaceMap KindsOfFaces() {
    FaceMap map;
    map.Entities("{\n\"classname\" \"worldspawn\"\n}\n");
    map.Face(Square2(0));                                            // 0: bytes 0..11
    map.Face(Wide3By2(12, {0, 5, 255, 255}));                        // 1: two styles, bytes 12..29 and 30..47
    map.Face(Square2(-1));                                           // 2: no lightmap
    map.Face(Square2(50));                                           // 3: reaches past the lump
    TestFace absurd = WallFacingCamera(64.0f, 128.0f, 16.0f, 0.0f);  // 257 samples across
    map.Face(absurd);                                                // 4
    map.Face(Square2(0, {255, 255, 255, 255}));                      // 5: no styles
    map.Face(Square2(43));  // 6: bytes 43..54, shared with face 1's second block
    map.Face(Square2(-5));  // 7: a negative offset
    map.Face(Single(52));   // 8: bytes 52..54
    map.Lighting(fixtures::PatternBytes(kLightingSize, 25));
    return map;
}

void LoadImage(const FaceMap& map) {
    const Bytes image = map.Builder().Build();
    ReadBspImage("atlas.bsp", reinterpret_cast<const char*>(image.data()),
                 static_cast<std::int64_t>(image.size()));
}

std::span<const std::uint8_t> LoadedLighting() {
    return {bsp_data.lighting.get(), static_cast<std::size_t>(bsp_data.lighting_size)};
}

Colour At(const RgbImage& image, std::int64_t x, std::int64_t y) {
    const std::uint8_t* p = image.pixels.data() + (y * image.width + x) * 3;
    return {p[0], p[1], p[2]};
}

Colour SampleAt(std::span<const std::uint8_t> lighting, std::size_t offset) {
    return {lighting[offset], lighting[offset + 1], lighting[offset + 2]};
}

void SetPixel(RgbImage& image, std::int64_t x, std::int64_t y, Colour colour) {
    std::copy(colour.begin(), colour.end(), image.pixels.begin() + (y * image.width + x) * 3);
}

struct Placed {
    std::int32_t face, slot;
    std::int64_t offset;
    std::int32_t wide, high;
    std::int64_t x, y;
    bool operator==(const Placed&) const = default;
};

std::vector<Placed> PlacedOf(const LightmapAtlas& atlas) {
    std::vector<Placed> placed;
    for (const LightmapBlock& b : atlas.blocks) {
        placed.push_back({b.face, b.style_slot, b.light_offset, b.samples_wide, b.samples_high, b.x, b.y});
    }
    return placed;
}

TEST(LightmapAtlas, TakesEveryStyleBlockOfEveryFaceWithALightmap) {
    LoadImage(KindsOfFaces());
    const LightmapAtlas atlas = LightmapAtlasOfLoadedMap();
    // Area 16 + 20 + 20 + 16 + 9 = 81: shelves 9 wide. The four blocks two
    // samples high go first, by face; the single sample starts a third shelf.
    EXPECT_EQ(PlacedOf(atlas), (std::vector<Placed>{
                                   {0, 0, 0, 2, 2, 1, 1},
                                   {1, 0, 12, 3, 2, 5, 1},
                                   {1, 1, 30, 3, 2, 1, 5},
                                   {6, 0, 43, 2, 2, 6, 5},
                                   {8, 0, 52, 1, 1, 1, 9},
                               }));
    EXPECT_EQ(atlas.width, 9);
    EXPECT_EQ(atlas.height, 11);
    EXPECT_TRUE(IsDrawableAtlas(atlas));
}

struct PackCase {
    const char* name;
    std::vector<LightmapBlock> blocks;  // face, slot, offset, wide, high
    std::int64_t width, height;
    std::vector<std::pair<std::int64_t, std::int64_t>> places;  // in the blocks' order
};

LightmapBlock Block(std::int32_t face, std::int32_t slot, std::int32_t wide, std::int32_t high) {
    LightmapBlock block;
    block.face = face;
    block.style_slot = slot;
    block.samples_wide = wide;
    block.samples_high = high;
    return block;
}

TEST(LightmapAtlas, PacksTallestFirstOntoShelvesByTheRuleDocumented) {
    const PackCase cases[] = {
        {"nothing", {}, 0, 0, {}},
        {"one block: a cell of 5 x 4", {Block(0, 0, 3, 2)}, 5, 4, {{1, 1}}},
        // Area 16 + 30 + 20 + 9 = 75: 9 wide. Face 1 before face 2 at the same
        // height; face 2's cell does not fit beside face 1's and starts a shelf.
        {"shelves",
         {Block(0, 0, 2, 2), Block(1, 0, 4, 3), Block(2, 0, 2, 3), Block(3, 0, 1, 1)},
         9,
         13,
         {{5, 6}, {1, 1}, {1, 6}, {1, 11}}},
        // Ties by face, then style slot, whatever order they come in.
        {"ties", {Block(5, 1, 2, 2), Block(5, 0, 2, 2), Block(2, 0, 2, 2)}, 7, 12, {{1, 9}, {1, 5}, {1, 1}}},
        // A cell wider than the square root sets the width.
        {"wide", {Block(0, 0, 256, 1), Block(1, 0, 1, 1)}, 258, 6, {{1, 1}, {1, 4}}},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LightmapAtlas atlas = PackLightmapAtlas(c.blocks);
        EXPECT_EQ(atlas.width, c.width);
        EXPECT_EQ(atlas.height, c.height);
        ASSERT_EQ(atlas.blocks.size(), c.places.size());
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            EXPECT_EQ(atlas.blocks[i].face, c.blocks[i].face);
            EXPECT_EQ(std::pair(atlas.blocks[i].x, atlas.blocks[i].y), c.places[i]) << "block " << i;
        }
    }
    EXPECT_FALSE(IsDrawableAtlas(PackLightmapAtlas({})));
}

TEST(LightmapAtlas, RefusesAPictureBeyondTheLargestSide) {
    // One cell of 256 x 256 more than fill a square of the largest side.
    const std::int64_t per_side = MAX_ATLAS_SIDE / 256;
    std::vector<LightmapBlock> blocks;
    for (std::int32_t i = 0; i < per_side * per_side + 1; ++i) {
        blocks.push_back(Block(i, 0, 254, 254));
    }
    const LightmapAtlas atlas = PackLightmapAtlas(blocks);
    EXPECT_GT(std::max(atlas.width, atlas.height), MAX_ATLAS_SIDE);
    EXPECT_FALSE(IsDrawableAtlas(atlas));
}

TEST(LightmapAtlas, DrawsEachBlockAsStoredWithItsGutterAndBlackElsewhere) {
    LoadImage(KindsOfFaces());
    const std::span<const std::uint8_t> lighting = LoadedLighting();
    const RgbImage picture = DrawLightmapAtlas(LightmapAtlasOfLoadedMap(), lighting);
    ASSERT_EQ(picture.width, 9);
    ASSERT_EQ(picture.height, 11);
    ASSERT_EQ(picture.pixels.size(), std::size_t{9 * 11 * 3});
    const struct {
        std::int64_t x, y;
        std::size_t offset;  // of the sample shown
        const char* what;
    } shown[] = {
        {1, 1, 0, "face 0, sample (0, 0)"},
        {2, 2, 9, "face 0, sample (1, 1)"},
        {0, 0, 0, "face 0's gutter corner repeats sample (0, 0)"},
        {3, 3, 9, "face 0's far gutter corner repeats sample (1, 1)"},
        {1, 0, 0, "face 0's top gutter"},
        {3, 1, 3, "face 0's right gutter repeats sample (1, 0)"},
        {6, 1, 15, "face 1, first style, sample (1, 0)"},
        {3, 6, 45, "face 1, second style, sample (2, 1)"},
        {4, 7, 45, "face 1, second style's gutter"},
        {6, 5, 43, "face 6, sample (0, 0)"},
        {1, 9, 52, "face 8, its one sample"},
        {2, 10, 52, "face 8's gutter"},
    };
    for (const auto& s : shown) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(At(picture, s.x, s.y), SampleAt(lighting, s.offset));
    }
    for (std::int64_t y = 8; y < 11; ++y) {
        for (std::int64_t x = 3; x < 9; ++x) {
            EXPECT_EQ(At(picture, x, y), (Colour{0, 0, 0})) << x << ", " << y;
        }
    }
}

TEST(LightmapAtlas, ReadsEachSampleBackIntoItsBytesAndNothingElse) {
    LoadImage(KindsOfFaces());
    const std::span<const std::uint8_t> loaded = LoadedLighting();
    const LightmapAtlas atlas = LightmapAtlasOfLoadedMap();
    RgbImage picture = DrawLightmapAtlas(atlas, loaded);

    // Unedited, every byte a block covers comes back; the others stay as they were.
    Bytes lighting(kLightingSize, 0);
    ReadLightmapAtlas(atlas, picture, lighting);
    EXPECT_TRUE(std::equal(lighting.begin(), lighting.begin() + 55, loaded.begin()));
    EXPECT_EQ(Bytes(lighting.begin() + 55, lighting.end()), Bytes(5, 0));

    // One sample edited changes exactly its three bytes; the gutter and the black are not read.
    SetPixel(picture, 6, 1, {1, 2, 3});  // face 1, first style, sample (1, 0): bytes 15..17
    SetPixel(picture, 0, 0, {9, 9, 9});
    SetPixel(picture, 8, 10, {9, 9, 9});
    lighting.assign(loaded.begin(), loaded.end());
    ReadLightmapAtlas(atlas, picture, lighting);
    Bytes expected(loaded.begin(), loaded.end());
    const Bytes edited = {1, 2, 3};
    std::copy(edited.begin(), edited.end(), expected.begin() + 15);
    EXPECT_EQ(lighting, expected);
}

TEST(LightmapAtlas, WhereBlocksShareBytesTheLaterFaceWins) {
    LoadImage(KindsOfFaces());
    const LightmapAtlas atlas = LightmapAtlasOfLoadedMap();
    RgbImage picture = DrawLightmapAtlas(atlas, LoadedLighting());
    for (const LightmapBlock& block : atlas.blocks) {
        const std::uint8_t value = block.face == 1 && block.style_slot == 1 ? 100 : block.face == 6 ? 200 : 0;
        for (std::int64_t t = 0; t < block.samples_high; ++t) {
            for (std::int64_t s = 0; s < block.samples_wide; ++s) {
                if (value != 0) {
                    SetPixel(picture, block.x + s, block.y + t, {value, value, value});
                }
            }
        }
    }
    Bytes lighting(LoadedLighting().begin(), LoadedLighting().end());
    ReadLightmapAtlas(atlas, picture, lighting);
    EXPECT_EQ(Bytes(lighting.begin() + 30, lighting.begin() + 43), Bytes(13, 100));
    // Face 8's block (52..54) comes after face 6's and was left as exported.
    EXPECT_EQ(Bytes(lighting.begin() + 43, lighting.begin() + 52), Bytes(9, 200));
    EXPECT_EQ(Bytes(lighting.begin() + 52, lighting.begin() + 55),
              Bytes(LoadedLighting().begin() + 52, LoadedLighting().begin() + 55));
}

// Many blocks, as a large map has: faces in order, one to three styles,
// heights 1 to 18 in no pattern, each block's bytes after the last's.
std::vector<LightmapBlock> ManyBlocks(std::int32_t faces) {
    std::vector<LightmapBlock> blocks;
    std::int64_t offset = 0;
    for (std::int32_t face = 0; face < faces; ++face) {
        for (std::int32_t slot = 0; slot <= face % 3; ++slot) {
            LightmapBlock block = Block(face, slot, 1 + (face * 7) % 5, 1 + (face * 13 + slot) % 18);
            block.light_offset = offset;
            offset += std::int64_t{block.samples_wide} * block.samples_high * 3;
            blocks.push_back(block);
        }
    }
    return blocks;
}

std::int64_t BytesOf(const std::vector<LightmapBlock>& blocks) {
    const LightmapBlock& last = blocks.back();
    return last.light_offset + std::int64_t{last.samples_wide} * last.samples_high * 3;
}

TEST(LightmapAtlas, ManyBlocksGoTallestFirstThenByFaceAndSlotInAnyOrderGiven) {
    const std::vector<LightmapBlock> ordered = ManyBlocks(12000);
    std::vector<LightmapBlock> reversed(ordered.rbegin(), ordered.rend());
    const LightmapAtlas atlas = PackLightmapAtlas(ordered);
    const LightmapAtlas from_reversed = PackLightmapAtlas(reversed);
    ASSERT_EQ(atlas.blocks.size(), ordered.size());
    // Walked tallest first, ties by face then slot, the cells go left to
    // right along a shelf and shelf after shelf down the picture.
    std::vector<LightmapBlock> walk = atlas.blocks;
    std::sort(walk.begin(), walk.end(), [](const LightmapBlock& a, const LightmapBlock& b) {
        return std::tuple(-a.samples_high, a.face, a.style_slot) <
               std::tuple(-b.samples_high, b.face, b.style_slot);
    });
    for (std::size_t i = 1; i < walk.size(); ++i) {
        ASSERT_LT(std::pair(walk[i - 1].y, walk[i - 1].x), std::pair(walk[i].y, walk[i].x))
            << "face " << walk[i].face << " slot " << walk[i].style_slot;
    }
    EXPECT_EQ(from_reversed.width, atlas.width);
    EXPECT_EQ(from_reversed.height, atlas.height);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const LightmapBlock& same = from_reversed.blocks[ordered.size() - 1 - i];
        ASSERT_EQ(std::pair(same.x, same.y), std::pair(atlas.blocks[i].x, atlas.blocks[i].y))
            << "block " << i;
    }
}

// The picture's samples of each block into its bytes, one block after
// another: what a read must give, however it shares out the work.
Bytes ReadOneByOne(const LightmapAtlas& atlas, const RgbImage& picture, std::size_t size) {
    Bytes lighting(size, 0);
    for (const LightmapBlock& block : atlas.blocks) {
        for (std::int64_t t = 0; t < block.samples_high; ++t) {
            for (std::int64_t s = 0; s < block.samples_wide; ++s) {
                const Colour colour = At(picture, block.x + s, block.y + t);
                std::copy(colour.begin(), colour.end(),
                          lighting.begin() + block.light_offset + (t * block.samples_wide + s) * 3);
            }
        }
    }
    return lighting;
}

TEST(LightmapAtlas, ManyBlocksReadBackWhereTheLaterFaceWinsAcrossTheWholeList) {
    const std::vector<LightmapBlock> blocks = ManyBlocks(12000);
    const auto size = static_cast<std::size_t>(BytesOf(blocks));
    const Bytes loaded = fixtures::PatternBytes(size, 7);
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "blocks on the bytes of the block before them"
                            : "every block on bytes of its own");
        std::vector<LightmapBlock> these = blocks;
        // Where work might be cut into parts, the first block after the cut
        // takes over the bytes of the last before it, which it must win.
        for (std::size_t cut = 256; shared && cut < these.size(); cut *= 2) {
            these[cut].light_offset = these[cut - 1].light_offset;
            these[cut].samples_wide = these[cut - 1].samples_wide;
            these[cut].samples_high = these[cut - 1].samples_high;
        }
        const LightmapAtlas atlas = PackLightmapAtlas(these);
        RgbImage picture = DrawLightmapAtlas(atlas, loaded);
        // Every block's samples edited, each block to its own colour.
        for (std::size_t i = 0; i < atlas.blocks.size(); ++i) {
            const LightmapBlock& block = atlas.blocks[i];
            const auto shade = static_cast<std::uint8_t>(i % 251);
            for (std::int64_t t = 0; t < block.samples_high; ++t) {
                for (std::int64_t s = 0; s < block.samples_wide; ++s) {
                    SetPixel(picture, block.x + s, block.y + t,
                             {shade, static_cast<std::uint8_t>(i >> 8), 1});
                }
            }
        }
        Bytes lighting(size, 0);
        ReadLightmapAtlas(atlas, picture, lighting);
        const Bytes expected = ReadOneByOne(atlas, picture, size);
        ASSERT_EQ(lighting.size(), expected.size());
        EXPECT_TRUE(lighting == expected);
        if (shared) {
            const LightmapBlock& later = atlas.blocks[4096];
            EXPECT_EQ(SampleAt(lighting, static_cast<std::size_t>(later.light_offset)),
                      (Colour{4096 % 251, 4096 >> 8, 1}));
        }
    }
}

}  // namespace
}  // namespace lumivex
