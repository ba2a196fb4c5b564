// The PNG file of a picture as lumivex-cli writes it: 8-bit RGB, every row
// with the Sub filter, one IDAT chunk of zlib's fastest level compressed
// on every core (png_deflate.h), the rows filtered on every core too.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "render/images.h"

namespace lumivex::cli {

struct FreeBytes {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

// The file in three runs of bytes, written one after another: the
// compressed rows are not copied again to join the others.
struct PngBytes {
    std::vector<std::uint8_t> head;  // signature, header chunk, the IDAT's length and type
    std::unique_ptr<unsigned char, FreeBytes> pixels;
    std::size_t pixels_size = 0;
    std::vector<std::uint8_t> tail;  // the IDAT's CRC, the end chunk
};

// Nothing when zlib fails or the file would pass 2 GB.
std::optional<PngBytes> EncodePng(const RgbImage& image);

}  // namespace lumivex::cli
