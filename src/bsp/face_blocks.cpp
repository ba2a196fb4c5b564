// The game's placement of a face's lightmap blocks, read from a map's lumps.
#include "bsp/face_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "bsp/map_store.h"

namespace lumivex {

namespace {

// Caps the corners gathered for one face, well below the 65535 that the 16-bit edge count can
// hold.
constexpr std::int32_t kMaxFaceEdges = 1024;
constexpr float kLightmapSampleSpacing = 16.0f;

// One texture coordinate of a corner, each step rounded to float in the
// engine's order.
float TextureCoordinate(const std::array<float, 3>& p, const float* v) {
    const float x = p[0] * v[0];
    const float y = p[1] * v[1];
    const float z = p[2] * v[2];
    // Float addition is not associative. Grouping the terms otherwise could push a value across a
    // multiple of 16, and LightmapExtentsOf would then count one sample more or less.
    float sum = x + y;
    sum = sum + z;
    sum = sum + v[3];
    return sum;
}

// The parts of the ranges of from that none of minus covers; both merged.
std::vector<ByteRange> Without(const std::vector<ByteRange>& from, const std::vector<ByteRange>& minus) {
    std::vector<ByteRange> left;
    std::size_t m = 0;
    for (const ByteRange& range : from) {
        std::int64_t at = range.begin;
        // Both lists are sorted and disjoint, so a range of minus that ends before this point
        // can't reach a later range of from, and m never moves back. The inner loop uses its own k
        // because one range of minus may cut several ranges of from.
        while (m < minus.size() && minus[m].end <= at) {
            ++m;
        }
        for (std::size_t k = m; k < minus.size() && minus[k].begin < range.end; ++k) {
            // From [0, 100) without [10, 20) and [50, 120), this adds [0, 10) and [20, 50). Then
            // at is 120, past the end, so no tail is added.
            if (minus[k].begin > at) {
                left.push_back({at, minus[k].begin});
            }
            at = std::max(at, minus[k].end);
        }
        if (at < range.end) {
            left.push_back({at, range.end});
        }
    }
    return left;
}

}  // namespace

// Sorts by begin, then joins ranges that overlap or touch: [0, 30) and [30, 60) become [0, 60).
// The result is ascending and disjoint, which Without relies on.
std::vector<ByteRange> Merged(std::vector<ByteRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    std::vector<ByteRange> merged;
    for (const ByteRange& range : ranges) {
        if (!merged.empty() && range.begin <= merged.back().end) {
            // The max matters for a nested range: [10, 20) after [0, 90) must leave the end at 90.
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

// Appends to out without clearing it, and may leave some corners there when it returns false, so
// callers clear the vector between faces.
bool CollectFaceCorners(const BspData& map, const Face& face, std::vector<std::array<double, 3>>& out) {
    const std::int64_t count = static_cast<std::uint16_t>(face.edge_count);
    // The sum is taken in 64 bits, so a first_edge near the 32-bit limit can't wrap and pass the
    // check.
    if (count < 3 || count > kMaxFaceEdges || face.first_edge < 0 ||
        std::int64_t{face.first_edge} + count > map.num_surface_edges) {
        return false;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t edge_index = map.surface_edges[static_cast<std::size_t>(face.first_edge + i)];
        // A negative entry walks its edge backwards: -7 means edge 7 starting from its second
        // vertex. The 64-bit type keeps the negation from overflowing at the lowest 32-bit value.
        const std::int64_t edge = edge_index >= 0 ? edge_index : -edge_index;
        if (edge >= map.num_edges) {
            return false;
        }
        const Edge& record = map.edges[static_cast<std::size_t>(edge)];
        const std::int64_t vertex = record.vertex_indices[edge_index >= 0 ? 0 : 1];
        if (vertex >= map.num_vertices) {
            return false;
        }
        const float* position = map.vertices[static_cast<std::size_t>(vertex)].position;
        out.push_back({static_cast<double>(position[0]), static_cast<double>(position[1]),
                       static_cast<double>(position[2])});
    }
    return true;
}

std::optional<LightmapExtents> LightmapExtentsOf(const std::vector<std::array<double, 3>>& corners,
                                                 const TextureInfo& info) {
    // With no corners these stay infinite, and the finite check below refuses the face.
    std::array<float, 2> lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    std::array<float, 2> hi{-lo[0], -lo[1]};
    for (const std::array<double, 3>& corner : corners) {
        const std::array<float, 3> p{static_cast<float>(corner[0]), static_cast<float>(corner[1]),
                                     static_cast<float>(corner[2])};
        for (std::size_t axis = 0; axis < 2; ++axis) {
            // Each axis has four floats in vectors: three factors and an offset.
            const float value = TextureCoordinate(p, info.vectors + 4 * axis);
            lo[axis] = std::min(lo[axis], value);
            hi[axis] = std::max(hi[axis], value);
        }
    }
    LightmapExtents extents;
    std::array<std::int32_t, 2> samples{};
    for (std::size_t axis = 0; axis < 2; ++axis) {
        // Division by 16 is exact in float, so only the rounding to whole
        // samples remains.
        const double first = static_cast<double>(std::floor(lo[axis] / kLightmapSampleSpacing));
        const double last = static_cast<double>(std::ceil(hi[axis] / kLightmapSampleSpacing));
        // The finite check comes first because comparisons with NaN are false and would let it
        // through. The other two limits keep the casts to 32 bits in range.
        if (!std::isfinite(first) || !std::isfinite(last) ||
            last - first + 1.0 > static_cast<double>(MAX_LIGHTMAP_SIDE) || std::fabs(first) > 1e9) {
            return std::nullopt;
        }
        extents.mins[axis] = static_cast<std::int32_t>(first);
        // Both ends carry a sample. Coordinates from 5 to 40 give first 0 and last 3, so 4
        // samples. The mins are in samples too, not in texture units.
        samples[axis] = static_cast<std::int32_t>(last - first) + 1;
    }
    extents.samples_wide = samples[0];
    extents.samples_high = samples[1];
    return extents;
}

std::optional<LightmapExtents> FaceLightmapExtents(const BspData& map, const Face& face) {
    std::vector<std::array<double, 3>> corners;
    return FaceLightmapExtents(map, face, corners);
}

std::optional<LightmapExtents> FaceLightmapExtents(const BspData& map, const Face& face,
                                                   std::vector<std::array<double, 3>>& corners) {
    // Read as unsigned, so indices from 32768 up stay usable and only the upper bound needs a
    // check.
    const std::int64_t texinfo_index = static_cast<std::uint16_t>(face.texture_info);
    if (texinfo_index >= map.num_texture_infos) {
        return std::nullopt;
    }
    corners.clear();
    if (!CollectFaceCorners(map, face, corners)) {
        return std::nullopt;
    }
    return LightmapExtentsOf(corners, map.texture_infos[static_cast<std::size_t>(texinfo_index)]);
}

// Stops at the first NO_STYLE; a style in a later slot is ignored. Slots count from the front
// because a slot's number also gives its block's place after light_offset.
std::int32_t StyleCount(const Face& face) {
    std::int32_t styles = 0;
    while (styles < MAX_FACE_STYLES && face.styles[styles] != NO_STYLE) {
        ++styles;
    }
    return styles;
}

bool StyleBlocksFitLump(const Face& face, const LightmapExtents& extents, std::int64_t lighting_size) {
    return face.light_offset >= 0 &&
           std::int64_t{face.light_offset} + StyleCount(face) * extents.BlockBytes() <= lighting_size;
}

// Blocks can overlap between faces, so a byte is kept only if no base style block covers it. With
// a switchable block [300, 600) and base blocks [0, 300) and [450, 500), the result is [300, 450)
// and [500, 600).
std::vector<ByteRange> SwitchableOnlyBytes(const BspData& map, std::int64_t lighting_size) {
    std::vector<ByteRange> base;
    std::vector<ByteRange> switchable;
    std::vector<std::array<double, 3>> corners;
    for (std::int32_t i = 0; i < map.num_faces; ++i) {
        const Face& face = map.faces[static_cast<std::size_t>(i)];
        const std::int64_t texinfo_index = static_cast<std::uint16_t>(face.texture_info);
        corners.clear();
        if (face.light_offset < 0 || texinfo_index >= map.num_texture_infos ||
            !CollectFaceCorners(map, face, corners)) {
            continue;
        }
        const std::optional<LightmapExtents> extents =
            LightmapExtentsOf(corners, map.texture_infos[static_cast<std::size_t>(texinfo_index)]);
        if (!extents) {
            continue;
        }
        for (std::int32_t slot = 0; slot < StyleCount(face); ++slot) {
            const std::int64_t begin = face.light_offset + slot * extents->BlockBytes();
            // A block running past the lump keeps the part inside it; one starting at or beyond
            // the end is dropped by the test below.
            const std::int64_t end = std::min(begin + extents->BlockBytes(), lighting_size);
            if (begin < end) {
                (face.styles[slot] == BASE_STYLE ? base : switchable).push_back({begin, end});
            }
        }
    }
    return Without(Merged(std::move(switchable)), Merged(std::move(base)));
}

}  // namespace lumivex
