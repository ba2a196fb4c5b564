// Lightmap extents in the engine's single precision, checked by hand and
// against the packing of every real map's lighting lump.
#include "bsp/face_blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bsp/map_store.h"
#include "face_map.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

TextureInfo InfoOf(const std::array<float, 4>& s, const std::array<float, 4>& t) {
    TextureInfo info{};
    for (std::size_t k = 0; k < 4; ++k) {
        info.vectors[k] = s[k];
        info.vectors[4 + k] = t[k];
    }
    return info;
}

struct ExtentsCase {
    const char* name;
    std::vector<std::array<double, 3>> corners;
    std::array<float, 4> s;
    std::array<float, 4> t;
    std::array<std::int32_t, 2> mins;
    std::int32_t wide;
    std::int32_t high;
};

// Worked by hand. 0.2f is 0.20000000298..., so 80 * 0.2f is 16.0000002
// exactly, which rounds to 16 in float: one sample fewer than in double.
// 2^24 + 1 is no float: the sum x + y rounds down before the ceiling.
const ExtentsCase kExtentsCases[] = {
    {"whole units", {{0, 0, 0}, {32, 0, 0}, {32, 0, 48}}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0}, 3, 4},
    {"offset and negative",
     {{-8, 0, 0}, {24, 0, 0}, {24, 0, -17}},
     {1, 0, 0, 8},
     {0, 0, -1, 0},
     {0, 0},
     3,
     3},
    {"product rounded to float",
     {{0, 0, 0}, {80, 0, 0}, {80, 0, 16}},
     {0.2f, 0, 0, 0},
     {0, 0, 1, 0},
     {0, 0},
     2,
     2},
    {"sum rounded to float",
     {{16777184, 0, 0}, {16777216, 1, 0}, {16777216, 0, 0}},
     {1, 1, 0, 0},
     {0, 0, 1, 0},
     {1048574, 0},
     3,
     1},
};

TEST(LightmapExtents, SinglePrecisionInTheEnginesOrder) {
    for (const ExtentsCase& c : kExtentsCases) {
        SCOPED_TRACE(c.name);
        const std::optional<LightmapExtents> extents = LightmapExtentsOf(c.corners, InfoOf(c.s, c.t));
        ASSERT_TRUE(extents.has_value());
        EXPECT_EQ(extents->mins, c.mins);
        EXPECT_EQ(extents->samples_wide, c.wide);
        EXPECT_EQ(extents->samples_high, c.high);
    }
}

TEST(LightmapExtents, AbsurdExtentsGiveNothing) {
    const std::vector<std::array<double, 3>> corners = {{0, 0, 0}, {4096, 0, 0}, {4096, 0, 16}};
    // 257 samples wide: one more than the engine takes.
    EXPECT_FALSE(LightmapExtentsOf(corners, InfoOf({1, 0, 0, 0}, {0, 0, 1, 0})).has_value());
    EXPECT_TRUE(LightmapExtentsOf(corners, InfoOf({0.99f, 0, 0, 0}, {0, 0, 1, 0})).has_value());
    const float huge = 3.0e38f;
    EXPECT_FALSE(LightmapExtentsOf(corners, InfoOf({huge, 0, 0, huge}, {0, 0, 1, 0})).has_value());
}

// Faces of 2 x 2 samples (12 bytes a block) at chosen offsets and styles.
struct Placed {
    std::int32_t offset;
    std::array<std::uint8_t, 4> styles;
};

void LoadFacesAt(const std::vector<Placed>& placed, std::size_t lighting_size) {
    fixtures::FaceMap map;
    for (const Placed& p : placed) {
        fixtures::TestFace face = fixtures::WallFacingCamera(64.0f, 8.0f, 1.0f, 8.0f);
        face.light_offset = p.offset;
        face.styles = p.styles;
        map.Face(face);
    }
    fixtures::TestTexture plain;
    plain.name = "plain";
    map.Texture(plain).Lighting(fixtures::Bytes(lighting_size, 0)).Entities("{\n}\n");
    const fixtures::Bytes image = map.Builder().Build();
    ReadBspImage("faces.bsp", reinterpret_cast<const char*>(image.data()), std::ssize(image));
}

TEST(SwitchableOnlyBytes, SwitchableBlocksLessEveryBaseBlock) {
    struct Case {
        const char* name;
        std::vector<Placed> faces;
        std::int64_t size;
        std::vector<ByteRange> expected;
    };
    const Case kCases[] = {
        {"base only", {{0, {0, 255, 255, 255}}}, 12, {}},
        {"a style-1 block after a base block", {{0, {0, 1, 255, 255}}}, 24, {{12, 24}}},
        {"blocks of styles 1 to 254, not 255",
         {{0, {1, 254, 255, 255}}, {24, {255, 255, 255, 255}}},
         36,
         {{0, 24}}},
        {"a base block of another face takes back what it covers",
         {{0, {0, 1, 255, 255}}, {18, {0, 255, 255, 255}}},
         36,
         {{12, 18}}},
        {"overlapping switchable blocks join, a base one splits them",
         {{0, {3, 255, 255, 255}}, {6, {5, 255, 255, 255}}, {8, {0, 255, 255, 255}}},
         40,
         {{0, 8}}},
        {"a base block inside a switchable run",
         {{0, {1, 2, 3, 255}}, {12, {0, 255, 255, 255}}},
         36,
         {{0, 12}, {24, 36}}},
        {"cut at the lump's end", {{0, {0, 1, 255, 255}}}, 18, {{12, 18}}},
        {"no lightmap", {{-1, {1, 255, 255, 255}}}, 12, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LoadFacesAt(c.faces, static_cast<std::size_t>(c.size));
        EXPECT_EQ(SwitchableOnlyBytes(bsp_data, c.size), c.expected);
        ResetMapStore();
    }
}

// How the lump's packing agrees with the block sizes of the loaded map: for
// each face with blocks whose offset has another face's offset after it,
// whether the gap between them is the face's block bytes, and whether it is
// less (the face's blocks would run into the next face's).
struct Packing {
    std::int64_t agree = 0;
    std::int64_t differ = 0;
    std::int64_t overrun = 0;
};

Packing PackingOfLoadedMap() {
    std::map<std::int64_t, std::int64_t> bytes_at;  // offset -> its face's block bytes
    for (std::int32_t i = 0; i < bsp_data.num_faces; ++i) {
        const Face& face = bsp_data.faces[static_cast<std::size_t>(i)];
        const std::optional<LightmapExtents> extents = FaceLightmapExtents(bsp_data, face);
        if (face.light_offset >= 0 && StyleCount(face) > 0 && extents) {
            bytes_at.emplace(face.light_offset, StyleCount(face) * extents->BlockBytes());
        }
    }
    Packing packing;
    for (auto it = bytes_at.begin(); it != bytes_at.end() && std::next(it) != bytes_at.end(); ++it) {
        const std::int64_t gap = std::next(it)->first - it->first;
        ++(gap == it->second ? packing.agree : packing.differ);
        packing.overrun += gap < it->second ? 1 : 0;
    }
    return packing;
}

// The maps where a compiler gave some faces fewer samples than the engine
// computes (docs/lightmaps.md names them). Extents in double precision would
// add most of the other real maps here.
const std::set<std::string> kPackedOtherwise = {"cs_awp_kosova.bsp", "cs_de_cbble.bsp",
                                                "cs_de_dust2_remake.bsp", "cs_de_knubbe_nuke.bsp",
                                                "cs_ka_bridgefun.bsp"};

TEST(FaceBlocksRealMaps, BlockSizesMatchTheLumpsPacking) {
    const auto maps = fixtures::RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    std::set<std::string> overrun;
    for (const auto& map : maps) {
        const std::string name = map.filename().string();
        SCOPED_TRACE(name);
        ReadBspFile(map.c_str());
        const Packing packing = PackingOfLoadedMap();
        FreeBspData();
        if (packing.overrun > 0) {
            overrun.insert(name);
        }
        // A gap wider than the blocks is a block no face uses; at least 95
        // in 100 faces of every map are packed right after the one before.
        EXPECT_GE(packing.agree * 100, (packing.agree + packing.differ) * 95);
    }
    EXPECT_EQ(overrun, kPackedOtherwise);
}

}  // namespace
}  // namespace lumivex
