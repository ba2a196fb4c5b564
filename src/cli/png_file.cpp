// PNG encoding (png_encode.h) into memory, then one safe replacement; decoding by libspng, from memory,
// every chunk's CRC and the pixel data's zlib stream checked, inflating no
// more than the picture's own rows.
#include "cli/png_file.h"

#include <spng.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "cli/png_encode.h"
#include "support/fatal_error.h"
#include "support/file_access.h"
#include "support/work_pool.h"

namespace lumivex::cli {

namespace {

constexpr int kRgbChannels = 3;
constexpr std::uint8_t kReadDepth = 8;
// Text, profile and other chunks the import never uses: one larger than
// this, inflated or stored, or more than kChunksHeld of them in all,
// refuses the picture before it takes the memory.
constexpr std::size_t kLargestChunk = std::size_t{1} << 20;
constexpr std::size_t kChunksHeld = std::size_t{4} << 20;
constexpr std::size_t kBytesAMiB = std::size_t{1} << 20;
// A chunk: its data's length (big-endian), its type, the data, a CRC.
constexpr std::size_t kChunkFraming = 12;
constexpr std::size_t kChunkTypeAt = 4;
constexpr std::size_t kChunkDataAt = 8;
constexpr std::size_t kInflateSpace = std::size_t{16} << 10;
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

using Decoder = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

[[noreturn]] void RefuseUnreadable(const std::string& path, const char* reason) {
    FatalError("%s cannot be read as a PNG picture: %s", path.c_str(), reason);
}

// The decoder's error in words a map maker can act on.
[[noreturn]] void RefuseForError(const std::string& path, int error) {
    switch (error) {
        case SPNG_ESIGNATURE: RefuseUnreadable(path, "it is not a PNG file");
        case SPNG_ECHUNK_CRC: RefuseUnreadable(path, "it is damaged: a chunk's CRC does not match its bytes");
        case SPNG_EIDAT_STREAM:
        case SPNG_EZLIB:
            RefuseUnreadable(
                path, "its pixel data are damaged: the zlib stream is broken or fails its Adler-32 check");
        case SPNG_EIDAT_TOO_SHORT: RefuseUnreadable(path, "its pixel data end before its last row");
        case SPNG_IO_EOF:
        case SPNG_IO_ERROR:
        case SPNG_EOF:
        case SPNG_EIO: RefuseUnreadable(path, "the file ends before the picture does");
        case SPNG_ECHUNK_LIMITS:
            FatalError(
                "%s cannot be read as a PNG picture: it holds a chunk of text or the like over %llu MiB, "
                "or %llu MiB of them in all",
                path.c_str(), static_cast<unsigned long long>(kLargestChunk / kBytesAMiB),
                static_cast<unsigned long long>(kChunksHeld / kBytesAMiB));
        default: RefuseUnreadable(path, spng_strerror(error));
    }
}

// A decoder over the file's bytes that refuses any chunk whose CRC does
// not match, critical or not.
Decoder DecoderOf(const PngFile& file) {
    Decoder decoder(spng_ctx_new(0), &spng_ctx_free);
    if (!decoder) {
        FatalError("Not enough memory to read %s", file.path.c_str());
    }
    spng_set_crc_action(decoder.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_set_chunk_limits(decoder.get(), kLargestChunk, kChunksHeld);
    spng_set_png_buffer(decoder.get(), file.bytes.get(), static_cast<std::size_t>(file.size));
    return decoder;
}

void MustSucceed(const PngFile& file, int error) {
    if (error != 0) {
        RefuseForError(file.path, error);
    }
}

std::size_t DecodedSize(const PngFile& file, spng_ctx* decoder, int format) {
    std::size_t size = 0;
    MustSucceed(file, spng_decoded_image_size(decoder, format, &size));
    return size;
}

// The index of pixel x in a row of indices packed `depth` bits each, the
// first in the highest bits.
std::uint32_t IndexAt(const std::uint8_t* row, std::uint32_t x, std::uint8_t depth) {
    const std::uint32_t bit = x * depth;
    const auto shift = static_cast<unsigned>(kReadDepth - depth - bit % kReadDepth);
    return (static_cast<std::uint32_t>(row[bit / kReadDepth]) >> shift) & ((1u << depth) - 1u);
}

// Each index's colour; an index past the palette's end has none, and
// refuses the picture.
RgbImage ColoursOfIndices(const PngFile& file, spng_ctx* decoder, const spng_ihdr& header,
                          const std::vector<std::uint8_t>& indices) {
    spng_plte palette{};
    MustSucceed(file, spng_get_plte(decoder, &palette));
    const std::size_t row_bytes = indices.size() / header.height;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(header.width) * header.height * kRgbChannels);
    for (std::uint32_t y = 0; y < header.height; ++y) {
        const std::uint8_t* row = indices.data() + y * row_bytes;
        for (std::uint32_t x = 0; x < header.width; ++x) {
            const std::uint32_t index = IndexAt(row, x, header.bit_depth);
            if (index >= palette.n_entries) {
                FatalError(
                    "%s cannot be read as a PNG picture: a pixel has palette index %u, and its palette's "
                    "last is %u",
                    file.path.c_str(), index, palette.n_entries - 1);
            }
            const spng_plte_entry& colour = palette.entries[index];
            rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
        }
    }
    RgbImage image;
    image.width = file.width;
    image.height = file.height;
    image.pixels = std::move(rgb);
    return image;
}

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::uint64_t ChannelsOf(std::uint8_t colour_type) {
    switch (colour_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
        default: return 1;
    }
}

// The bytes the zlib stream inflates to: each row of each pass (one pass,
// or Adam7's seven) led by its filter byte.
std::uint64_t FilteredSize(const spng_ihdr& header) {
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    constexpr Pass kWhole[] = {{0, 0, 1, 1}};
    constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const std::uint64_t bits = header.bit_depth * ChannelsOf(header.color_type);
    std::uint64_t size = 0;
    for (const Pass& pass :
         header.interlace_method == 0 ? std::span<const Pass>(kWhole) : std::span(kAdam7)) {
        const std::uint64_t width =
            header.width > pass.x0 ? (header.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        const std::uint64_t height =
            header.height > pass.y0 ? (header.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        if (width != 0) {
            size += height * (1 + (width * bits + kReadDepth - 1) / kReadDepth);
        }
    }
    return size;
}

// What the inflating of the pixel data through to its end found.
enum class PixelStream { kWhole, kPastLastRow, kBroken, kShort, kNoMemory };

// libspng checks the stream's Adler-32 only when its end lies in the chunk
// that holds the last row. This inflates the data of the IDAT chunks (whose
// framing and CRCs libspng checks) through to the stream's end, and no
// further than the rows need, so that the checksum is checked wherever it
// lies and data past the last row are refused. It reads only the file's
// bytes, so it runs beside libspng's decoding.
PixelStream CheckPixelStream(const PngFile& file, const spng_ihdr& header) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return PixelStream::kNoMemory;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.bytes.get());
    const auto size = static_cast<std::size_t>(file.size);
    const std::uint64_t needed = FilteredSize(header);
    std::vector<std::uint8_t> space(kInflateSpace);
    std::uint64_t inflated = 0;
    int status = Z_OK;
    for (std::size_t at = kSignature.size(); at + kChunkFraming <= size && status == Z_OK;) {
        const std::uint32_t length = BigEndian32(bytes + at);
        if (length > size - at - kChunkFraming) {
            break;
        }
        if (std::memcmp(bytes + at + kChunkTypeAt, "IDAT", 4) == 0) {
            stream.next_in = const_cast<Bytef*>(bytes + at + kChunkDataAt);
            stream.avail_in = length;
            while (status == Z_OK && (stream.avail_in != 0 || stream.avail_out == 0) && inflated <= needed) {
                stream.next_out = space.data();
                stream.avail_out = static_cast<uInt>(space.size());
                status = inflate(&stream, Z_NO_FLUSH);
                inflated += space.size() - stream.avail_out;
                if (status == Z_BUF_ERROR) {
                    status = Z_OK;  // wants the next chunk
                    break;
                }
            }
        }
        at += kChunkFraming + length;
    }
    inflateEnd(&stream);
    if (inflated > needed) {
        return PixelStream::kPastLastRow;
    }
    if (status != Z_STREAM_END) {
        return PixelStream::kBroken;
    }
    return inflated < needed ? PixelStream::kShort : PixelStream::kWhole;
}

void MustBeWhole(const PngFile& file, PixelStream stream) {
    switch (stream) {
        case PixelStream::kWhole: return;
        case PixelStream::kPastLastRow: RefuseUnreadable(file.path, "its pixel data run past its last row");
        case PixelStream::kBroken: RefuseForError(file.path, SPNG_EIDAT_STREAM);
        case PixelStream::kShort: RefuseForError(file.path, SPNG_EIDAT_TOO_SHORT);
        case PixelStream::kNoMemory: FatalError("Not enough memory to read %s", file.path.c_str());
    }
}

// libspng's decoding of the rows and the chunks after them, to the end:
// its first error, or 0.
int DecodeRows(spng_ctx* decoder, std::vector<std::uint8_t>& decoded, int format) {
    const int error = spng_decode_image(decoder, decoded.data(), decoded.size(), format, 0);
    return error != 0 ? error : spng_decode_chunks(decoder);
}

}  // namespace

void WritePngFile(const std::string& path, const RgbImage& image) {
    const std::optional<PngBytes> png = EncodePng(image);
    if (!png) {
        FatalError("Error encoding the picture for %s", path.c_str());
    }
    std::FILE* stream = MustBeginReplace(path.c_str());
    MustWrite(stream, png->head.data(), static_cast<std::int32_t>(png->head.size()));
    MustWrite(stream, png->pixels.get(), static_cast<std::int32_t>(png->pixels_size));
    MustWrite(stream, png->tail.data(), static_cast<std::int32_t>(png->tail.size()));
    MustFinishReplace(stream);
}

PngFile OpenPngFile(const std::string& path) {
    PngFile file;
    file.path = path;
    file.size = LoadWholeFile(path.c_str(), file.bytes);
    if (file.size < static_cast<std::int32_t>(kSignature.size()) ||
        std::memcmp(file.bytes.get(), kSignature.data(), kSignature.size()) != 0) {
        RefuseUnreadable(path, "it is not a PNG file");
    }
    const Decoder decoder = DecoderOf(file);
    spng_ihdr header{};
    MustSucceed(file, spng_get_ihdr(decoder.get(), &header));
    if (header.bit_depth > kReadDepth) {
        FatalError("%s has 16 bits a channel; only 8-bit RGB, RGBA or grey pictures are read", path.c_str());
    }
    file.width = static_cast<std::int32_t>(header.width);
    file.height = static_cast<std::int32_t>(header.height);
    return file;
}

RgbImage DecodePngFile(const PngFile& file) {
    const Decoder decoder = DecoderOf(file);
    // The header read again must be the one OpenPngFile checked: the rows
    // inflated are never more than its size needs.
    spng_set_image_limits(decoder.get(), static_cast<std::uint32_t>(file.width),
                          static_cast<std::uint32_t>(file.height));
    spng_ihdr header{};
    MustSucceed(file, spng_get_ihdr(decoder.get(), &header));
    const bool indexed = header.color_type == SPNG_COLOR_TYPE_INDEXED;
    const int format = indexed ? SPNG_FMT_PNG : SPNG_FMT_RGB8;
    const std::size_t size = DecodedSize(file, decoder.get(), format);
    std::vector<std::uint8_t> decoded;
    int error = 0;
    PixelStream stream = PixelStream::kWhole;
    // The decoding on one thread, the inflating that checks the stream on
    // another: neither waits for the other, and the errors are told in the
    // order they were told when one ran after the other.
    RunParts(2, 0, [&](std::int32_t part) {
        if (part == 0) {
            decoded.resize(size);
            error = DecodeRows(decoder.get(), decoded, format);
        } else {
            stream = CheckPixelStream(file, header);
        }
    });
    MustSucceed(file, error);
    MustBeWhole(file, stream);
    if (indexed) {
        return ColoursOfIndices(file, decoder.get(), header, decoded);
    }
    RgbImage image;
    image.width = file.width;
    image.height = file.height;
    image.pixels = std::move(decoded);
    return image;
}

}  // namespace lumivex::cli
