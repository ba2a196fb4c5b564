// On-disk layout of a compiled map, BSP version 30.
//
// A file is a 124-byte header (version, then fifteen offset/length entries)
// followed by fifteen lumps. Numbers are little-endian; floats are IEEE 754
// single precision. Records below are laid out exactly as in the file, so a
// record in memory equals its bytes on disk apart from byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumivex {

inline constexpr std::int32_t BSP_VERSION = 30;
inline constexpr int LUMP_COUNT = 15;
inline constexpr std::int32_t BSP_HEADER_SIZE = 124;
inline constexpr std::int32_t MAX_ENTITY_TEXT = 131072;

enum LumpNumber : int {
    LUMP_ENTITIES = 0,
    LUMP_PLANES = 1,
    LUMP_TEXTURES = 2,
    LUMP_VERTICES = 3,
    LUMP_VISIBILITY = 4,
    LUMP_NODES = 5,
    LUMP_TEXTURE_INFO = 6,
    LUMP_FACES = 7,
    LUMP_LIGHTING = 8,
    LUMP_CLIP_NODES = 9,
    LUMP_LEAVES = 10,
    LUMP_MARK_SURFACES = 11,
    LUMP_EDGES = 12,
    LUMP_SURFACE_EDGES = 13,
    LUMP_MODELS = 14,
};

struct LumpEntry {
    std::int32_t offset;  // first byte, counted from the start of the file
    std::int32_t length;  // bytes, not counting the 0 to 3 padding bytes after it
};

struct BspHeader {
    std::int32_t version;
    std::array<LumpEntry, LUMP_COUNT> lumps;
};

struct Plane {
    float normal[3];
    float distance;
    std::int32_t type;
};

struct Vertex {
    float position[3];
};

struct Node {
    std::int32_t plane;
    std::int16_t children[2];
    std::int16_t mins[3];
    std::int16_t maxs[3];
    std::uint16_t first_face;
    std::uint16_t face_count;
};

struct TextureInfo {
    float vectors[8];
    std::int32_t texture;
    std::int32_t flags;
};

// A texture info flag: the face is not lightmapped (sky, water and the like).
inline constexpr std::int32_t TEXTURE_INFO_SPECIAL = 1;

struct Face {
    std::int16_t plane;
    std::int16_t side;
    std::int32_t first_edge;
    std::int16_t edge_count;
    std::int16_t texture_info;
    std::uint8_t styles[4];     // never converted
    std::int32_t light_offset;  // byte offset into the lighting lump
};

struct ClipNode {
    std::int32_t plane;
    std::int16_t children[2];
};

struct Leaf {
    std::int32_t contents;
    std::int32_t visibility_offset;
    std::int16_t mins[3];
    std::int16_t maxs[3];
    std::uint16_t first_mark_surface;
    std::uint16_t mark_surface_count;
    std::uint8_t ambient_levels[4];  // never converted
};

struct Edge {
    std::uint16_t vertex_indices[2];
};

struct Model {
    float mins[3];
    float maxs[3];
    float origin[3];
    std::int32_t head_nodes[4];
    std::int32_t vis_leaf_count;
    std::int32_t first_face;
    std::int32_t face_count;
};

using MarkSurface = std::uint16_t;  // index into the faces lump
using SurfaceEdge = std::int32_t;   // signed index into the edges lump

static_assert(sizeof(LumpEntry) == 8);
static_assert(sizeof(BspHeader) == BSP_HEADER_SIZE && offsetof(BspHeader, lumps) == 4);
static_assert(sizeof(Plane) == 20 && offsetof(Plane, distance) == 12 && offsetof(Plane, type) == 16);
static_assert(sizeof(Vertex) == 12);
static_assert(sizeof(Node) == 24 && offsetof(Node, children) == 4 && offsetof(Node, mins) == 8 &&
              offsetof(Node, maxs) == 14 && offsetof(Node, first_face) == 20 &&
              offsetof(Node, face_count) == 22);
static_assert(sizeof(TextureInfo) == 40 && offsetof(TextureInfo, texture) == 32 &&
              offsetof(TextureInfo, flags) == 36);
static_assert(sizeof(Face) == 20 && offsetof(Face, side) == 2 && offsetof(Face, first_edge) == 4 &&
              offsetof(Face, edge_count) == 8 && offsetof(Face, texture_info) == 10 &&
              offsetof(Face, styles) == 12 && offsetof(Face, light_offset) == 16);
static_assert(sizeof(ClipNode) == 8 && offsetof(ClipNode, children) == 4);
static_assert(sizeof(Leaf) == 28 && offsetof(Leaf, visibility_offset) == 4 && offsetof(Leaf, mins) == 8 &&
              offsetof(Leaf, maxs) == 14 && offsetof(Leaf, first_mark_surface) == 20 &&
              offsetof(Leaf, mark_surface_count) == 22 && offsetof(Leaf, ambient_levels) == 24);
static_assert(sizeof(Edge) == 4);
static_assert(sizeof(Model) == 64 && offsetof(Model, maxs) == 12 && offsetof(Model, origin) == 24 &&
              offsetof(Model, head_nodes) == 36 && offsetof(Model, vis_leaf_count) == 52 &&
              offsetof(Model, first_face) == 56 && offsetof(Model, face_count) == 60);

// What the code knows of each lump, indexed by lump number. A lump is read
// at its place in the load order (checked and copied; the entities lump
// last) and written at its place in the store order.
struct LumpInfo {
    LumpNumber number;
    const char* name;          // lower case, as messages name it
    std::int32_t record_size;  // every lump length is a whole multiple of it
    int load_place;
    int store_place;
};

inline constexpr std::array<LumpInfo, LUMP_COUNT> lump_table = {{
    {LUMP_ENTITIES, "entities", 1, 14, 13},
    {LUMP_PLANES, "planes", sizeof(Plane), 2, 0},
    {LUMP_TEXTURES, "textures", 1, 11, 14},
    {LUMP_VERTICES, "vertices", sizeof(Vertex), 1, 2},
    {LUMP_VISIBILITY, "visibility", 1, 12, 12},
    {LUMP_NODES, "nodes", sizeof(Node), 4, 3},
    {LUMP_TEXTURE_INFO, "texture info", sizeof(TextureInfo), 5, 4},
    {LUMP_FACES, "faces", sizeof(Face), 7, 5},
    {LUMP_LIGHTING, "lighting", 1, 13, 11},
    {LUMP_CLIP_NODES, "clip nodes", sizeof(ClipNode), 6, 6},
    {LUMP_LEAVES, "leaves", sizeof(Leaf), 3, 1},
    {LUMP_MARK_SURFACES, "mark surfaces", sizeof(MarkSurface), 8, 7},
    {LUMP_EDGES, "edges", sizeof(Edge), 10, 9},
    {LUMP_SURFACE_EDGES, "surface edges", sizeof(SurfaceEdge), 9, 8},
    {LUMP_MODELS, "models", sizeof(Model), 0, 10},
}};

namespace lump_table_detail {

// The lumps by place, from the places in the table; zero-filled where two
// lumps claim one place, which the checks below refuse.
template <int LumpInfo::*Place>
constexpr std::array<LumpNumber, LUMP_COUNT> OrderBy() {
    std::array<LumpNumber, LUMP_COUNT> order{};
    for (const LumpInfo& info : lump_table) {
        order[static_cast<std::size_t>(info.*Place)] = info.number;
    }
    return order;
}

template <int LumpInfo::*Place>
constexpr bool IsOrder() {
    std::array<bool, LUMP_COUNT> taken{};
    for (std::size_t lump = 0; lump < lump_table.size(); ++lump) {
        const int place = lump_table[lump].*Place;
        if (lump_table[lump].number != static_cast<int>(lump) || place < 0 || place >= LUMP_COUNT ||
            taken[static_cast<std::size_t>(place)]) {
            return false;
        }
        taken[static_cast<std::size_t>(place)] = true;
    }
    return true;
}

static_assert(IsOrder<&LumpInfo::load_place>() && IsOrder<&LumpInfo::store_place>());

}  // namespace lump_table_detail

// Lumps in the order they are checked and copied when a file is read.
inline constexpr std::array<LumpNumber, LUMP_COUNT> lump_load_order =
    lump_table_detail::OrderBy<&LumpInfo::load_place>();

// Lumps in the order they are written, each aligned to 4 bytes.
inline constexpr std::array<LumpNumber, LUMP_COUNT> lump_write_order =
    lump_table_detail::OrderBy<&LumpInfo::store_place>();

static_assert(lump_load_order.back() == LUMP_ENTITIES);

}  // namespace lumivex
