// The one translation unit that holds stb_image_write's code; it is not
// ours, so it is compiled without our warnings. Its compressor and its
// checksum are zlib's (png_deflate.h), several times faster than its own.
// lumivex-cli's pictures are encoded by png_encode.h; this writer, with
// that filter, makes the same bytes, for the fuzz seeds and the tests.
#include <zlib.h>

#include "cli/png_deflate.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STBIW_ZLIB_COMPRESS lumivex::cli::DeflateForPng
#define STBIW_CRC32(buffer, length) static_cast<unsigned int>(crc32(0, buffer, static_cast<uInt>(length)))
#include "stb_image_write.h"
