// The bundled sample map: make_sample_map gives the committed bytes, and
// those bytes hold a map whose lumps agree with each other the way an engine
// relies on (lightmaps sized from face extents, closed faces on their node
// planes, a tree that puts every entity in a room, embedded textures).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "fixtures.h"
#include "sample_map.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::ReadFileBytes;
using fixtures::ScratchDir;

// Compares the generator's output with the committed sample map byte for byte, then loads the
// committed file and checks its lumps against each other. The fixture reads the map before each of
// its tests and offers helpers that go from a face to its vertices, walk the draw and clip trees
// down to a point, and read words of the texture lump. The tests on entities must also call
// ParseAllEntities before they look anything up in entity_table.
constexpr std::int32_t kContentsEmpty = -1;
constexpr std::int32_t kContentsSolid = -2;

TEST(SampleMapGenerator, RegeneratingGivesTheCommittedBytes) {
    ScratchDir dir;
    const std::string generated = (dir / "sample.bsp").string();
    // The two calls pass no map between them: it travels through shared state, so the build must
    // come before the store.
    sample_map::BuildSampleMap();
    StoreBspFile(generated.c_str());
    // Compared inside EXPECT_TRUE, so a failure prints the hint below and not the contents of both
    // files.
    EXPECT_TRUE(ReadFileBytes(generated) == ReadFileBytes(LUMIVEX_SAMPLE_MAP))
        << "samples/sample.bsp is not what make_sample_map writes; refresh it with "
           "build/bin/make_sample_map samples/sample.bsp";
}

// The smallest and largest texture coordinates over a face's corners, before any rounding to the
// 16-unit sample grid.
struct TextureSpace {
    double s_min, s_max, t_min, t_max;
};

class SampleMap : public ::testing::Test {
  protected:
    // Bound when the fixture is constructed, before SetUp reads the file; as a reference it shows
    // whatever the load puts there, and the tests cannot change the map through it.
    const BspData& map = bsp_data;

    void SetUp() override { ReadBspFile(LUMIVEX_SAMPLE_MAP); }

    // Gives the vertex where a corner's edge starts. The sign of the surface edge is its
    // direction: from 0 up the edge runs from vertex 0 to vertex 1, below 0 the other way. So -7
    // is edge 7 walked backwards, which starts at vertex_indices[1].
    const Vertex& VertexOf(const Face& face, int corner) const {
        const SurfaceEdge edge = map.surface_edges[static_cast<std::size_t>(face.first_edge + corner)];
        const Edge& record = map.edges[static_cast<std::size_t>(std::abs(edge))];
        return map.vertices[record.vertex_indices[edge >= 0 ? 0 : 1]];
    }

    // As engines compute it: each corner projected on the texture axes.
    TextureSpace TextureSpaceOf(const Face& face) const {
        const TextureInfo& info = map.texture_infos[static_cast<std::size_t>(face.texture_info)];
        // Starts inside out, so the first corner replaces all four bounds.
        TextureSpace space{1e30, -1e30, 1e30, -1e30};
        for (int corner = 0; corner < face.edge_count; ++corner) {
            const float* p = VertexOf(face, corner).position;
            // s and t are floats, so the bounds carry single-precision rounding although
            // TextureSpace stores doubles.
            const float s =
                p[0] * info.vectors[0] + p[1] * info.vectors[1] + p[2] * info.vectors[2] + info.vectors[3];
            const float t =
                p[0] * info.vectors[4] + p[1] * info.vectors[5] + p[2] * info.vectors[6] + info.vectors[7];
            space = {std::min<double>(space.s_min, s), std::max<double>(space.s_max, s),
                     std::min<double>(space.t_min, t), std::max<double>(space.t_max, t)};
        }
        return space;
    }

    // Contents at a point in the draw tree: an empty leaf's number, or 0 for rock.
    int LeafAt(const float (&p)[3]) const {
        int child = map.models[0].head_nodes[0];
        while (child >= 0) {
            const Node& node = map.nodes[static_cast<std::size_t>(child)];
            child = node.children[Side(node.plane, p)];
        }
        // Undoes the coding of leaf children: -1 gives leaf 0, the solid one, and -4 gives leaf 3.
        return -child - 1;
    }

    // Walks the clip tree of one hull. A negative child here is the contents value itself, not a
    // coded leaf, so it is returned as it stands. Only hulls 1 to 3 may be asked for: the root of
    // hull 0 indexes nodes, which LeafAt walks.
    std::int32_t HullContentsAt(int hull, const float (&p)[3]) const {
        int child = map.models[0].head_nodes[hull];
        while (child >= 0) {
            const ClipNode& node = map.clip_nodes[static_cast<std::size_t>(child)];
            child = node.children[Side(node.plane, p)];
        }
        return child;
    }

    // Picks the child to follow, 0 in front of the plane and 1 behind it. A point exactly on the
    // plane counts as in front, for both tree walks.
    std::size_t Side(std::int32_t plane_index, const float (&p)[3]) const {
        const Plane& plane = map.planes[static_cast<std::size_t>(plane_index)];
        const float d =
            p[0] * plane.normal[0] + p[1] * plane.normal[1] + p[2] * plane.normal[2] - plane.distance;
        return d >= 0.0f ? 0 : 1;
    }

    // The textures directory is held in host order; the textures themselves
    // are file bytes, little-endian.
    std::int32_t DirectoryWord(std::int32_t index) const {
        // Word 0 is the number of textures and word 1 + i the offset of texture i. memcpy reads
        // the word without asking the byte buffer to be aligned.
        std::int32_t value = 0;
        std::memcpy(&value, map.texture_data.get() + 4 * index, sizeof value);
        return value;
    }
    // Takes the highest byte first, so the result does not depend on the host's byte order: the
    // two bytes 00 01 give 0, then 1, then 1 * 256 + 0 = 256. A size above 4 would push the top
    // bytes out of the result.
    std::uint32_t TextureBytesLE(std::int32_t offset, int size) const {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = value << 8 | map.texture_data[static_cast<std::size_t>(offset + i)];
        }
        return value;
    }
};

TEST_F(SampleMap, LightmapsTileTheLightingLumpAtSixteenUnitsPerSample) {
    std::map<std::int32_t, std::int32_t> spans;  // offset -> bytes
    for (std::int32_t i = 0; i < map.num_faces; ++i) {
        SCOPED_TRACE("face " + std::to_string(i));
        const Face& face = map.faces[static_cast<std::size_t>(i)];
        EXPECT_EQ(face.styles[0], 0);
        // The size worked out below counts one layer of samples, which is right only while the
        // second style slot is unused (255).
        EXPECT_EQ(face.styles[1], 255);
        const TextureSpace space = TextureSpaceOf(face);
        // The extent grows outward to multiples of 16: s from 5 to 130 gives floor 0 and ceil 9,
        // so 144.
        const double s_extent = (std::ceil(space.s_max / 16) - std::floor(space.s_min / 16)) * 16;
        const double t_extent = (std::ceil(space.t_max / 16) - std::floor(space.t_min / 16)) * 16;
        EXPECT_LE(s_extent, 256.0);
        EXPECT_LE(t_extent, 256.0);
        // Samples lie on both ends of an extent, hence the + 1: 144 by 64 takes 10 * 5 = 50
        // samples, or 150 bytes at three a sample.
        const auto samples = static_cast<std::int32_t>((s_extent / 16 + 1) * (t_extent / 16 + 1));
        // Insertion fails when two faces share an offset; the second span would otherwise vanish
        // from the map unnoticed.
        EXPECT_TRUE(spans.emplace(face.light_offset, samples * 3).second);
    }
    std::int32_t expected_offset = 0;
    // The map gives the spans in rising order of offset, so each must start where the one before
    // ended.
    for (const auto& [offset, bytes] : spans) {
        EXPECT_EQ(offset, expected_offset) << "a gap or an overlap in the lighting lump";
        expected_offset = offset + bytes;
    }
    EXPECT_EQ(expected_offset, map.lighting_size);
}

TEST_F(SampleMap, FacesAreClosedLoopsOnTheNodePlaneThatHoldsThem) {
    std::vector<int> holders(static_cast<std::size_t>(map.num_faces), 0);
    for (std::int32_t n = 0; n < map.num_nodes; ++n) {
        const Node& node = map.nodes[static_cast<std::size_t>(n)];
        // An ASSERT, since the loop below indexes the faces with this range.
        ASSERT_LE(node.first_face + node.face_count, map.num_faces);
        for (int f = node.first_face; f < node.first_face + node.face_count; ++f) {
            SCOPED_TRACE("node " + std::to_string(n) + ", face " + std::to_string(f));
            const Face& face = map.faces[static_cast<std::size_t>(f)];
            ++holders[static_cast<std::size_t>(f)];
            // Both must name the same plane index; an equal plane stored under another index
            // fails.
            EXPECT_EQ(face.plane, node.plane);
            ASSERT_GE(face.edge_count, 3);
            ASSERT_LE(face.first_edge + face.edge_count, map.num_surface_edges);
            ASSERT_LT(face.texture_info, map.num_texture_infos);
            EXPECT_LT(map.texture_infos[static_cast<std::size_t>(face.texture_info)].texture,
                      DirectoryWord(0));
            const Plane& plane = map.planes[static_cast<std::size_t>(face.plane)];
            for (int corner = 0; corner < face.edge_count; ++corner) {
                const SurfaceEdge edge =
                    map.surface_edges[static_cast<std::size_t>(face.first_edge + corner)];
                ASSERT_NE(edge, 0) << "edge 0 cannot be walked backwards";
                ASSERT_LT(std::abs(edge), map.num_edges);
                // The modulo takes the last corner back to the first, so the loop is checked for
                // closing too.
                const SurfaceEdge next = map.surface_edges[static_cast<std::size_t>(
                    face.first_edge + (corner + 1) % face.edge_count)];
                const Edge& here = map.edges[static_cast<std::size_t>(std::abs(edge))];
                const Edge& after = map.edges[static_cast<std::size_t>(std::abs(next))];
                // The end of this edge must be the start of the next, so the choice of vertex is
                // the reverse of VertexOf for one and the same for the other.
                EXPECT_EQ(here.vertex_indices[edge >= 0 ? 1 : 0], after.vertex_indices[next >= 0 ? 0 : 1]);
                const float* p = VertexOf(face, corner).position;
                // Compared without a tolerance: a corner even one rounding step off its plane
                // fails.
                EXPECT_EQ(p[0] * plane.normal[0] + p[1] * plane.normal[1] + p[2] * plane.normal[2],
                          plane.distance);
            }
        }
    }
    // Finds faces held by no node, which the loop above never visits, as well as faces held twice.
    for (std::size_t f = 0; f < holders.size(); ++f) {
        EXPECT_EQ(holders[f], 1) << "face " << f << " belongs to one node";
    }
}

TEST_F(SampleMap, LeavesMarkTheirFacesAndSeeEachOther) {
    ASSERT_GE(map.num_leaves, 2);
    EXPECT_EQ(map.leaves[0].contents, kContentsSolid);
    EXPECT_EQ(map.models[0].vis_leaf_count, map.num_leaves - 1);
    std::set<MarkSurface> marked;
    // One bit for each leaf but leaf 0, rounded up to whole bytes: 8 leaves take 1 byte, 9 take 2.
    const std::int32_t row_bytes = (map.models[0].vis_leaf_count + 7) / 8;
    for (std::int32_t l = 1; l < map.num_leaves; ++l) {
        SCOPED_TRACE("leaf " + std::to_string(l));
        const Leaf& leaf = map.leaves[static_cast<std::size_t>(l)];
        EXPECT_EQ(leaf.contents, kContentsEmpty);
        ASSERT_LE(leaf.first_mark_surface + leaf.mark_surface_count, map.num_mark_surfaces);
        for (int m = leaf.first_mark_surface; m < leaf.first_mark_surface + leaf.mark_surface_count; ++m) {
            EXPECT_LT(map.mark_surfaces[static_cast<std::size_t>(m)], map.num_faces);
            marked.insert(map.mark_surfaces[static_cast<std::size_t>(m)]);
        }
        // Rows are run-length coded: a zero byte is followed by a count of zero bytes.
        std::vector<std::uint8_t> row;
        std::int32_t at = leaf.visibility_offset;
        ASSERT_GE(at, 0);
        while (static_cast<std::int32_t>(row.size()) < row_bytes) {
            ASSERT_LT(at, map.visibility_size);
            const std::uint8_t byte = map.visibility[static_cast<std::size_t>(at++)];
            if (byte != 0) {
                row.push_back(byte);
            } else {
                ASSERT_LT(at, map.visibility_size);
                // The pair 0, 3 adds three zero bytes. A count of 0 adds none, but the position
                // still moves on, so the bounds checks end the loop on bad data.
                row.insert(row.end(), map.visibility[static_cast<std::size_t>(at++)], 0);
            }
        }
        for (std::int32_t other = 1; other < map.num_leaves; ++other) {
            // Leaf numbers start at 1 and bits at 0, lowest bit first: leaf 10 is bit 1 of byte 1.
            EXPECT_TRUE((row[static_cast<std::size_t>((other - 1) / 8)] >> ((other - 1) % 8)) & 1)
                << "leaf " << l << " should see leaf " << other << " through the doorway";
        }
    }
    // The set counts a face once however many leaves mark it, so with every mark in range, equal
    // sizes mean that no face is left unmarked.
    EXPECT_EQ(marked.size(), static_cast<std::size_t>(map.num_faces));
}

// Reads "x y z" from an entity's "origin".
void OriginOf(const Entity& entity, float (&p)[3]) {
    std::istringstream in(ValueOfKey(entity, "origin"));
    in >> p[0] >> p[1] >> p[2];
    // Reaching the end of the text after the last number does not count as a failure; a missing or
    // malformed number does. The ASSERT leaves only this helper, so the caller still goes on with
    // whatever p holds.
    ASSERT_FALSE(in.fail()) << "origin \"" << ValueOfKey(entity, "origin") << "\"";
}

TEST_F(SampleMap, EveryEntityStandsInARoomAndThePlayerFitsInEveryHull) {
    ParseAllEntities();
    ASSERT_GT(num_entities, 1);
    // Entity 0 is the world itself and stands nowhere, so the walk starts at 1.
    for (std::int32_t e = 1; e < num_entities; ++e) {
        SCOPED_TRACE("entity " + std::to_string(e) + ", " +
                     ValueOfKey(entity_table[static_cast<std::size_t>(e)], "classname"));
        float p[3] = {};
        OriginOf(entity_table[static_cast<std::size_t>(e)], p);
        EXPECT_GT(LeafAt(p), 0);
    }
    const std::int32_t start = FindEntityByClass(-1, "info_player_start");
    ASSERT_GE(start, 0);
    float p[3] = {};
    OriginOf(entity_table[static_cast<std::size_t>(start)], p);
    for (int hull = 1; hull <= 3; ++hull) {
        SCOPED_TRACE("hull " + std::to_string(hull));
        EXPECT_EQ(HullContentsAt(hull, p), kContentsEmpty);
        // Sunk into the floor the body no longer fits, and inside the wall
        // even a point does not.
        const float sunk[3] = {p[0], p[1], 8.0f};
        EXPECT_EQ(HullContentsAt(hull, sunk), kContentsSolid);
    }
    const float in_wall[3] = {-8.0f, p[1], p[2]};
    EXPECT_EQ(LeafAt(in_wall), 0);
}

TEST_F(SampleMap, WorldAndLightsCarryWhatTheToolAdjusts) {
    ParseAllEntities();
    const std::int32_t world = FindEntityByClass(-1, "worldspawn");
    ASSERT_EQ(world, 0);
    const Entity& worldspawn = entity_table[0];
    EXPECT_FALSE(ValueOfKey(worldspawn, "skyname").empty());
    EXPECT_FALSE(ValueOfKey(worldspawn, "message").empty());
    std::set<std::string> forms;
    for (const char* class_name : {"light", "light_spot", "light_environment"}) {
        SCOPED_TRACE(class_name);
        const std::int32_t found = FindEntityByClass(-1, class_name);
        ASSERT_GE(found, 0);
        // Passing the last match back continues the search after it; a negative result ends the
        // loop.
        for (std::int32_t e = found; e >= 0; e = FindEntityByClass(e, class_name)) {
            std::istringstream in(ValueOfKey(entity_table[static_cast<std::size_t>(e)], "_light"));
            int number = 0;
            int count = 0;
            while (in >> number) {
                ++count;
            }
            EXPECT_TRUE(count == 1 || count == 4) << count << " numbers";
            // The class and the count are kept together, so a light_spot with four numbers cannot
            // stand in for a plain light with four.
            forms.insert(std::string(class_name) + " " + std::to_string(count));
        }
    }
    EXPECT_TRUE(forms.count("light 1") == 1 && forms.count("light 4") == 1)
        << "the sample shows both forms of _light";
}

TEST_F(SampleMap, TexturesAreEmbeddedWithFourMipLevelsAndAPalette) {
    const std::int32_t count = DirectoryWord(0);
    ASSERT_GT(count, 0);
    for (std::int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE("texture " + std::to_string(i));
        const std::int32_t at = DirectoryWord(1 + i);
        // The header is 40 bytes: a 16-byte name, width, height and four mip offsets.
        ASSERT_LE(at + 40, map.texture_data_size);
        const auto width = static_cast<std::int32_t>(TextureBytesLE(at + 16, 4));
        const auto height = static_cast<std::int32_t>(TextureBytesLE(at + 20, 4));
        // Multiples of 16 halve evenly at each level: 16 is still 2 at level 3.
        EXPECT_TRUE(width > 0 && width % 16 == 0 && height > 0 && height % 16 == 0);
        std::int32_t expected = 40;
        for (int level = 0; level < 4; ++level) {
            // Offsets count from the texture's header and leave no gap. For 64 x 64 they are 40,
            // 4136, 5160 and 5416.
            EXPECT_EQ(TextureBytesLE(at + 24 + 4 * level, 4), static_cast<std::uint32_t>(expected));
            expected += (width >> level) * (height >> level);
        }
        // After the last level come a 2-byte colour count and 256 colours of 3 bytes, 768 in all.
        ASSERT_LE(at + expected + 2 + 768, map.texture_data_size);
        EXPECT_EQ(TextureBytesLE(at + expected, 2), 256u) << "colours in the palette";
    }
}

}  // namespace
}  // namespace lumivex
