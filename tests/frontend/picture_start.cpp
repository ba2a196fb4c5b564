/*
 * Counts the pictures that begin on the worker's thread and reports, or holds, the one whose count
 * matches the watched number. The worker runs the hook while the test's thread waits, opens the
 * gate or reads the count, under one mutex. WatchNext() must come before the picture it is meant
 * for begins.
 */
#include "picture_start.h"

#include <thread>

namespace lumivex::fixtures {

std::function<void(const std::atomic<bool>&)> PictureStart::Hook() {
    return [this](const std::atomic<bool>& abandon) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (++started_ != number_) {
            return;
        }
        begun_ = true;
        changed_.notify_all();
        if (hold_ == Hold::kUntilOpened) {
            changed_.wait(lock, [this] { return open_; });
        } else if (hold_ == Hold::kUntilAbandoned) {
            // Held through the polling, the lock would block the test's own calls, Started() among
            // them.
            lock.unlock();
            // Polled: MinGW's std::atomic::wait was seen to miss the
            // worker's notify under Wine and hold the picture for good.
            while (!abandon.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    };
}

void PictureStart::WatchNext() {
    const std::lock_guard<std::mutex> lock(mutex_);
    number_ = started_ + 1;
    begun_ = false;
}

bool PictureStart::WaitUntilBegun() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, PREVIEW_PATIENCE, [this] { return begun_; });
}

void PictureStart::Open() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

std::int32_t PictureStart::Started() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

}  // namespace lumivex::fixtures
