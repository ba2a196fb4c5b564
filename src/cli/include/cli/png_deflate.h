// The compression inside the pictures lumivex-cli writes: zlib at its
// fastest level, in pieces that threads compress at once (png_encode.h;
// stb_image_write.cpp calls it in place of stb's own, slower compressor).
#pragma once

#include <cstddef>

namespace lumivex::cli {

// The length of the pieces compressed at once; the last may be shorter.
inline constexpr std::size_t DEFLATE_PIECE_BYTES = std::size_t{128} * 1024;

// A zlib stream of data[0, length) in a block from malloc, its size in
// *out_length; nothing when zlib fails. The bytes depend on the data alone,
// not on the number of threads or the host. quality is stb's and unused.
unsigned char* DeflateForPng(const unsigned char* data, int length, int* out_length, int quality);

}  // namespace lumivex::cli
