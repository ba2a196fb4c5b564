// Where a face's lightmap lies, as the game places it: the texture
// coordinates of its corners give the extents in samples of 16 units, and
// each of its light styles has a block of those samples (RGB), one after the
// other from the face's lighting offset. The preview and the lightmap atlas
// both read lightmaps by these rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bsp/bsp_format.h"

namespace lumivex {

struct BspData;

// A lightmap wider or higher than this comes from absurd extents.
inline constexpr std::int64_t MAX_LIGHTMAP_SIDE = 256;
inline constexpr std::int32_t MAX_FACE_STYLES = 4;
inline constexpr std::uint8_t NO_STYLE = 255;
inline constexpr std::int32_t LIGHTMAP_SAMPLE_BYTES = 3;

struct LightmapExtents {
    std::array<std::int32_t, 2> mins{};  // sample (0, 0) lies at s, t = 16 * mins
    std::int32_t samples_wide = 0;
    std::int32_t samples_high = 0;

    std::int64_t BlockBytes() const {
        return std::int64_t{samples_wide} * samples_high * LIGHTMAP_SAMPLE_BYTES;
    }
};

// The face's corners through its surface edges, appended to out; false when
// an index leaves its lump.
bool CollectFaceCorners(const Face& face, std::vector<std::array<double, 3>>& out);
// The same through the lumps of map, a copy of the store.
bool CollectFaceCorners(const BspData& map, const Face& face, std::vector<std::array<double, 3>>& out);

// floor(min / 16) to ceil(max / 16) of s and t over the corners (each
// coordinate: dot(position, axis) + axis[3]); nothing when either side is
// more than MAX_LIGHTMAP_SIDE samples or not a finite number.
std::optional<LightmapExtents> LightmapExtentsOf(const std::vector<std::array<double, 3>>& corners,
                                                 const std::array<double, 4>& s_axis,
                                                 const std::array<double, 4>& t_axis);

// The styles before the first NO_STYLE: how many blocks the face has.
std::int32_t StyleCount(const Face& face);

// True when the offset is not negative and every style block lies inside a
// lighting lump of lighting_size bytes.
bool StyleBlocksFitLump(const Face& face, const LightmapExtents& extents, std::int64_t lighting_size);

}  // namespace lumivex
