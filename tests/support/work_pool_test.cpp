// The work pool: every part of a job runs exactly once whatever the threads,
// on the caller alone when there is one thread, at once on several when
// there are more, and a part's exception reaches the caller without
// spoiling the pool for the jobs after it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/work_pool.h"

namespace lumivex {
namespace {

// How many times each part ran.
std::vector<int> RunCounted(std::int32_t parts, std::int32_t threads) {
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(std::max(parts, 0)));
    RunParts(parts, threads, [&](std::int32_t k) { ++runs[static_cast<std::size_t>(k)]; });
    std::vector<int> counts;
    for (const std::atomic<int>& run : runs) {
        counts.push_back(run.load());
    }
    return counts;
}

TEST(RunParts, RunsEveryPartOnceForAnyThreads) {
    struct Case {
        std::int32_t parts;
        std::int32_t threads;
    };
    for (const Case c : {Case{0, 4}, Case{1, 4}, Case{3, 8}, Case{7, 1}, Case{64, 0}, Case{1000, 3},
                         Case{135, 15}, Case{5, 300}}) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts on " + std::to_string(c.threads) + " threads");
        // The same pool serves every round, so a helper left in a finished
        // job, or a job left in the queue, shows here.
        for (int round = 0; round < 50; ++round) {
            EXPECT_EQ(RunCounted(c.parts, c.threads), std::vector<int>(static_cast<std::size_t>(c.parts), 1));
        }
    }
}

TEST(RunParts, OneThreadRunsThePartsInOrderOnTheCaller) {
    std::vector<std::int32_t> order;
    std::vector<std::thread::id> where;
    RunParts(6, 1, [&](std::int32_t k) {
        order.push_back(k);
        where.push_back(std::this_thread::get_id());
    });
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(where, std::vector<std::thread::id>(6, std::this_thread::get_id()));
}

TEST(RunParts, MoreThreadsRunPartsAtOnce) {
    // Each part waits for the other to begin: on one thread both would wait out the timeout.
    std::mutex lock;
    std::condition_variable changed;
    int begun = 0;
    bool together = true;
    RunParts(2, 2, [&](std::int32_t) {
        std::unique_lock hold(lock);
        ++begun;
        changed.notify_all();
        together = changed.wait_for(hold, std::chrono::seconds(20), [&] { return begun == 2; }) && together;
    });
    EXPECT_TRUE(together);
}

TEST(RunParts, APartsExceptionReachesTheCallerAfterTheOthersEnd) {
    for (const std::int32_t threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::atomic<int> running{0};
        EXPECT_THROW(RunParts(40, threads,
                              [&](std::int32_t k) {
                                  ++running;
                                  if (k == 3) {
                                      --running;
                                      throw std::runtime_error("part 3");
                                  }
                                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  --running;
                              }),
                     std::runtime_error);
        EXPECT_EQ(running.load(), 0);
        // The pool serves the next job in full.
        EXPECT_EQ(RunCounted(30, threads), std::vector<int>(30, 1));
    }
}

TEST(RunParts, PartsMayRunJobsOfTheirOwnAndCallersMayRunAtOnce) {
    constexpr std::int32_t kOuter = 6;
    constexpr std::int32_t kInner = 20;
    std::vector<std::atomic<int>> runs(kOuter * kInner);
    const auto job = [&] {
        RunParts(kOuter, 4, [&](std::int32_t outer) {
            RunParts(kInner, 4,
                     [&](std::int32_t inner) { ++runs[static_cast<std::size_t>(outer * kInner + inner)]; });
        });
    };
    std::vector<std::thread> callers;
    for (int k = 0; k < 3; ++k) {
        callers.emplace_back(job);
    }
    job();
    for (std::thread& caller : callers) {
        caller.join();
    }
    for (const std::atomic<int>& run : runs) {
        EXPECT_EQ(run.load(), 4);
    }
}

}  // namespace
}  // namespace lumivex
