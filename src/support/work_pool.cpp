// One queue of jobs and helper threads that wait on it. A job stays at the
// queue's front until all its parts are claimed; its caller claims parts
// too, so a job ends even when every helper is busy elsewhere (or it was
// started from a part of another job). Helpers are started as jobs first ask
// for them and never ended: the process's exit takes them.
#include "support/work_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lumivex {

namespace {

// More than any machine's cores, so a job's threads never wait for one.
constexpr std::int32_t kMostHelpers = 255;

struct Job {
    const std::function<void(std::int32_t)>* part = nullptr;
    std::int32_t parts = 0;
    std::int32_t helpers_wanted = 0;  // besides the caller
    std::int32_t helpers = 0;         // guarded by the pool's lock
    std::atomic<std::int32_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;  // the first; written once, under failed
    std::mutex done_lock;
    std::condition_variable done_signal;
    std::int32_t running = 0;  // helpers still in the job, guarded by done_lock
};

// Claims and runs the job's parts until none is left.
void WorkOn(Job& job) {
    for (std::int32_t k = job.next++; k < job.parts; k = job.next++) {
        if (job.failed.load(std::memory_order_relaxed)) {
            continue;
        }
        try {
            (*job.part)(k);
        } catch (...) {
            if (!job.failed.exchange(true)) {
                job.failure = std::current_exception();
            }
        }
    }
}

class WorkPool {
  public:
    void Run(Job& job) {
        if (job.helpers_wanted > 0) {
            Offer(job);
        }
        WorkOn(job);
        Withdraw(job);
        std::unique_lock lock(job.done_lock);
        job.done_signal.wait(lock, [&job] { return job.running == 0; });
    }

  private:
    void Offer(Job& job) {
        const std::lock_guard lock(lock_);
        while (helpers_ < std::min(job.helpers_wanted, kMostHelpers)) {
            try {
                std::thread([this] { Serve(); }).detach();
            } catch (const std::system_error&) {
                break;  // the helpers there are will do, or the caller alone
            }
            ++helpers_;
        }
        job.helpers_wanted = std::min(job.helpers_wanted, helpers_);
        if (job.helpers_wanted == 0) {
            return;
        }
        queue_.push_back(&job);
        wake_.notify_all();
    }

    // Once its caller runs out of parts no helper may join the job.
    void Withdraw(Job& job) {
        const std::lock_guard lock(lock_);
        queue_.erase(std::remove(queue_.begin(), queue_.end(), &job), queue_.end());
    }

    void Serve() {
        std::unique_lock lock(lock_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            Job& job = *queue_.front();
            if (++job.helpers >= job.helpers_wanted) {
                queue_.pop_front();
            }
            {
                const std::lock_guard done(job.done_lock);
                ++job.running;
            }
            lock.unlock();
            WorkOn(job);
            {
                // The caller may free the job as soon as running reaches 0.
                const std::lock_guard done(job.done_lock);
                if (--job.running == 0) {
                    job.done_signal.notify_all();
                }
            }
            lock.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job*> queue_;
    std::int32_t helpers_ = 0;
};

// Never destroyed: a helper may still wait on it while the process exits.
WorkPool& SharedPool() {
    static WorkPool* const pool = new WorkPool;
    return *pool;
}

}  // namespace

std::int32_t ThreadsToUse(std::int32_t threads) {
    if (threads > 0) {
        return threads;
    }
    return static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

void RunParts(std::int32_t parts, std::int32_t threads, const std::function<void(std::int32_t)>& part) {
    if (parts <= 0) {
        return;
    }
    Job job;
    job.part = &part;
    job.parts = parts;
    job.helpers_wanted = std::min(ThreadsToUse(threads), parts) - 1;
    SharedPool().Run(job);
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
}

}  // namespace lumivex
