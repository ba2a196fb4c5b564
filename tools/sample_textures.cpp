/*
 * Builds the textures lump in one growing byte vector. The directory is reserved first, then each
 * texture is appended after its offset has been recorded, so the order of those calls fixes the
 * layout. Pixels come from pattern functions that depend only on their coordinates and a hash,
 * which keeps the output repeatable. Texture data is written byte by byte in little-endian order,
 * while the directory stays in host order.
 */
#include "sample_textures.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace lumivex::sample_map {
namespace {

constexpr std::size_t kNameSize = 16;
constexpr std::size_t kMipLevels = 4;
constexpr std::size_t kMipHeaderSize = kNameSize + 4 + 4 + 4 * kMipLevels;  // 40
constexpr std::uint16_t kPaletteColours = 256;

// Palette ranges: a warm brick ramp, then a cool stone ramp.
constexpr int kBrickBase = 0;
// Bricks must keep their indices below this and tiles at or above it, because AppendPalette
// switches colour ramps here.
constexpr int kStoneBase = 128;

void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFFu));
    }
}

// Overwrites four bytes already in the vector, so at + 3 must be below out.size().
void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFFu);
    }
}

// The directory at the start of the lump is held in host order, as the map
// store holds it; it converts the directory and nothing else on writing.
void PutHost32(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

// A small integer hash: texture grain that is the same on every machine.
std::uint32_t Grain(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so the hash does not depend on the platform.
    std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

std::uint8_t PaletteIndex(int index) { return static_cast<std::uint8_t>(index); }

// Staggered 32x16 bricks with two-pixel mortar joints.
std::uint8_t BrickPixel(int x, int y) {
    const int row = y / 16;
    // Odd rows shift by half a brick. At x = 48 the shifted value is 64, which wraps to column 0,
    // the same brick as at x = 0, so the pattern repeats without a seam.
    const int shifted = x + (row % 2) * 16;
    const int column = (shifted / 32) % 2;
    if (shifted % 32 < 2 || y % 16 < 2) {
        return PaletteIndex(
            kBrickBase + 104 +
            static_cast<int>(Grain(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 1) % 8));
    }
    // Hashing the brick's column and row gives one shade to the whole brick. With the grain below,
    // indices run from 36 to 78, clear of the mortar's 104 to 111.
    const int brick_shade =
        static_cast<int>(Grain(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row), 2) % 32);
    const int grain =
        static_cast<int>(Grain(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 3) % 12);
    return PaletteIndex(kBrickBase + 36 + brick_shade + grain);
}

// Four 32x32 stone tiles in a checker of two shades, with dark grout.
std::uint8_t TilePixel(int x, int y) {
    if (x % 32 < 2 || y % 32 < 2) {
        return PaletteIndex(
            kStoneBase + 16 +
            static_cast<int>(Grain(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 4) % 6));
    }
    const int checker = ((x / 32) + (y / 32)) % 2;
    const int grain =
        static_cast<int>(Grain(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 5) % 14);
    // Highest index is 128 + 92 + 13 = 233, so it still fits a byte.
    return PaletteIndex(kStoneBase + (checker != 0 ? 64 : 92) + grain);
}

void AppendPalette(std::vector<std::uint8_t>& out) {
    AppendU16(out, kPaletteColours);
    for (int i = 0; i < kPaletteColours; ++i) {
        std::array<int, 3> rgb{};
        if (i < kStoneBase) {
            const int k = i - kBrickBase;
            // Brightest entry, k = 127, is 238, 119, 79, so no channel overflows its byte.
            rgb = {48 + k * 3 / 2, 24 + k * 3 / 4, 16 + k / 2};
        } else {
            const int k = i - kStoneBase;
            rgb = {40 + k * 3 / 2, 44 + k * 3 / 2, 52 + k * 3 / 2};
        }
        for (const int channel : rgb) {
            out.push_back(static_cast<std::uint8_t>(channel));
        }
    }
}

// One texture; every mip level samples the pattern at its pixel centres.
void AppendTexture(std::vector<std::uint8_t>& out, const char* name, std::uint8_t (*pixel)(int, int)) {
    // Mip offsets count from here, not from the start of the lump.
    const std::size_t start = out.size();
    std::array<char, kNameSize> name_field{};
    // Copying at most 15 characters into a zeroed array keeps the name terminated.
    std::strncpy(name_field.data(), name, kNameSize - 1);
    out.insert(out.end(), name_field.begin(), name_field.end());
    AppendU32(out, kTextureSize);
    AppendU32(out, kTextureSize);
    const std::size_t offsets_at = out.size();
    for (std::size_t level = 0; level < kMipLevels; ++level) {
        AppendU32(out, 0);
    }
    for (std::size_t level = 0; level < kMipLevels; ++level) {
        // Fills in the zero reserved above: 40, 4136, 5160 and 5416 for a 64-pixel texture.
        PutU32(out, offsets_at + 4 * level, static_cast<std::uint32_t>(out.size() - start));
        const int step = 1 << level;
        const int size = kTextureSize / step;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // At level 3 the step is 8, so samples run from 4 to 60 and stay inside the
                // pattern.
                out.push_back(pixel(x * step + step / 2, y * step + step / 2));
            }
        }
    }
    AppendPalette(out);
    // Aligns the next texture's start to four bytes within the lump.
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

}  // namespace

std::vector<std::uint8_t> BuildTexturesLump() {
    static_assert(kMipHeaderSize == 40);
    std::vector<std::uint8_t> lump(4 + 4 * kTextureCount, 0);
    PutHost32(lump, 0, kTextureCount);
    // The size must be read before appending, as it is where the texture will start: 12 here, 6264
    // for the second.
    PutHost32(lump, 4 + 4 * kBrickTexture, static_cast<std::int32_t>(lump.size()));
    AppendTexture(lump, "lvx_brick", BrickPixel);
    PutHost32(lump, 4 + 4 * kTileTexture, static_cast<std::int32_t>(lump.size()));
    AppendTexture(lump, "lvx_tile", TilePixel);
    return lump;
}

}  // namespace lumivex::sample_map
