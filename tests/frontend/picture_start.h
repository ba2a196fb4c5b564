// For tests of the preview's worker and of the windows over it: a hook that
// watches one picture begin on the worker's thread and may hold it there,
// so that a test knows a picture is in progress while it acts.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace lumivex::fixtures {

// How long a test waits for the worker before it fails.
inline constexpr std::chrono::seconds PREVIEW_PATIENCE{60};

class PictureStart {
  public:
    // kUntilAbandoned: until newer changes or the end abandon the picture;
    // kUntilOpened: a gate, until Open().
    enum class Hold { kNone, kUntilAbandoned, kUntilOpened };
    // number 1: the opening picture; 0: none is watched.
    PictureStart(std::int32_t number, Hold hold) : number_(number), hold_(hold) {}
    // From now on the next picture to begin is the one watched.
    void WatchNext();

    // A PreviewWorker::FrameStart; this object must outlive the worker.
    std::function<void(const std::atomic<bool>&)> Hook();
    // True once the picture has begun; false after PREVIEW_PATIENCE.
    bool WaitUntilBegun();
    void Open();
    // How many pictures have begun.
    std::int32_t Started() const;

  private:
    std::int32_t number_;
    const Hold hold_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::int32_t started_ = 0;
    bool begun_ = false;
    bool open_ = false;
};

}  // namespace lumivex::fixtures
