// Blocks of megabytes that are filled right after they are allocated (a
// file image, a lump, a backup). Each fresh 4 KB page costs a page fault,
// and on a 16 MB map those faults take longer than the copying itself; on
// Linux the kernel is asked to back such a block with 2 MB pages instead.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lumivex {

// A hint only: the block is used the same whether or not it is taken.
inline void AdviseLargeBlock(void* block, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole 2 MB stretches inside the block can be huge pages, and the
    // advice must not reach memory outside it.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (first + size) & ~(kHugePage - 1);
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace lumivex
