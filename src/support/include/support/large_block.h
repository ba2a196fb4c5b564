// Blocks of megabytes that are filled right after they are allocated (a
// file image, a lump, a backup). Each fresh 4 KB page costs a page fault,
// and on a 16 MB map those faults take longer than the copying itself; on
// Linux the kernel is asked to back such a block with 2 MB pages instead.
// The C library places a large block 16 bytes past a page boundary, and
// the kernel reads and writes such a buffer about half as fast as one that
// starts on a page, so blocks of 1 MB and more are page-aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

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

inline constexpr std::size_t kLargeBlockSize = std::size_t{1} << 20;
inline constexpr std::align_val_t kPageAlignment{4096};

// Frees what AllocateLargeArray gave, the way it was allocated.
struct LargeBlockDelete {
    bool page_aligned = false;
    void operator()(void* block) const noexcept {
        if (page_aligned) {
            ::operator delete(block, kPageAlignment);
        } else {
            ::operator delete(block);
        }
    }
};

template <typename T>
using LargeArray = std::unique_ptr<T[], LargeBlockDelete>;

// count records, uninitialised, page-aligned from 1 MB on and advised as
// above; null when memory runs out.
template <typename T>
LargeArray<T> AllocateLargeArray(std::size_t count) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    if (count > SIZE_MAX / sizeof(T)) {
        return LargeArray<T>(nullptr, LargeBlockDelete{});
    }
    const std::size_t size = count * sizeof(T);
    const bool page_aligned = size >= kLargeBlockSize;
    void* block = page_aligned ? ::operator new(size, kPageAlignment, std::nothrow)
                               : ::operator new(size, std::nothrow);
    if (block != nullptr) {
        AdviseLargeBlock(block, size);
    }
    return LargeArray<T>(static_cast<T*>(block), LargeBlockDelete{page_aligned});
}

}  // namespace lumivex
