// Pictures written and read by lumivex-cli: PNG, written like a map (a
// temporary file renamed over the target once complete), read by libspng.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/images.h"

namespace lumivex::cli {

// Ends the process through FatalError when the file cannot be written.
void WritePngFile(const std::string& path, const RgbImage& image);

// A PNG file read whole, its header checked, its pixels not yet decoded.
struct PngFile {
    std::string path;
    std::unique_ptr<char[]> bytes;
    std::int32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Reads the file and its header: 8 bits a channel, grey, grey and alpha,
// RGB, RGBA or a palette. Anything else ends the process through FatalError.
PngFile OpenPngFile(const std::string& path);

// The pixels as RGB: grey repeated in each channel, alpha dropped. A file
// that is not whole ends the process through FatalError, with the reason: a
// chunk whose CRC does not match, a zlib stream that is broken, fails its
// Adler-32 check or runs past the last row (it is inflated no further), a
// palette index past the palette, text chunks past their limits.
RgbImage DecodePngFile(const PngFile& file);

}  // namespace lumivex::cli
