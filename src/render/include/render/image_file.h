// Pictures in the formats the game's sky images come in, TGA and BMP,
// decoded by stb_image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "render/images.h"

namespace lumivex {

// A sky image wider or higher than this is not read.
inline constexpr std::int32_t MAX_IMAGE_SIDE = 4096;

// The TGA or BMP file as 8-bit RGB, rows from the top; nothing when it is
// missing, in another format, damaged or larger than MAX_IMAGE_SIDE.
std::optional<RgbImage> ReadImageFile(const std::filesystem::path& path);

// A copy of a decoder's width x height pixels of 8-bit RGB, rows from the top.
RgbImage RgbImageOfPixels(const std::uint8_t* rgb, std::int32_t width, std::int32_t height);

}  // namespace lumivex
