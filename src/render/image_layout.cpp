// The sizes of TGA and BMP pixel data, from the headers image_layout.h
// describes.
#include "render/image_layout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "support/little_endian.h"

namespace lumivex {

namespace {

constexpr std::size_t kTgaHeaderSize = 18;
constexpr std::size_t kTgaIdLength = 0;
constexpr std::size_t kTgaColourMapType = 1;
constexpr std::size_t kTgaImageType = 2;
constexpr std::size_t kTgaColourMapFirst = 3;
constexpr std::size_t kTgaColourMapLength = 5;
constexpr std::size_t kTgaColourMapEntryBits = 7;
constexpr std::size_t kTgaWidth = 12;
constexpr std::size_t kTgaHeight = 14;
constexpr std::size_t kTgaPixelBits = 16;
constexpr std::uint8_t kTgaRunLengthCoded = 8;
constexpr std::uint8_t kTgaRepeatedPacket = 0x80;
constexpr std::uint8_t kTgaPacketCount = 0x7f;

constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::size_t kBmpPixelOffset = 10;
constexpr std::size_t kBmpInfoSize = 14;
// The info header of 12 bytes has 16-bit sides; every larger one 32-bit.
constexpr std::uint32_t kBmpCoreInfoSize = 12;
constexpr std::size_t kBmpCoreWidth = 18;
constexpr std::size_t kBmpCoreHeight = 20;
constexpr std::size_t kBmpCorePixelBits = 24;
// The decoder counts a core header's palette as if it began 24 bytes after
// the file header; it begins 12 after.
constexpr std::int64_t kBmpCoreFirstEntryAt = 24;
constexpr std::size_t kBmpWidth = 18;
constexpr std::size_t kBmpHeight = 22;
constexpr std::size_t kBmpPixelBits = 28;
constexpr std::size_t kBmpHeadersRead = 30;
constexpr std::int64_t kBmpRowAlignBits = 32;
// Wider or higher than any side a TGA can declare: more than any file holds.
constexpr std::int64_t kBmpLargestSide = 0xffff;

std::int64_t BytesOfBits(std::int64_t bits) { return (bits + 7) / 8; }

// Where the packets covering `pixels` end, or past the file's end when it
// holds too few of them.
std::int64_t RunLengthEnd(std::span<const std::uint8_t> file, std::int64_t at, std::int64_t pixels,
                          std::int64_t pixel_bytes) {
    const auto size = static_cast<std::int64_t>(file.size());
    while (pixels > 0) {
        if (at >= size) {
            return size + 1;
        }
        const std::uint8_t count_byte = file[static_cast<std::size_t>(at)];
        const std::int64_t count = (count_byte & kTgaPacketCount) + 1;
        const bool repeated = (count_byte & kTgaRepeatedPacket) != 0;
        at += 1 + (repeated ? pixel_bytes : count * pixel_bytes);
        pixels -= count;
    }
    return at;
}

std::optional<std::int64_t> TgaBytesNeeded(std::span<const std::uint8_t> file) {
    if (file.size() < kTgaHeaderSize) {
        return std::nullopt;
    }
    const std::uint8_t* header = file.data();
    std::int64_t at = static_cast<std::int64_t>(kTgaHeaderSize) + header[kTgaIdLength];
    const bool mapped = header[kTgaColourMapType] != 0;
    if (mapped) {
        // The decoder skips the first entry's number of bytes, then reads
        // the entries.
        const std::int64_t entry_bytes = BytesOfBits(header[kTgaColourMapEntryBits]);
        at += ReadLittleEndian<std::uint16_t>(header + kTgaColourMapFirst) +
              ReadLittleEndian<std::uint16_t>(header + kTgaColourMapLength) * entry_bytes;
    }
    const std::int64_t pixels = std::int64_t{ReadLittleEndian<std::uint16_t>(header + kTgaWidth)} *
                                ReadLittleEndian<std::uint16_t>(header + kTgaHeight);
    const std::int64_t pixel_bytes = BytesOfBits(header[kTgaPixelBits]);
    if ((header[kTgaImageType] & kTgaRunLengthCoded) != 0) {
        return RunLengthEnd(file, at, pixels, pixel_bytes);
    }
    return at + pixels * pixel_bytes;
}

std::optional<std::int64_t> BmpBytesNeeded(std::span<const std::uint8_t> file) {
    if (file.size() < kBmpHeadersRead) {
        return std::nullopt;
    }
    const std::uint8_t* header = file.data();
    const std::uint32_t info_size = ReadLittleEndian<std::uint32_t>(header + kBmpInfoSize);
    const bool core = info_size == kBmpCoreInfoSize;
    const std::int64_t width = core ? ReadLittleEndian<std::uint16_t>(header + kBmpCoreWidth)
                                    : std::llabs(ReadLittleEndian<std::int32_t>(header + kBmpWidth));
    const std::int64_t height = core ? ReadLittleEndian<std::uint16_t>(header + kBmpCoreHeight)
                                     : std::llabs(ReadLittleEndian<std::int32_t>(header + kBmpHeight));
    const std::int64_t bits =
        ReadLittleEndian<std::uint16_t>(header + (core ? kBmpCorePixelBits : kBmpPixelBits));
    // The pixels start at the offset, and never before the headers' end.
    const std::int64_t start =
        std::max<std::int64_t>(ReadLittleEndian<std::uint32_t>(header + kBmpPixelOffset),
                               static_cast<std::int64_t>(kBmpFileHeaderSize) + info_size);
    if (width > kBmpLargestSide || height > kBmpLargestSide) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (height == 0) {
        return start;
    }
    // The last row's padding is not needed: its pixels are whole without it.
    const std::int64_t row_bytes = (width * bits + kBmpRowAlignBits - 1) / kBmpRowAlignBits * 4;
    return start + row_bytes * (height - 1) + BytesOfBits(width * bits);
}

bool IsBmp(std::span<const std::uint8_t> file) {
    return file.size() >= 2 && file[0] == 'B' && file[1] == 'M';
}

// The colours the decoder reads before the pixels of a BMP of 1, 4 or 8
// bits a pixel: what lies between the headers and the offset, 4 bytes an
// entry (3 after a header of 12 bytes, counted as the decoder counts it).
std::int64_t BmpPaletteSize(std::uint32_t info_size, std::int64_t offset) {
    if (info_size == kBmpCoreInfoSize) {
        return (offset - static_cast<std::int64_t>(kBmpFileHeaderSize) - kBmpCoreFirstEntryAt) / 3;
    }
    return (offset - static_cast<std::int64_t>(kBmpFileHeaderSize) - info_size) / 4;
}

}  // namespace

bool ImageIndicesInPalette(std::span<const std::uint8_t> file) {
    if (!IsBmp(file) || file.size() < kBmpHeadersRead) {
        return true;
    }
    const std::uint8_t* header = file.data();
    const std::uint32_t info_size = ReadLittleEndian<std::uint32_t>(header + kBmpInfoSize);
    const bool core = info_size == kBmpCoreInfoSize;
    const std::int64_t bits =
        ReadLittleEndian<std::uint16_t>(header + (core ? kBmpCorePixelBits : kBmpPixelBits));
    if (bits != 1 && bits != 4 && bits != 8) {
        return true;
    }
    const std::int64_t offset = ReadLittleEndian<std::uint32_t>(header + kBmpPixelOffset);
    const std::int64_t colours = BmpPaletteSize(info_size, offset);
    if (colours < 1) {
        return false;  // the decoder would take every colour from memory it never set
    }
    const std::int64_t width = core ? ReadLittleEndian<std::uint16_t>(header + kBmpCoreWidth)
                                    : std::llabs(ReadLittleEndian<std::int32_t>(header + kBmpWidth));
    const std::int64_t height = core ? ReadLittleEndian<std::uint16_t>(header + kBmpCoreHeight)
                                     : std::llabs(ReadLittleEndian<std::int32_t>(header + kBmpHeight));
    const std::int64_t row_bytes = (width * bits + kBmpRowAlignBits - 1) / kBmpRowAlignBits * 4;
    const auto size = static_cast<std::int64_t>(file.size());
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            const std::int64_t bit = x * bits;
            const std::int64_t at = offset + y * row_bytes + bit / 8;
            if (at >= size) {
                return false;
            }
            const auto shift = static_cast<unsigned>(8 - bits - bit % 8);
            const std::int64_t index = (file[static_cast<std::size_t>(at)] >> shift) & ((1 << bits) - 1);
            if (index >= colours) {
                return false;
            }
        }
    }
    return true;
}

std::optional<std::int64_t> ImageBytesNeeded(std::span<const std::uint8_t> file) {
    if (IsBmp(file)) {
        return BmpBytesNeeded(file);
    }
    return TgaBytesNeeded(file);
}

}  // namespace lumivex
