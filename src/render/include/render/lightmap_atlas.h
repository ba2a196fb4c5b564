// The lightmaps of a map as one picture and back: every style block of every
// face with a lightmap (the rules of bsp/face_blocks.h), one pixel a sample,
// packed by a rule computed from the map alone (docs/lightmaps.md), so that a
// picture exported from a map is read back into the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/images.h"

namespace lumivex {

// Pixels of edge samples repeated around each block, so that a blur in an
// image editor does not carry one face's light into another's.
inline constexpr std::int64_t ATLAS_GUTTER = 1;
// The largest side of an atlas picture that is written or read.
inline constexpr std::int64_t MAX_ATLAS_SIDE = 16384;

struct LightmapBlock {
    std::int32_t face = 0;          // index in the faces lump
    std::int32_t style_slot = 0;    // which of the face's styles, 0 to 3
    std::int64_t light_offset = 0;  // its first byte in the lighting lump
    std::int32_t samples_wide = 0;
    std::int32_t samples_high = 0;
    std::int64_t x = 0;  // the picture's column and row of sample (0, 0)
    std::int64_t y = 0;
};

struct LightmapAtlas {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<LightmapBlock> blocks;  // by face, then style slot
};

// The blocks of the loaded map (bsp_data), by face, then style slot, not yet
// placed: every face whose texture info and corners can be read and whose
// lightmap has sane extents and lies wholly inside the lighting lump.
std::vector<LightmapBlock> LightmapBlocksOfLoadedMap();

// Places the blocks. Each block's cell is the block with its gutter on every
// side; cells go tallest first (ties by face, then style slot) from left to
// right onto shelves as wide as the widest cell or the square root of all
// cells' area rounded up, whichever is more; a cell that does not fit starts
// the next shelf, as high as its first cell. Keeps the blocks' order; no
// blocks give a 0 x 0 atlas.
LightmapAtlas PackLightmapAtlas(std::vector<LightmapBlock> blocks);

// PackLightmapAtlas(LightmapBlocksOfLoadedMap()).
LightmapAtlas LightmapAtlasOfLoadedMap();

// True when the atlas has a block and neither side beyond MAX_ATLAS_SIDE.
bool IsDrawableAtlas(const LightmapAtlas& atlas);

// The picture of a drawable atlas over the lighting bytes it was made from:
// each block's samples as stored, its gutter repeating the nearest edge
// sample, black elsewhere.
RgbImage DrawLightmapAtlas(const LightmapAtlas& atlas, std::span<const std::uint8_t> lighting);

// The other way: each block's samples taken from a picture of the atlas's
// size into the lighting bytes, block after block, so that where blocks
// share bytes the later face wins. Gutters and the black are not read.
void ReadLightmapAtlas(const LightmapAtlas& atlas, const RgbImage& picture, std::span<std::uint8_t> lighting);

}  // namespace lumivex
