// The pictures --import-lightmaps reads, built chunk by chunk here: every
// kind of 8-bit picture decoded to RGB, interlaced or not, however its data
// are split into chunks; and every damage refused with its reason, a
// palette index past the palette, a CRC or zlib checksum that does not
// match, data past the last row, however the chunks lie.
#include "cli/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumivex::cli {
namespace {

using fixtures::Bytes;

// Appends the value with its highest byte first, the order PNG uses for its numbers: 55 becomes 0,
// 0, 0, 55. The shift is signed because the loop ends when it falls to -8.
void Put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Overwrites four bytes that are already there, highest first, so `out` must reach at least to at
// + 4; Chunk sizes its buffer before it calls this.
void Set32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// A chunk: the data's length, the type, the data, the CRC of type and data.
Bytes Chunk(const std::string& type, const Bytes& data) {
    // Twelve bytes of framing: four each for the length, the type and the CRC. A type of four
    // letters fills bytes 4 to 7, the data start at 8 and the CRC follows them.
    Bytes out(12 + data.size());
    // The length counts the data alone, so an empty chunk such as IEND holds 0 here and is still
    // 12 bytes long.
    Set32(out, 0, static_cast<std::uint32_t>(data.size()));
    std::copy(type.begin(), type.end(), out.begin() + 4);
    std::copy(data.begin(), data.end(), out.begin() + 8);
    // The sum starts at byte 4, which leaves the length out. The inner crc32 call, given a null
    // buffer, returns the value zlib starts a CRC from.
    const uLong crc = crc32(crc32(0, nullptr, 0), out.data() + 4, static_cast<uInt>(4 + data.size()));
    Set32(out, 8 + data.size(), static_cast<std::uint32_t>(crc));
    return out;
}

// The values are PNG's own colour type numbers, since Header writes them into IHDR unchanged. The
// one-byte underlying type lets a Colour stand in a braced list of bytes without narrowing.
enum Colour : std::uint8_t { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgba = 6 };

// Makes 13 bytes of data and so a chunk of 25. With the signature's 8 bytes before it, the next
// chunk starts at offset 33, which the damage test counts on when it breaks bytes by their
// position.
Bytes Header(std::uint32_t width, std::uint32_t height, std::uint8_t depth, Colour colour,
             bool interlaced = false) {
    Bytes data;
    Put32(data, width);
    Put32(data, height);
    data.insert(data.end(), {depth, colour, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
    return Chunk("IHDR", data);
}

// Compresses the raw rows, filter bytes included, into a whole zlib stream with its Adler-32 in
// the last four bytes. Z_NO_COMPRESSION stores the rows as they are, so a test can change a pixel
// byte inside the stream.
Bytes Zlib(const Bytes& raw, int level = Z_BEST_COMPRESSION) {
    // `size` goes into compress2 as the room in `out` and comes back as the length written; the
    // resize below cuts off the rest.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// The signature, the chunks in order, IEND.
Bytes Png(const std::vector<Bytes>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const Bytes& chunk : chunks) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    // IEND is added here for every picture, so callers pass only the chunks before it.
    const Bytes end = Chunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// The stream in IDAT chunks that end at each of `cuts` (offsets into it).
std::vector<Bytes> Idats(const Bytes& stream, const std::vector<std::size_t>& cuts = {}) {
    std::vector<Bytes> chunks;
    std::size_t from = 0;
    // The cuts must rise and stay within the stream. A cut equal to the one before it, or a first
    // cut of 0, gives an empty IDAT.
    for (std::size_t cut : cuts) {
        chunks.push_back(Chunk("IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(from),
                                             stream.begin() + static_cast<std::ptrdiff_t>(cut))));
        from = cut;
    }
    // What is left after the last cut; with no cuts this is the whole stream in one chunk.
    chunks.push_back(Chunk("IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end())));
    return chunks;
}

// Rows of `row_bytes` each led by filter 0 (none).
Bytes Unfiltered(const Bytes& packed, std::size_t row_bytes) {
    const std::size_t rows = packed.size() / row_bytes;
    // All bytes start as 0, so each row's filter byte is already in place and only the pixels are
    // copied. For 5 x 3 RGB, 45 bytes become 48, and row 1 moves from offset 15 to 17.
    Bytes raw(rows * (row_bytes + 1), 0);
    for (std::size_t row = 0; row < rows; ++row) {
        std::copy_n(packed.begin() + static_cast<std::ptrdiff_t>(row * row_bytes), row_bytes,
                    raw.begin() + static_cast<std::ptrdiff_t>(row * (row_bytes + 1) + 1));
    }
    return raw;
}

// Three bytes an entry and no count of its own: the number of colours follows from the chunk's
// length, so four colours make 12 bytes.
Bytes Palette(const std::vector<std::array<std::uint8_t, 3>>& colours) {
    Bytes data;
    for (const auto& c : colours) {
        data.insert(data.end(), c.begin(), c.end());
    }
    return Chunk("PLTE", data);
}

// An RGB picture of w x h where no two pixels are alike.
Bytes RgbPixels(std::uint32_t width, std::uint32_t height) {
    Bytes rgb;
    // Each channel keeps only its low eight bits: pixel 100 is 44, 100, 189, from 300, 100 and
    // 701.
    for (std::uint32_t i = 0; i < width * height; ++i) {
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(200 - i),
                               static_cast<std::uint8_t>(i * 7 + 1)});
    }
    return rgb;
}

// The RGB picture's rows in Adam7's seven passes, each row filter 0.
Bytes Adam7Rows(const Bytes& rgb, std::uint32_t width, std::uint32_t height) {
    // Each pass as its first column, first row, column step and row step.
    constexpr std::uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes raw;
    // For 5 x 3 the passes hold 1, 1, 0, 1, 3, 4 and 5 pixels, 15 in all, in seven rows: 45 bytes
    // of colour and 7 filter bytes. The third pass starts at row 4 and so adds nothing.
    for (const auto& [x0, y0, dx, dy] : kPasses) {
        for (std::uint32_t y = y0; y < height; y += dy) {
            // A pass without columns has no rows in the stream, not even their filter bytes. A
            // picture under 5 pixels wide would otherwise get a stray 0 from the second pass.
            if (x0 >= width) {
                continue;
            }
            raw.push_back(0);
            for (std::uint32_t x = x0; x < width; x += dx) {
                const std::size_t at = (std::size_t{y} * width + x) * 3;
                raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(at),
                           rgb.begin() + static_cast<std::ptrdiff_t>(at + 3));
            }
        }
    }
    return raw;
}

// Decode and Refusal both put the bytes in a real file and take it through OpenPngFile and
// DecodePngFile, as one expects success and the other a fatal error. `dir` must be declared before
// `path`, which is built from it.
class PngFileTest : public ::testing::Test {
  protected:
    fixtures::ScratchDir dir;
    std::string path = (dir / "picture.png").string();

    RgbImage Decode(const Bytes& file) {
        fixtures::WriteFileBytes(path, file);
        return DecodePngFile(OpenPngFile(path));
    }
    // The reason after "PATH cannot be read as a PNG picture: ".
    std::string Refusal(const Bytes& file) {
        fixtures::WriteFileBytes(path, file);
        // Opening and decoding both run inside the lambda, so a reason counts whichever of the two
        // steps gives it.
        const std::string message = fixtures::FatalMessageOf([&] { DecodePngFile(OpenPngFile(path)); });
        const std::string start = path + " cannot be read as a PNG picture: ";
        EXPECT_EQ(message.substr(0, start.size()), start);
        // substr throws when its start is past the end, so a message shorter than the prefix gives
        // an empty reason here and the test fails by its expectations instead.
        return message.substr(std::min(start.size(), message.size()));
    }
};

TEST_F(PngFileTest, EachKindOfPictureDecodesToItsRgbHoweverItsDataAreSplit) {
    const Bytes rgb = RgbPixels(5, 3);
    const Bytes rgb_stream = Zlib(Unfiltered(rgb, 15));
    Bytes grey;
    Bytes grey_alpha;
    Bytes rgba;
    Bytes grey_as_rgb;
    // One set of 15 pixels in each layout. The alpha values differ from pixel to pixel, so alpha
    // taken for colour would show in the comparison.
    for (std::size_t i = 0; i < 15; ++i) {
        const auto g = static_cast<std::uint8_t>(i * 17);
        grey.push_back(g);
        grey_alpha.insert(grey_alpha.end(), {g, static_cast<std::uint8_t>(255 - g)});
        grey_as_rgb.insert(grey_as_rgb.end(), {g, g, g});
        rgba.insert(rgba.end(), {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], static_cast<std::uint8_t>(i)});
    }
    const std::vector<std::array<std::uint8_t, 3>> four = {
        {{10, 20, 30}}, {{40, 50, 60}}, {{70, 80, 90}}, {{1, 2, 3}}};
    // 2-bit indices, 5 a row in 2 bytes: 0 1 2 3 0 | 3 2 1 0 3 | 1 1 2 2 0.
    const Bytes packed2 = {0x1b, 0x00, 0xe4, 0xc0, 0x5a, 0x00};
    // The packed bytes above, unpacked from the high bits down: 0x1b is 00 01 10 11, or 0 1 2 3,
    // and the top two bits of the next byte are the fifth index. Its other six bits are padding,
    // as each row starts on a new byte.
    const std::uint8_t indices2[15] = {0, 1, 2, 3, 0, 3, 2, 1, 0, 3, 1, 1, 2, 2, 0};
    Bytes four_as_rgb;
    for (const std::uint8_t index : indices2) {
        four_as_rgb.insert(four_as_rgb.end(), four[index].begin(), four[index].end());
    }
    const Bytes eight_bit_indices(indices2, indices2 + 15);
    // Takes the leading chunks by value and returns them with the IDATs added, so each case can be
    // written as one expression.
    const auto with = [](std::vector<Bytes> chunks, const std::vector<Bytes>& more) {
        chunks.insert(chunks.end(), more.begin(), more.end());
        return chunks;
    };
    const struct {
        const char* name;
        Bytes file;
        Bytes expected;
    } kCases[] = {
        {"RGB", Png(with({Header(5, 3, 8, kRgb)}, Idats(rgb_stream))), rgb},
        {"RGBA, alpha dropped", Png(with({Header(5, 3, 8, kRgba)}, Idats(Zlib(Unfiltered(rgba, 20))))), rgb},
        {"grey", Png(with({Header(5, 3, 8, kGrey)}, Idats(Zlib(Unfiltered(grey, 5))))), grey_as_rgb},
        {"grey and alpha", Png(with({Header(5, 3, 8, kGreyAlpha)}, Idats(Zlib(Unfiltered(grey_alpha, 10))))),
         grey_as_rgb},
        {"palette, 8-bit indices",
         Png(with({Header(5, 3, 8, kIndexed), Palette(four)}, Idats(Zlib(Unfiltered(eight_bit_indices, 5))))),
         four_as_rgb},
        {"palette, 2-bit indices",
         Png(with({Header(5, 3, 2, kIndexed), Palette(four)}, Idats(Zlib(Unfiltered(packed2, 2))))),
         four_as_rgb},
        {"RGB, interlaced", Png(with({Header(5, 3, 8, kRgb, true)}, Idats(Zlib(Adam7Rows(rgb, 5, 3))))), rgb},
        {"RGB, the checksum in an IDAT of its own",
         Png(with({Header(5, 3, 8, kRgb)}, Idats(rgb_stream, {rgb_stream.size() - 4}))), rgb},
        {"RGB, the checksum split over two IDATs",
         Png(with({Header(5, 3, 8, kRgb)}, Idats(rgb_stream, {rgb_stream.size() - 2}))), rgb},
        {"RGB, an IDAT a byte, an empty one first",
         Png(with({Header(5, 3, 8, kRgb)}, Idats(rgb_stream,
                                                 [&] {
                                                     // The cut at 0 makes the empty IDAT; the cuts from 1
                                                     // to the last offset then leave one byte for each
                                                     // chunk after it.
                                                     std::vector<std::size_t> cuts = {0};
                                                     for (std::size_t at = 1; at < rgb_stream.size(); ++at) {
                                                         cuts.push_back(at);
                                                     }
                                                     return cuts;
                                                 }()))),
         rgb},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const RgbImage image = Decode(c.file);
        EXPECT_EQ(image.width, 5);
        EXPECT_EQ(image.height, 3);
        EXPECT_EQ(image.pixels, c.expected);
    }
}

TEST_F(PngFileTest, EachDamageIsRefusedWithItsReason) {
    const Bytes rgb = RgbPixels(55, 69);
    // A row is 165 bytes of pixels and a filter byte, 166 in all, and 69 of them make 11454 bytes.
    // The case that ends a row early drops exactly 166.
    const Bytes rows = Unfiltered(rgb, 55 * 3);
    const Bytes stream = Zlib(rows);
    const Bytes stored = Zlib(rows, Z_NO_COMPRESSION);
    // Two bytes of a row flipped inside a stored stream: the CRC made anew
    // over them, so that only the zlib checksum tells.
    Bytes flipped = stored;
    // The zlib header and the stored block's header take 7 bytes, so offset 100 is byte 93 of the
    // first row, a pixel. Lengths and filter bytes stay whole, and the stream still inflates to
    // its end.
    flipped[100] ^= 0x55;
    flipped[101] ^= 0x55;
    Bytes flipped_checksum = stream;
    // The last byte of the stream belongs to its Adler-32, so the rows themselves inflate
    // unchanged.
    flipped_checksum.back() ^= 0xff;
    Bytes header_crc_broken = Png({Header(55, 69, 8, kRgb), Chunk("IDAT", stream)});
    // Changed after Png has built the file, since Chunk would make a matching CRC. The signature
    // and IHDR take 8 + 25 bytes, so offset 32 is the last of them.
    header_crc_broken[32] ^= 0x01;  // the last byte of IHDR's CRC
    Bytes text_crc_broken = Png(
        {Header(55, 69, 8, kRgb), Chunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'}), Chunk("IDAT", stream)});
    // The six skipped bytes are the keyword and its zero, so this hits the 'x'. It is no part of
    // the pixel data, yet the CRC must still be checked.
    text_crc_broken[33 + 8 + 6] ^= 0x01;  // the text, after the signature, IHDR and the chunk's framing
    // The rows, then as much again: one stream that goes on past the last row.
    Bytes longer = rows;
    longer.insert(longer.end(), rows.begin(), rows.end());
    Bytes endless_rows = rows;
    // The added zeros compress to a small fraction of their size, so a small file stands for 64
    // MiB of data past the last row.
    endless_rows.resize(rows.size() + (std::size_t{64} << 20), 0);
    const Bytes one_entry_rows = Unfiltered(Bytes(55 * 69, 0), 55);
    Bytes index_255 = Bytes(55 * 69, 0);
    // Only the very last pixel is out of range, so the check has to reach the end of the picture
    // to find it.
    index_255.back() = 255;
    const std::vector<std::array<std::uint8_t, 3>> three = {{{1, 1, 1}}, {{2, 2, 2}}, {{3, 3, 3}}};
    Bytes index_3 = Bytes(14 * 69, 0);  // 2-bit indices, 55 a row in 14 bytes
    // Byte 13 of a row holds pixels 52 to 54, counted from 0, and two spare bits. 0x30 is 00 11 00
    // 00, which gives pixel 53 the index 3, one past a palette of three.
    index_3[14 * 30 + 13] = 0x30;       // the last pixel of row 30
    // The undamaged picture, and the source of the cut one: its first 200 bytes are the signature
    // and IHDR, 8 bytes of IDAT's length and type, and 159 of the stream.
    const Bytes whole = Png({Header(55, 69, 8, kRgb), Chunk("IDAT", stream)});
    const struct {
        const char* name;
        Bytes file;
        std::string reason;
    } kCases[] = {
        {"a palette of one colour, an index of 255",
         Png({Header(55, 69, 8, kIndexed), Palette({{{9, 9, 9}}}),
              Chunk("IDAT", Zlib(Unfiltered(index_255, 55)))}),
         "a pixel has palette index 255, and its palette's last is 0"},
        {"a palette of three colours, a 2-bit index of 3",
         Png({Header(55, 69, 2, kIndexed), Palette(three), Chunk("IDAT", Zlib(Unfiltered(index_3, 14)))}),
         "a pixel has palette index 3, and its palette's last is 2"},
        {"two bytes flipped in a stored stream, its CRC made anew",
         Png({Header(55, 69, 8, kRgb), Chunk("IDAT", flipped)}),
         "its pixel data are damaged: the zlib stream is broken or fails its Adler-32 check"},
        {"the checksum flipped, in an IDAT of its own",
         Png({Header(55, 69, 8, kRgb),
              Chunk("IDAT", Bytes(flipped_checksum.begin(), flipped_checksum.end() - 4)),
              Chunk("IDAT", Bytes(flipped_checksum.end() - 4, flipped_checksum.end()))}),
         "its pixel data are damaged: the zlib stream is broken or fails its Adler-32 check"},
        {"a bit flipped in IHDR's CRC", header_crc_broken,
         "it is damaged: a chunk's CRC does not match its bytes"},
        {"a bit flipped in a text chunk's text", text_crc_broken,
         "it is damaged: a chunk's CRC does not match its bytes"},
        {"a stream twice the rows", Png({Header(55, 69, 8, kRgb), Chunk("IDAT", Zlib(longer))}),
         "its pixel data run past its last row"},
        {"a stream of 64 MiB past the rows",
         Png({Header(55, 69, 8, kRgb), Chunk("IDAT", Zlib(endless_rows))}),
         "its pixel data run past its last row"},
        {"a stream that ends a row early",
         Png({Header(55, 69, 8, kRgb), Chunk("IDAT", Zlib(Bytes(rows.begin(), rows.end() - 166)))}),
         "its pixel data end before its last row"},
        {"cut in its IDAT", Bytes(whole.begin(), whole.begin() + 200),
         "the file ends before the picture does"},
        {"a text chunk inflating to 2 MiB",
         Png({Header(55, 69, 8, kRgb),
              Chunk("zTXt",
                    [] {
                        // The keyword, the zero that ends it, and compression method 0, after
                        // which zTXt holds a zlib stream.
                        Bytes data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
                        // The chunk itself is small; only the inflated text is over the 1 MiB
                        // limit, so its length in the file does not tell.
                        const Bytes text = Zlib(Bytes(std::size_t{2} << 20, 'a'));
                        data.insert(data.end(), text.begin(), text.end());
                        return data;
                    }()),
              Chunk("IDAT", stream)}),
         "it holds a chunk of text or the like over 1 MiB, or 4 MiB of them in all"},
    };
    // The same picture must decode when whole, or the refusals below would prove nothing about the
    // damage; ASSERT stops the test if it does not.
    ASSERT_EQ(Decode(whole).pixels, rgb);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal(c.file), c.reason);
    }
}

}  // namespace
}  // namespace lumivex::cli
