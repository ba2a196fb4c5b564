// The pictures' compression: pieces joined into one zlib stream that zlib
// itself inflates, with the right checksum, at every length around the
// pieces' boundaries.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cli/png_deflate.h"

namespace lumivex::cli {
namespace {

// Bytes that compress somewhat, as picture rows do, but never repeat exactly.
std::vector<unsigned char> PictureLikeBytes(std::size_t length) {
    std::vector<unsigned char> bytes(length);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<unsigned char>((i / 7) % 32 + (state >> 29));
    }
    return bytes;
}

struct FreeDeleter {
    void operator()(unsigned char* block) const { std::free(block); }
};

TEST(DeflateForPng, ZlibInflatesEveryLengthAroundThePieces) {
    constexpr std::size_t kPiece = DEFLATE_PIECE_BYTES;
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{1}, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 17, 21 * kPiece}) {
        SCOPED_TRACE(length);
        const std::vector<unsigned char> data = PictureLikeBytes(length);
        int size = 0;
        const std::unique_ptr<unsigned char, FreeDeleter> stream(
            DeflateForPng(data.data(), static_cast<int>(length), &size, 8));
        ASSERT_NE(stream, nullptr);
        ASSERT_GT(size, 6);
        // uncompress checks the header and the Adler-32 at the end.
        std::vector<unsigned char> inflated(length + 1);
        uLongf inflated_length = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &inflated_length, stream.get(), static_cast<uLong>(size)),
                  Z_OK);
        inflated.resize(inflated_length);
        EXPECT_EQ(inflated, data);
        if (length >= kPiece) {
            EXPECT_LT(static_cast<std::size_t>(size), length);
        }
    }
}

TEST(DeflateForPng, TheSameDataGivesTheSameBytes) {
    const std::vector<unsigned char> data = PictureLikeBytes(5 * DEFLATE_PIECE_BYTES + 3);
    int first_size = 0;
    int second_size = 0;
    const std::unique_ptr<unsigned char, FreeDeleter> first(
        DeflateForPng(data.data(), static_cast<int>(data.size()), &first_size, 8));
    const std::unique_ptr<unsigned char, FreeDeleter> second(
        DeflateForPng(data.data(), static_cast<int>(data.size()), &second_size, 8));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first_size, second_size);
    EXPECT_EQ(std::vector<unsigned char>(first.get(), first.get() + first_size),
              std::vector<unsigned char>(second.get(), second.get() + second_size));
}

}  // namespace
}  // namespace lumivex::cli
