// On-disk layout of the BSPX trailer that light compilers append to a map.
//
// It starts at the first multiple of 4 at or after the end of the lump
// that ends last: "BSPX", a lump count, then for each lump a 24-byte name
// (NUL-padded), the lump's offset from the start of the file and its
// length. The lumps follow the directory. Numbers are little-endian. The
// engines that read it know each lump by its name; a map without it loses
// nothing in an engine that does not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumivex {

inline constexpr std::array<char, 4> BSPX_MAGIC = {'B', 'S', 'P', 'X'};
inline constexpr std::size_t BSPX_NAME_SIZE = 24;

struct BspxHeader {
    std::array<char, 4> magic;
    std::uint32_t lump_count;
};

struct BspxLumpEntry {
    std::array<char, BSPX_NAME_SIZE> name;
    std::uint32_t offset;  // first byte, counted from the start of the file
    std::uint32_t length;  // bytes, not counting padding
};

static_assert(sizeof(BspxHeader) == 8 && offsetof(BspxHeader, lump_count) == 4);
static_assert(sizeof(BspxLumpEntry) == 32 && offsetof(BspxLumpEntry, offset) == 24 &&
              offsetof(BspxLumpEntry, length) == 28);

// Colour lighting: three bytes a sample, laid out as the lighting lump.
inline constexpr const char* BSPX_RGB_LIGHTING = "RGBLIGHTING";

// HDR lighting: one little-endian 32-bit word a sample, red, green and
// blue 9-bit mantissas in bits 0-8, 9-17 and 18-26, and above them a 5-bit
// exponent with a bias of 15: a channel is mantissa * 2^(exponent - 24).
inline constexpr const char* BSPX_HDR_LIGHTING = "LIGHTING_E5BGR9";
inline constexpr int E5BGR9_MANTISSA_BITS = 9;
inline constexpr int E5BGR9_EXPONENT_BITS = 5;
inline constexpr int E5BGR9_EXPONENT_BIAS = 15;
inline constexpr int E5BGR9_EXPONENT_SHIFT = 3 * E5BGR9_MANTISSA_BITS;
inline constexpr std::uint32_t E5BGR9_MANTISSA_MASK = (1u << E5BGR9_MANTISSA_BITS) - 1;
inline constexpr std::uint32_t E5BGR9_MAX_EXPONENT = (1u << E5BGR9_EXPONENT_BITS) - 1;
inline constexpr std::size_t E5BGR9_SAMPLE_SIZE = 4;

}  // namespace lumivex
