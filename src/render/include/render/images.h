// The pictures render passes around: an RGB image, a sky box's six of them
// and a texture's top mip level. They sit below the scene, so that the code
// that reads or writes one needs nothing else of the preview.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivex {

// An image in 8-bit RGB, rows from the top, three bytes a pixel.
struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// A sky box's six images, in the order of SKY_SIDES (render/sky_cube.h).
struct SkyCube {
    std::array<RgbImage, 6> sides;
};

// Mip level 0 of a texture, in RGB through its own palette.
struct PreviewTexture {
    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb;  // empty: drawn in the neutral grey
    // One a texel, 1 where it is see-through: a masked texture's last
    // palette entry. Empty when no texel is.
    std::vector<std::uint8_t> see_through;
};

}  // namespace lumivex
