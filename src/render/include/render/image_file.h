// Pictures in the formats the game's sky images come in, TGA and BMP,
// decoded by stb_image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "render/images.h"

namespace lumivex {

// A sky image wider or higher than this is not read.
inline constexpr std::int32_t MAX_IMAGE_SIDE = 4096;
// Nor a file larger than this, checked before it is read: a side of
// MAX_IMAGE_SIDE squared at 4 bytes a pixel, or 5 in run-length packets of
// one pixel each, and a MiB for its header, colour map and footer (81 MiB).
inline constexpr std::int64_t MAX_IMAGE_FILE_SIZE =
    std::int64_t{MAX_IMAGE_SIDE} * MAX_IMAGE_SIDE * 5 + (std::int64_t{1} << 20);

// The TGA or BMP file as 8-bit RGB, rows from the top; nothing when it is
// missing, larger than MAX_IMAGE_FILE_SIZE, or DecodeImageFile refuses it.
std::optional<RgbImage> ReadImageFile(const std::filesystem::path& path);

// A TGA or BMP file's bytes as 8-bit RGB; nothing when they are in another
// format, damaged, wider or higher than MAX_IMAGE_SIDE, too few for the
// pixels the header declares (checked before the pixels are allocated),
// when the decoder asks for any past their end, or when a BMP's index has
// no colour (image_layout.h).
std::optional<RgbImage> DecodeImageFile(std::span<const std::uint8_t> file);

// A copy of a decoder's width x height pixels of 8-bit RGB, rows from the top.
RgbImage RgbImageOfPixels(const std::uint8_t* rgb, std::int32_t width, std::int32_t height);

}  // namespace lumivex
