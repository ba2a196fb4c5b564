// The textures lump of the sample map: a directory and textures embedded in
// the form that version-30 maps use (a 40-byte header, four mip levels of
// palette indices, then a 256-colour palette of its own).
#pragma once

#include <cstdint>
#include <vector>

namespace lumivex::sample_map {

inline constexpr int kBrickTexture = 0;  // walls
inline constexpr int kTileTexture = 1;   // floors and ceilings
inline constexpr int kTextureCount = 2;
inline constexpr int kTextureSize = 64;  // width and height, a multiple of 16

std::vector<std::uint8_t> BuildTexturesLump();

}  // namespace lumivex::sample_map
