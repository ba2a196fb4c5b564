// The layout, lights and entity text of the sample map, and the assembly of
// its lumps from them.
#include "sample_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "box_world.h"
#include "bsp/map_store.h"
#include "sample_textures.h"
#include "support/fatal_error.h"

namespace lumivex::sample_map {
namespace {

constexpr std::int32_t kWallThickness = 16;
constexpr int kSampleSpacing = 16;   // map units between lightmap samples
constexpr int kMaxFaceExtent = 256;  // what engines accept along each texture axis
constexpr int kAmbient = 12;         // so that no corner is pitch black

constexpr std::int32_t kContentsEmpty = -1;
constexpr std::int32_t kContentsSolid = -2;

// Room A, the doorway through the 16-unit wall, and the taller room B.
const std::vector<Box> kRooms = {
    {{0, 0, 0}, {256, 256, 128}},
    {{256, 80, 0}, {272, 176, 112}},
    {{272, 32, 0}, {464, 224, 160}},
};

// Collision hulls 1 to 3 of version-30 maps: standing, large, crouching.
struct Hull {
    Point mins;
    Point maxs;
};
const std::array<Hull, 3> kHulls = {{
    {{-16, -16, -36}, {16, 16, 36}},
    {{-32, -32, -32}, {32, 32, 32}},
    {{-16, -16, -18}, {16, 16, 18}},
}};

const Point kPlayerStart = {64, 128, 40};

enum class LightKind { kPoint, kSpot, kSun };

// Each light's entity and its share of the baked lighting come from one row.
struct LightSpec {
    const char* class_name;
    LightKind kind;
    Point origin;
    bool four_numbers;  // "_light" as "R G B BRIGHTNESS" rather than "BRIGHTNESS"
    std::array<int, 3> colour;
    int brightness;
};

const std::vector<LightSpec> kLights = {
    {"light", LightKind::kPoint, {64, 64, 96}, true, {255, 240, 200}, 300},
    {"light", LightKind::kPoint, {192, 192, 96}, false, {255, 255, 255}, 200},
    {"light_spot", LightKind::kSpot, {368, 128, 144}, true, {200, 220, 255}, 280},
    {"light", LightKind::kPoint, {408, 88, 96}, false, {255, 255, 255}, 220},
    {"light_environment", LightKind::kSun, {400, 192, 128}, true, {255, 255, 200}, 120},
};

// The spot points straight down ("pitch" -90), full inside 30 degrees and
// fading out to 45.
const double kSpotInnerCos = std::sqrt(3.0) / 2.0;
const double kSpotOuterCos = std::sqrt(0.5);

std::string EntityText() {
    std::string text;
    auto pair = [&](const std::string& key, const std::string& value) {
        text += "\"" + key + "\" \"" + value + "\"\n";
    };
    auto point = [](const Point& p) {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    };
    text += "{\n";
    pair("classname", "worldspawn");
    pair("wad", "");
    pair("message", "Lumivex sample: two lit rooms");
    pair("skyname", "desert");
    text += "}\n{\n";
    pair("classname", "info_player_start");
    pair("origin", point(kPlayerStart));
    pair("angle", "0");
    text += "}\n";
    for (const LightSpec& light : kLights) {
        text += "{\n";
        pair("classname", light.class_name);
        pair("origin", point(light.origin));
        std::string value = std::to_string(light.brightness);
        if (light.four_numbers) {
            value = std::to_string(light.colour[0]) + " " + std::to_string(light.colour[1]) + " " +
                    std::to_string(light.colour[2]) + " " + value;
        }
        pair("_light", value);
        if (light.kind == LightKind::kSpot) {
            pair("_cone", "30");
            pair("_cone2", "45");
            pair("pitch", "-90");
        } else if (light.kind == LightKind::kSun) {
            pair("pitch", "-60");
            pair("angle", "45");
        }
        text += "}\n";
    }
    return text;
}

// Texture axes by the plane's axis, as editors project them: floors and
// ceilings take s along x and t along -y, walls t along -z.
struct TextureAxes {
    std::size_t s_axis;
    double s_sign;
    std::size_t t_axis;
    double t_sign;
};
constexpr std::array<TextureAxes, 3> kTextureAxes = {{
    {1, 1.0, 2, -1.0},
    {0, 1.0, 2, -1.0},
    {0, 1.0, 1, -1.0},
}};

// One face's lightmap grid, found the way engines find it: the texture-space
// bounds of its corners, widened to whole multiples of the sample spacing.
struct LightmapGrid {
    std::array<double, 2> texture_mins;
    std::array<int, 2> samples;
};

using Corners = std::array<Point, 4>;

LightmapGrid GridOf(const Corners& corners, const TextureAxes& axes) {
    std::array<double, 2> lo = {1e9, 1e9};
    std::array<double, 2> hi = {-1e9, -1e9};
    for (const Point& corner : corners) {
        const std::array<double, 2> st = {axes.s_sign * corner[axes.s_axis],
                                          axes.t_sign * corner[axes.t_axis]};
        for (std::size_t i = 0; i < 2; ++i) {
            lo[i] = std::min(lo[i], st[i]);
            hi[i] = std::max(hi[i], st[i]);
        }
    }
    LightmapGrid grid{};
    for (std::size_t i = 0; i < 2; ++i) {
        const double first = std::floor(lo[i] / kSampleSpacing);
        const double last = std::ceil(hi[i] / kSampleSpacing);
        const int extent = static_cast<int>(last - first) * kSampleSpacing;
        if (extent > kMaxFaceExtent) {
            FatalError("make_sample_map: a face is %d units wide in texture space", extent);
        }
        grid.texture_mins[i] = first * kSampleSpacing;
        grid.samples[i] = extent / kSampleSpacing + 1;
    }
    return grid;
}

using Vec = std::array<double, 3>;

double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Whether the straight path between two points stays in the rooms; checked
// every unit or less, which no 16-unit wall slips through.
bool ClearPath(const Vec& from, const Vec& to, double length) {
    const int steps = static_cast<int>(std::ceil(length));
    for (int k = 1; k < steps; ++k) {
        const double f = static_cast<double>(k) / steps;
        const Vec p = {from[0] + (to[0] - from[0]) * f, from[1] + (to[1] - from[1]) * f,
                       from[2] + (to[2] - from[2]) * f};
        if (!InsideAnyBox(kRooms, p)) {
            return false;
        }
    }
    return true;
}

// Light reaching a point on a wall with the given normal, before colour:
// falling off linearly with distance, half of it independent of the angle.
// The sun lights nothing here: the rooms are closed and show no sky.
double LightAt(const LightSpec& light, const Vec& p, const Vec& normal) {
    if (light.kind == LightKind::kSun) {
        return 0.0;
    }
    const Vec origin = {static_cast<double>(light.origin[0]), static_cast<double>(light.origin[1]),
                        static_cast<double>(light.origin[2])};
    const Vec towards = {origin[0] - p[0], origin[1] - p[1], origin[2] - p[2]};
    const double distance = std::max(1.0, std::sqrt(Dot(towards, towards)));
    const double facing = Dot(towards, normal) / distance;
    const double strength = light.brightness - distance;
    if (facing <= 0.0 || strength <= 0.0 || !ClearPath(p, origin, distance)) {
        return 0.0;
    }
    double cone = 1.0;
    if (light.kind == LightKind::kSpot) {
        const double off_axis = towards[2] / distance;
        if (off_axis <= kSpotOuterCos) {
            return 0.0;
        }
        if (off_axis < kSpotInnerCos) {
            cone = (off_axis - kSpotOuterCos) / (kSpotInnerCos - kSpotOuterCos);
        }
    }
    return strength * (0.5 + 0.5 * facing) * cone;
}

// The samples of one face, row by row, three bytes each.
void AppendLightmap(std::vector<std::uint8_t>& lighting, const WallRect& wall, const LightmapGrid& grid) {
    const TextureAxes& axes = kTextureAxes[wall.axis];
    Vec normal = {0.0, 0.0, 0.0};
    normal[wall.axis] = wall.faces_positive ? 1.0 : -1.0;
    for (int t = 0; t < grid.samples[1]; ++t) {
        for (int s = 0; s < grid.samples[0]; ++s) {
            Vec p{};
            p[wall.axis] = wall.coord + normal[wall.axis];
            p[axes.s_axis] = (grid.texture_mins[0] + s * kSampleSpacing) / axes.s_sign;
            p[axes.t_axis] = (grid.texture_mins[1] + t * kSampleSpacing) / axes.t_sign;
            // Corner samples sit just inside the face, off the rock beside it.
            for (const std::size_t axis : {axes.s_axis, axes.t_axis}) {
                p[axis] = std::clamp(p[axis], wall.area.lo[axis] + 1.0, wall.area.hi[axis] - 1.0);
            }
            std::array<double, 3> rgb = {kAmbient, kAmbient, kAmbient};
            for (const LightSpec& light : kLights) {
                const double amount = LightAt(light, p, normal);
                for (std::size_t c = 0; c < 3; ++c) {
                    rgb[c] += amount * light.colour[c] / 255.0;
                }
            }
            for (const double channel : rgb) {
                lighting.push_back(
                    static_cast<std::uint8_t>(std::clamp(std::floor(channel + 0.5), 0.0, 255.0)));
            }
        }
    }
}

// The corners of a wall, clockwise as seen from the room, as the format wants.
Corners CornersOf(const WallRect& wall) {
    const std::size_t u = (wall.axis + 1) % 3;
    const std::size_t v = (wall.axis + 2) % 3;
    auto corner = [&](bool high_u, bool high_v) {
        Point p = wall.area.lo;
        p[u] = high_u ? wall.area.hi[u] : wall.area.lo[u];
        p[v] = high_v ? wall.area.hi[v] : wall.area.lo[v];
        return p;
    };
    // With u, v, axis right-handed, going up v before across u is clockwise
    // seen from the positive side.
    if (wall.faces_positive) {
        return {corner(false, false), corner(false, true), corner(true, true), corner(true, false)};
    }
    return {corner(false, false), corner(true, false), corner(true, true), corner(false, true)};
}

// Fills one lump's array in map with records, which must be of the lump's own record type.
template <typename T>
void Store(BspData& map, LumpNumber lump, const std::vector<T>& records) {
    VisitLumpArray(map, lump, [&records, lump](auto& array, std::int32_t& count) {
        using Record = typename std::remove_reference_t<decltype(array)>::element_type;
        if constexpr (std::is_same_v<Record, T>) {
            count = static_cast<std::int32_t>(records.size());
            array = AllocateLargeArray<T>(records.size());
            std::copy(records.begin(), records.end(), array.get());
        } else {
            FatalError("make_sample_map: the %s lump holds other records", lump_table[lump].name);
        }
    });
}

std::int16_t Short(std::int32_t value) { return static_cast<std::int16_t>(value); }

// Leaf numbers in the file: the rock is leaf 0, empty leaf k is leaf k + 1.
int FileLeafOf(int ref) { return ref == kSolidRef ? 0 : EmptyLeafOf(ref) + 1; }

class MapAssembler {
  public:
    void Build() {
        Box world = kRooms.front();
        for (const Box& room : kRooms) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                world.lo[axis] = std::min(world.lo[axis], room.lo[axis] - kWallThickness);
                world.hi[axis] = std::max(world.hi[axis], room.hi[axis] + kWallThickness);
            }
        }
        const BoxTree tree = BuildBoxTree(world, kRooms);
        BuildDrawTree(tree);

        std::array<std::int32_t, 4> heads = {0, 0, 0, 0};
        for (std::size_t hull = 0; hull < kHulls.size(); ++hull) {
            heads[hull + 1] = static_cast<std::int32_t>(clip_nodes_.size());
            AppendClipTree(BuildBoxTree(world, ErodeBoxes(kRooms, kHulls[hull].mins, kHulls[hull].maxs)));
        }

        Model model{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            model.mins[axis] = static_cast<float>(world.lo[axis]);
            model.maxs[axis] = static_cast<float>(world.hi[axis]);
        }
        std::copy(heads.begin(), heads.end(), model.head_nodes);
        model.vis_leaf_count = static_cast<std::int32_t>(tree.leaves.size());
        model.first_face = 0;
        model.face_count = static_cast<std::int32_t>(faces_.size());
        models_.push_back(model);

        BuildVisibility(tree.leaves.size());
    }

    void StoreInto(BspData& map) const {
        Store(map, LUMP_PLANES, planes_);
        Store(map, LUMP_VERTICES, vertices_);
        Store(map, LUMP_NODES, nodes_);
        Store(map, LUMP_TEXTURE_INFO, texture_infos_);
        Store(map, LUMP_FACES, faces_);
        Store(map, LUMP_CLIP_NODES, clip_nodes_);
        Store(map, LUMP_LEAVES, leaves_);
        Store(map, LUMP_MARK_SURFACES, mark_surfaces_);
        Store(map, LUMP_EDGES, edges_);
        Store(map, LUMP_SURFACE_EDGES, surface_edges_);
        Store(map, LUMP_MODELS, models_);
        Store(map, LUMP_LIGHTING, lighting_);
        Store(map, LUMP_VISIBILITY, visibility_);
        Store(map, LUMP_TEXTURES, BuildTexturesLump());

        const std::string text = EntityText();
        if (text.size() + 1 > map.entity_text.size()) {
            FatalError("make_sample_map: entity text too long");
        }
        std::memcpy(map.entity_text.data(), text.c_str(), text.size() + 1);
        map.entity_text_size = static_cast<std::int32_t>(text.size() + 1);
    }

  private:
    std::vector<Plane> planes_;
    std::vector<Vertex> vertices_;
    std::vector<Node> nodes_;
    std::vector<TextureInfo> texture_infos_;
    std::vector<Face> faces_;
    std::vector<ClipNode> clip_nodes_;
    std::vector<Leaf> leaves_;
    std::vector<MarkSurface> mark_surfaces_;
    std::vector<Edge> edges_;
    std::vector<SurfaceEdge> surface_edges_;
    std::vector<Model> models_;
    std::vector<std::uint8_t> lighting_;
    std::vector<std::uint8_t> visibility_;

    std::map<std::pair<std::size_t, std::int32_t>, std::int32_t> plane_index_;
    std::map<Point, std::uint16_t> vertex_index_;
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::int32_t> reusable_edges_;
    std::map<std::size_t, std::int16_t> texture_info_index_;

    // Planes are axial with the normal along the growing axis; a face on the
    // other side says so in its side field.
    std::int32_t PlaneIndex(std::size_t axis, std::int32_t coord) {
        const auto [at, added] =
            plane_index_.try_emplace({axis, coord}, static_cast<std::int32_t>(planes_.size()));
        if (added) {
            Plane plane{};
            plane.normal[axis] = 1.0f;
            plane.distance = static_cast<float>(coord);
            plane.type = static_cast<std::int32_t>(axis);
            planes_.push_back(plane);
        }
        return at->second;
    }

    std::uint16_t VertexIndex(const Point& p) {
        const auto [at, added] = vertex_index_.try_emplace(p, static_cast<std::uint16_t>(vertices_.size()));
        if (added) {
            vertices_.push_back(
                {{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])}});
        }
        return at->second;
    }

    // An edge is shared by the two faces that run along it in opposite
    // directions; edge 0 stays unused because it has no negative.
    SurfaceEdge EdgeFor(std::uint16_t from, std::uint16_t to) {
        if (edges_.empty()) {
            edges_.push_back({{0, 0}});
        }
        const auto reverse = reusable_edges_.find({to, from});
        if (reverse != reusable_edges_.end()) {
            const std::int32_t index = reverse->second;
            reusable_edges_.erase(reverse);
            return -index;
        }
        const auto index = static_cast<std::int32_t>(edges_.size());
        edges_.push_back({{from, to}});
        reusable_edges_.emplace(std::make_pair(from, to), index);
        return index;
    }

    std::int16_t TextureInfoFor(std::size_t axis) {
        const auto [at, added] =
            texture_info_index_.try_emplace(axis, static_cast<std::int16_t>(texture_infos_.size()));
        if (added) {
            const TextureAxes& axes = kTextureAxes[axis];
            TextureInfo info{};
            info.vectors[axes.s_axis] = static_cast<float>(axes.s_sign);
            info.vectors[4 + axes.t_axis] = static_cast<float>(axes.t_sign);
            info.texture = axis == 2 ? kTileTexture : kBrickTexture;
            info.flags = 0;
            texture_infos_.push_back(info);
        }
        return at->second;
    }

    void BuildDrawTree(const BoxTree& tree) {
        const std::vector<WallRect> walls = WallsOf(tree);
        for (const WallRect& wall : walls) {
            const Corners corners = CornersOf(wall);
            const TextureAxes& axes = kTextureAxes[wall.axis];
            Face face{};
            face.plane = Short(PlaneIndex(wall.axis, wall.coord));
            face.side = wall.faces_positive ? 0 : 1;
            face.first_edge = static_cast<std::int32_t>(surface_edges_.size());
            face.edge_count = static_cast<std::int16_t>(corners.size());
            face.texture_info = TextureInfoFor(wall.axis);
            face.styles[0] = 0;
            face.styles[1] = face.styles[2] = face.styles[3] = 255;
            face.light_offset = static_cast<std::int32_t>(lighting_.size());
            // One corner at a time: the order of function arguments is not
            // fixed, and vertex numbers must not depend on the compiler.
            std::array<std::uint16_t, 4> corner_vertices{};
            for (std::size_t i = 0; i < corners.size(); ++i) {
                corner_vertices[i] = VertexIndex(corners[i]);
            }
            for (std::size_t i = 0; i < corners.size(); ++i) {
                surface_edges_.push_back(
                    EdgeFor(corner_vertices[i], corner_vertices[(i + 1) % corners.size()]));
            }
            AppendLightmap(lighting_, wall, GridOf(corners, axes));
            faces_.push_back(face);
        }

        // Leaf 0 is the solid rock that every solid child refers to.
        Leaf rock{};
        rock.contents = kContentsSolid;
        rock.visibility_offset = -1;
        leaves_.push_back(rock);
        for (std::size_t leaf = 0; leaf < tree.leaves.size(); ++leaf) {
            Leaf out{};
            out.contents = kContentsEmpty;
            out.visibility_offset = 0;  // set with the visibility rows
            SetBounds(out.mins, out.maxs, tree.leaves[leaf].region);
            out.first_mark_surface = static_cast<std::uint16_t>(mark_surfaces_.size());
            for (std::size_t face = 0; face < walls.size(); ++face) {
                if (walls[face].leaf == static_cast<int>(leaf)) {
                    mark_surfaces_.push_back(static_cast<MarkSurface>(face));
                }
            }
            out.mark_surface_count =
                static_cast<std::uint16_t>(mark_surfaces_.size() - out.first_mark_surface);
            leaves_.push_back(out);
        }

        for (std::size_t index = 0; index < tree.nodes.size(); ++index) {
            const BoxNode& node = tree.nodes[index];
            Node out{};
            out.plane = PlaneIndex(node.axis, node.coord);
            for (std::size_t side = 0; side < 2; ++side) {
                const int ref = node.children[side];
                out.children[side] = Short(ref >= 0 ? ref : -(FileLeafOf(ref) + 1));
            }
            SetBounds(out.mins, out.maxs, node.region);
            const auto first = std::find_if(walls.begin(), walls.end(), [&](const WallRect& wall) {
                return wall.node == static_cast<int>(index);
            });
            const auto count = std::count_if(walls.begin(), walls.end(), [&](const WallRect& wall) {
                return wall.node == static_cast<int>(index);
            });
            out.first_face = static_cast<std::uint16_t>(count > 0 ? first - walls.begin() : 0);
            out.face_count = static_cast<std::uint16_t>(count);
            nodes_.push_back(out);
        }
    }

    static void SetBounds(std::int16_t (&mins)[3], std::int16_t (&maxs)[3], const Box& box) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            mins[axis] = Short(box.lo[axis]);
            maxs[axis] = Short(box.hi[axis]);
        }
    }

    // Clip nodes name contents directly where a draw node names a leaf.
    void AppendClipTree(const BoxTree& tree) {
        const auto base = static_cast<std::int32_t>(clip_nodes_.size());
        for (const BoxNode& node : tree.nodes) {
            ClipNode out{};
            out.plane = PlaneIndex(node.axis, node.coord);
            for (std::size_t side = 0; side < 2; ++side) {
                const int ref = node.children[side];
                out.children[side] = Short(ref >= 0           ? base + ref
                                           : ref == kSolidRef ? kContentsSolid
                                                              : kContentsEmpty);
            }
            clip_nodes_.push_back(out);
        }
    }

    // Through the doorway every leaf sees every other, so each leaf's row has
    // all bits set; rows are run-length coded, which leaves them as they are
    // since only zero bytes are coded.
    void BuildVisibility(std::size_t leaf_count) {
        const std::size_t row_bytes = (leaf_count + 7) / 8;
        for (std::size_t leaf = 1; leaf <= leaf_count; ++leaf) {
            leaves_[leaf].visibility_offset = static_cast<std::int32_t>(visibility_.size());
            for (std::size_t byte = 0; byte < row_bytes; ++byte) {
                const std::size_t bits = std::min<std::size_t>(8, leaf_count - 8 * byte);
                visibility_.push_back(static_cast<std::uint8_t>((1u << bits) - 1u));
            }
        }
    }
};

}  // namespace

void BuildSampleMap() {
    MapAssembler assembler;
    assembler.Build();
    assembler.StoreInto(bsp_data);
}

}  // namespace lumivex::sample_map
