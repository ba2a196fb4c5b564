// The renderer's work split into bands across the pool (support/work_pool.h),
// and the stop each band looks at. For the renderer's own files.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "render/preview_render.h"
#include "support/work_pool.h"

namespace lumivex::detail {

// Runs work(begin, end) over [0, total) split into parts of equal length,
// claimed in turn by up to threads threads.
template <typename Work>
void SplitInto(std::int32_t parts, std::int32_t total, std::int32_t threads, const Work& work) {
    parts = std::max(1, std::min(parts, total));
    threads = ThreadsToUse(threads);
    if (parts == 1 || threads == 1) {
        work(0, total);
        return;
    }
    const auto bound = [total, parts](std::int32_t k) {
        return static_cast<std::int32_t>(std::int64_t{total} * k / parts);
    };
    RunParts(parts, threads, [&](std::int32_t k) { work(bound(k), bound(k + 1)); });
}

// One part per thread.
template <typename Work>
void Split(std::int32_t total, std::int32_t threads, const Work& work) {
    SplitInto(ThreadsToUse(threads), total, threads, work);
}

// Whether the caller has asked the work to stop.
inline bool StopRequested(StopFlag stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

}  // namespace lumivex::detail
