// The compression inside the pictures lumivex-cli writes: zlib at its
// fastest level, in pieces that threads compress at once. stb_image_write
// calls it in place of its own, slower compressor (stb_image_write.cpp).
#pragma once

namespace lumivex::cli {

// A zlib stream of data[0, length) in a block from malloc, its size in
// *out_length; nothing when zlib fails. The bytes depend on the data alone,
// not on the number of threads or the host. quality is stb's and unused.
unsigned char* DeflateForPng(const unsigned char* data, int length, int* out_length, int quality);

}  // namespace lumivex::cli
