// Large blocks: page-aligned from 1 MB on, since the kernel copies to and
// from such buffers faster, and freed the way they were allocated.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "support/large_block.h"

namespace lumivex {
namespace {

TEST(AllocateLargeArray, BlocksOfAMegabyteAndMoreStartOnAPage) {
    struct Case {
        std::size_t count;
        bool page_aligned;
    };
    for (const Case c :
         {Case{1, false}, Case{(1 << 20) - 1, false}, Case{1 << 20, true}, Case{(5 << 20) + 3, true}}) {
        SCOPED_TRACE("bytes " + std::to_string(c.count));
        LargeArray<std::uint8_t> block = AllocateLargeArray<std::uint8_t>(c.count);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block.get_deleter().page_aligned, c.page_aligned);
        if (c.page_aligned) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % 4096, 0u);
        }
        // Every byte is usable: a short block would show under the sanitizers.
        std::memset(block.get(), 0x5A, c.count);
        EXPECT_EQ(block[c.count - 1], 0x5A);
    }
}

TEST(AllocateLargeArray, ACountBeyondMemoryGivesNull) {
    EXPECT_EQ(AllocateLargeArray<std::uint32_t>(SIZE_MAX / 2), nullptr);
}

}  // namespace
}  // namespace lumivex
