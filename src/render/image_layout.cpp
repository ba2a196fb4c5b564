// The sizes of TGA and BMP pixel data, from the headers image_layout.h
// describes.
#include "render/image_layout.h"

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

constexpr std::size_t kBmpPixelOffset = 10;
constexpr std::size_t kBmpWidth = 18;
constexpr std::size_t kBmpHeight = 22;
constexpr std::size_t kBmpPixelBits = 28;
constexpr std::size_t kBmpCompression = 30;
constexpr std::size_t kBmpHeadersRead = 34;
constexpr std::uint32_t kBmpUncompressed = 0;
constexpr std::uint32_t kBmpBitFields = 3;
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
    const std::uint32_t compression = ReadLittleEndian<std::uint32_t>(header + kBmpCompression);
    const std::int64_t offset = ReadLittleEndian<std::uint32_t>(header + kBmpPixelOffset);
    if (compression != kBmpUncompressed && compression != kBmpBitFields) {
        return offset;  // a kind the decoder refuses
    }
    const std::int64_t width = std::llabs(ReadLittleEndian<std::int32_t>(header + kBmpWidth));
    const std::int64_t height = std::llabs(ReadLittleEndian<std::int32_t>(header + kBmpHeight));
    if (width > kBmpLargestSide || height > kBmpLargestSide) {
        return std::numeric_limits<std::int64_t>::max();
    }
    const std::int64_t bits = ReadLittleEndian<std::uint16_t>(header + kBmpPixelBits);
    if (height == 0) {
        return offset;
    }
    // The last row's padding is not needed: its pixels are whole without it.
    const std::int64_t row_bytes = (width * bits + kBmpRowAlignBits - 1) / kBmpRowAlignBits * 4;
    return offset + row_bytes * (height - 1) + BytesOfBits(width * bits);
}

}  // namespace

std::optional<std::int64_t> ImageBytesNeeded(std::span<const std::uint8_t> file) {
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        return BmpBytesNeeded(file);
    }
    return TgaBytesNeeded(file);
}

}  // namespace lumivex
