// The game's placement of a face's lightmap, read from the map store.
#include "render/face_lightmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "bsp/map_store.h"

namespace lumivex {

namespace {

// The most corners one face may add: a count of 1024 passes, 1025 is refused.
constexpr std::int32_t kMaxFaceEdges = 1024;
constexpr double kLightmapSampleSpacing = 16.0;

}  // namespace

bool CollectFaceCorners(const Face& face, std::vector<std::array<double, 3>>& out) {
    return CollectFaceCorners(bsp_data, face, out);
}

// Corners are appended as they are found and out is never cleared, so after a false return it may
// hold part of the face.
bool CollectFaceCorners(const BspData& map, const Face& face, std::vector<std::array<double, 3>>& out) {
    // Taken as unsigned 16 bits, a count of -1 becomes 65535, which the limit below refuses.
    const std::int64_t count = static_cast<std::uint16_t>(face.edge_count);
    if (count < 3 || count > kMaxFaceEdges || face.first_edge < 0 ||
        std::int64_t{face.first_edge} + count > map.num_surface_edges) {
        return false;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t edge_index = map.surface_edges[static_cast<std::size_t>(face.first_edge + i)];
        // The sign gives the direction: 7 walks edge 7 from its first vertex, -7 the same edge
        // from its second. Zero counts as forward.
        const std::int64_t edge = edge_index >= 0 ? edge_index : -edge_index;
        if (edge >= map.num_edges) {
            return false;
        }
        const Edge& record = map.edges[static_cast<std::size_t>(edge)];
        // Only the vertex an edge starts from is taken, since its other end is the next edge's
        // start.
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
                                                 const std::array<double, 4>& s_axis,
                                                 const std::array<double, 4>& t_axis) {
    // With no corners these infinities remain, and the finite check below refuses them.
    std::array<double, 2> lo{std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity()};
    std::array<double, 2> hi{-lo[0], -lo[1]};
    for (const std::array<double, 3>& p : corners) {
        for (std::size_t axis = 0; axis < 2; ++axis) {
            const std::array<double, 4>& v = axis == 0 ? s_axis : t_axis;
            const double value = p[0] * v[0] + p[1] * v[1] + p[2] * v[2] + v[3];
            lo[axis] = std::min(lo[axis], value);
            hi[axis] = std::max(hi[axis], value);
        }
    }
    LightmapExtents extents;
    std::array<std::int32_t, 2> samples{};
    for (std::size_t axis = 0; axis < 2; ++axis) {
        // Coordinates from -20 to 40 give first = -2 and last = 3, so 6 samples, as both ends have
        // one.
        const double first = std::floor(lo[axis] / kLightmapSampleSpacing);
        const double last = std::ceil(hi[axis] / kLightmapSampleSpacing);
        // This must precede the casts: a double outside the 32-bit range has no defined
        // conversion.
        if (!std::isfinite(first) || !std::isfinite(last) ||
            last - first + 1.0 > static_cast<double>(MAX_LIGHTMAP_SIDE) || std::fabs(first) > 1e9) {
            return std::nullopt;
        }
        extents.mins[axis] = static_cast<std::int32_t>(first);
        samples[axis] = static_cast<std::int32_t>(last - first) + 1;
    }
    extents.samples_wide = samples[0];
    extents.samples_high = samples[1];
    return extents;
}

std::int32_t StyleCount(const Face& face) {
    std::int32_t styles = 0;
    // The bound is tested first, so four used slots do not lead to reading a fifth. Slots 0, 255,
    // 5, 255 count as one style.
    while (styles < MAX_FACE_STYLES && face.styles[styles] != NO_STYLE) {
        ++styles;
    }
    return styles;
}

bool StyleBlocksFitLump(const Face& face, const LightmapExtents& extents, std::int64_t lighting_size) {
    // The blocks are contiguous, so checking the end of the last covers them all: two styles of 6
    // x 4 samples at offset 100 end at 100 + 2 * 72 = 244, which fits a lump of exactly 244 bytes.
    return face.light_offset >= 0 &&
           std::int64_t{face.light_offset} + StyleCount(face) * extents.BlockBytes() <= lighting_size;
}

}  // namespace lumivex
