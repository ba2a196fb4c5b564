// Every real map comes back byte for byte per lump, in the fixed order,
// aligned with zero padding, and a second store is identical.
#include <gtest/gtest.h>

#include "bsp/map_store.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::HeaderOf;
using fixtures::LumpOf;
using fixtures::ReadFileBytes;

// Applies the layout rules to maps not made by the builder: the stored file must follow the write
// order even though the input may be laid out differently.
TEST(RealMaps, RoundTripEveryLumpByteForByte) {
    const auto maps = fixtures::RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    fixtures::ScratchDir dir;
    const std::string first = (dir / "first.bsp").string();
    const std::string second = (dir / "second.bsp").string();
    for (const auto& map : maps) {
        SCOPED_TRACE(map.filename().string());
        const Bytes input = ReadFileBytes(map);
        ReadBspFile(map.c_str());
        StoreBspFile(first.c_str());
        StoreBspFile(second.c_str());
        // Both stores come from one load, and the map is released before the files are read back.
        FreeBspData();

        const Bytes output = ReadFileBytes(first);
        EXPECT_EQ(output, ReadFileBytes(second));
        // Stops the test on failure, because the padding loop below indexes up to the next
        // multiple of 4.
        ASSERT_EQ(output.size() % 4, 0u);
        const BspHeader header = HeaderOf(output);
        std::int32_t position = BSP_HEADER_SIZE;
        for (LumpNumber lump : lump_write_order) {
            SCOPED_TRACE(lump_table[lump].name);
            const LumpEntry entry = header.lumps[lump];
            EXPECT_EQ(entry.offset, position);
            EXPECT_EQ(LumpOf(output, lump), LumpOf(input, lump));
            position += entry.length;
            // Steps over the padding while checking it: a lump ending at 414 has bytes 414 and 415
            // tested and the next lump expected at 416.
            for (; position % 4 != 0; ++position) {
                EXPECT_EQ(output[static_cast<std::size_t>(position)], 0) << "padding";
            }
        }
        EXPECT_EQ(static_cast<std::size_t>(position), output.size());
    }
}

}  // namespace
}  // namespace lumivex
