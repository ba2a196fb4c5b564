// PNG encoding for the pictures lumivex-cli writes: the rows filtered in
// bands and compressed in pieces on the work pool, the chunks framed here.
#include "cli/png_encode.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "cli/png_deflate.h"
#include "support/work_pool.h"

namespace lumivex::cli {

namespace {

constexpr std::size_t kChannels = 3;
constexpr std::uint8_t kSubFilter = 1;  // each byte less the one a pixel to its left
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kTruecolour = 2;
constexpr std::int32_t kRowsABand = 64;
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t kLargestFile = 0x7fffffff;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void PutType(std::vector<std::uint8_t>& out, std::string_view type) {
    out.insert(out.end(), type.begin(), type.end());
}

// The CRC of a chunk's type and the data that follow it in out.
void PutCrcOfLast(std::vector<std::uint8_t>& out, std::size_t data_length) {
    const std::uint8_t* begin = out.data() + out.size() - data_length - 4;
    Put32(out, static_cast<std::uint32_t>(crc32(0, begin, static_cast<uInt>(data_length + 4))));
}

void FilterRow(const std::uint8_t* row, std::size_t row_bytes, std::uint8_t* out) {
    *out++ = kSubFilter;
    std::copy(row, row + std::min(kChannels, row_bytes), out);
    for (std::size_t i = kChannels; i < row_bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - row[i - kChannels]);
    }
}

// Every row led by its filter byte, in a block left uncleared: the bands
// are the first to touch its pages, each on its own thread.
std::unique_ptr<std::uint8_t[]> FilteredRows(const RgbImage& image, std::size_t row_bytes) {
    const auto height = static_cast<std::size_t>(image.height);
    std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[(row_bytes + 1) * height]);
    const std::int32_t bands = (image.height + kRowsABand - 1) / kRowsABand;
    RunParts(bands, 0, [&](std::int32_t band) {
        const std::int32_t end = std::min(image.height, (band + 1) * kRowsABand);
        for (std::int32_t y = band * kRowsABand; y < end; ++y) {
            const auto row = static_cast<std::size_t>(y);
            FilterRow(image.pixels.data() + row * row_bytes, row_bytes,
                      filtered.get() + row * (row_bytes + 1));
        }
    });
    return filtered;
}

}  // namespace

std::optional<PngBytes> EncodePng(const RgbImage& image) {
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * kChannels;
    const std::size_t filtered_size = (row_bytes + 1) * static_cast<std::size_t>(image.height);
    if (filtered_size > kLargestFile) {
        return std::nullopt;
    }
    PngBytes png;
    {
        const std::unique_ptr<std::uint8_t[]> filtered = FilteredRows(image, row_bytes);
        int size = 0;
        png.pixels.reset(DeflateForPng(filtered.get(), static_cast<int>(filtered_size), &size, 0));
        png.pixels_size = static_cast<std::size_t>(size);
    }
    if (!png.pixels) {
        return std::nullopt;
    }
    png.head.assign(kSignature.begin(), kSignature.end());
    constexpr std::size_t kHeaderLength = 13;
    Put32(png.head, kHeaderLength);
    PutType(png.head, "IHDR");
    Put32(png.head, static_cast<std::uint32_t>(image.width));
    Put32(png.head, static_cast<std::uint32_t>(image.height));
    png.head.insert(png.head.end(),
                    {kBitDepth, kTruecolour, 0, 0, 0});  // deflate, adaptive filters, no interlace
    PutCrcOfLast(png.head, kHeaderLength);
    Put32(png.head, static_cast<std::uint32_t>(png.pixels_size));
    PutType(png.head, "IDAT");
    const uLong type_crc = crc32(0, png.head.data() + png.head.size() - 4, 4);
    Put32(png.tail, static_cast<std::uint32_t>(crc32_combine(
                        type_crc, crc32(0, png.pixels.get(), static_cast<uInt>(png.pixels_size)),
                        static_cast<z_off_t>(png.pixels_size))));
    Put32(png.tail, 0);
    PutType(png.tail, "IEND");
    PutCrcOfLast(png.tail, 0);
    if (png.head.size() + png.pixels_size + png.tail.size() > kLargestFile) {
        return std::nullopt;
    }
    return png;
}

}  // namespace lumivex::cli
