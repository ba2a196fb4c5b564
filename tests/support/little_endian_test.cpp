// The file-order reader gives the same numbers on hosts of either byte
// order; the big-endian build runs these too.
#include "support/little_endian.h"

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

namespace lumivex {
namespace {

// The four bytes all differ, so a wrong order or offset changes the result.
constexpr std::array<std::uint8_t, 4> kBytes = {0x01, 0x82, 0x03, 0xF4};
constexpr std::array<std::uint8_t, 4> kHighBit = {0x00, 0x00, 0x00, 0x80};
constexpr std::array<std::uint8_t, 4> kAllSet = {0xFF, 0xFF, 0xFF, 0xFF};

TEST(ReadLittleEndian, LowestByteFirstInEveryWidth) {
    EXPECT_EQ(ReadLittleEndian<std::uint8_t>(kBytes.data()), 0x01u);
    EXPECT_EQ(ReadLittleEndian<std::uint16_t>(kBytes.data()), 0x8201u);
    // Starting at the third byte, 0x03 is the low half and 0xF4 the high one.
    EXPECT_EQ(ReadLittleEndian<std::uint16_t>(kBytes.data() + 2), 0xF403u);
    EXPECT_EQ(ReadLittleEndian<std::uint32_t>(kBytes.data()), 0xF4038201u);
}

TEST(ReadLittleEndian, SignedTypesTakeTheTopBitAsTheSign) {
    // The same bits as 0xF4038201 above: 4093870593 less 2 to the power 32 is -201096703.
    EXPECT_EQ(ReadLittleEndian<std::int32_t>(kBytes.data()), -201096703);
    // The 0x80 stands last, so it becomes the top byte and sets only the sign bit.
    EXPECT_EQ(ReadLittleEndian<std::int32_t>(kHighBit.data()), INT32_MIN);
    EXPECT_EQ(ReadLittleEndian<std::int32_t>(kAllSet.data()), -1);
    EXPECT_EQ(ReadLittleEndian<std::int16_t>(kAllSet.data()), -1);
    EXPECT_EQ(ReadLittleEndian<std::uint32_t>(kAllSet.data()), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace lumivex
