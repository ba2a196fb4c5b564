// Where a face's lightmap lies, as the game places it: the texture
// coordinates of its corners give the extents in samples of 16 units, and
// each of its light styles has a block of those samples (RGB), one after the
// other from the face's lighting offset. The preview, the lightmap atlas and
// a save's lighting transform all read the lump by these rules.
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
// The style of the base lighting; 1 to 254 are switchable lights, added on.
inline constexpr std::uint8_t BASE_STYLE = 0;
inline constexpr std::int32_t LIGHTMAP_SAMPLE_BYTES = 3;

// The lumps a face's blocks are computed from.
inline constexpr std::array<LumpNumber, 5> face_block_lumps = {LUMP_FACES, LUMP_TEXTURE_INFO, LUMP_EDGES,
                                                               LUMP_SURFACE_EDGES, LUMP_VERTICES};

struct LightmapExtents {
    std::array<std::int32_t, 2> mins{};  // sample (0, 0) lies at s, t = 16 * mins
    std::int32_t samples_wide = 0;
    std::int32_t samples_high = 0;

    std::int64_t BlockBytes() const {
        return std::int64_t{samples_wide} * samples_high * LIGHTMAP_SAMPLE_BYTES;
    }
};

// The face's corners through its surface edges in map, appended to out
// (each a vertex's floats, widened exactly); false when an index leaves its
// lump.
bool CollectFaceCorners(const BspData& map, const Face& face, std::vector<std::array<double, 3>>& out);

// floor(min / 16) to ceil(max / 16) of s and t over the corners, in single
// precision as the engine computes them: each coordinate is x * v0 + y * v1
// + z * v2 + v3 of the texture info's floats, every product and sum rounded
// to float in that order (this file is built without fused multiply-adds).
// The corners are floats widened to double, as CollectFaceCorners gives
// them. Nothing when either side is more than MAX_LIGHTMAP_SIDE samples or
// not a finite number.
std::optional<LightmapExtents> LightmapExtentsOf(const std::vector<std::array<double, 3>>& corners,
                                                 const TextureInfo& info);

// The extents of a face of map: nothing when its texture info or a corner
// cannot be read, or by the rule above.
std::optional<LightmapExtents> FaceLightmapExtents(const BspData& map, const Face& face);
// The same with room for the corners that the caller keeps from face to
// face: a search over half a million faces then allocates once.
std::optional<LightmapExtents> FaceLightmapExtents(const BspData& map, const Face& face,
                                                   std::vector<std::array<double, 3>>& corners);

// The styles before the first NO_STYLE: how many blocks the face has.
std::int32_t StyleCount(const Face& face);

// True when the offset is not negative and every style block lies inside a
// lighting lump of lighting_size bytes.
bool StyleBlocksFitLump(const Face& face, const LightmapExtents& extents, std::int64_t lighting_size);

// Bytes [begin, end) of the lighting lump.
struct ByteRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The ranges sorted and joined where they touch or overlap.
std::vector<ByteRange> Merged(std::vector<ByteRange> ranges);

// The bytes of a lighting lump of lighting_size bytes that blocks of
// switchable styles (1 to 254) cover and no block of the base style does,
// ascending and apart: the faces of map with readable extents and a lighting
// offset not negative, each block cut at the lump's end.
std::vector<ByteRange> SwitchableOnlyBytes(const BspData& map, std::int64_t lighting_size);

}  // namespace lumivex
