// The preview drawn off the window's thread, so that no map, however many
// faces it holds, keeps a window from answering. The window posts each
// change of the settings; the worker applies them to its own
// PreviewSession in order and draws the picture of the newest. A picture
// that a newer change overtakes is abandoned part way. A finished picture
// is announced on the worker's thread, where the window only turns the
// announcement into an event of its own thread, and taken there.
// Without threads (a single-threaded build, most tests) PreviewSession
// alone does the same work synchronously.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/preview_session.h"

namespace lumivex {

// A finished picture and what it shows: the window shows them together.
struct PreviewShot {
    // How many changes had been posted when it began, the opening one included.
    std::uint64_t changes = 0;
    RgbImage image;
    std::string status;
    PreviewCamera camera;
    PreviewView view = PreviewView::kStart;
    bool clipping = false;
    bool split = false;
    // The session's count of shaded pictures, this one included.
    std::int64_t shaded_pictures = 0;
};

class PreviewWorker {
  public:
    using Change = std::function<void(PreviewSession&)>;
    // On the worker's thread, once a picture is ready to take; it must not
    // wait for the window's thread.
    using Ready = std::function<void()>;
    // On the worker's thread as each picture begins, with the flag that
    // abandons it: a test holds a picture in progress with it.
    using FrameStart = std::function<void(const std::atomic<bool>& abandon)>;

    // The session of the scene opens at once, its first picture coming.
    PreviewWorker(PreviewScene scene, Ready ready, FrameStart frame_start = {});
    // Abandons the picture in progress and waits for the thread to end; no
    // Ready comes after it returns.
    ~PreviewWorker();
    PreviewWorker(const PreviewWorker&) = delete;
    PreviewWorker& operator=(const PreviewWorker&) = delete;

    // Applied before the next picture, after every change posted before it;
    // the picture in progress is abandoned.
    void Post(Change change);
    // The newest finished picture, once: nothing when none came since.
    std::optional<PreviewShot> Take();

    // Counted from the opening of the session, which is the first change.
    std::uint64_t PostedChanges() const;
    std::int64_t FinishedPictures() const;
    std::int64_t AbandonedPictures() const;

  private:
    void Run();
    // The changes not yet applied and how many were posted with them;
    // waits for one or for the end. Nothing: the worker is to end.
    std::optional<std::vector<Change>> NextChanges(std::unique_lock<std::mutex>& lock,
                                                   std::uint64_t& changes);
    PreviewShot ShotOf(std::uint64_t changes) const;

    PreviewSession session_;  // the worker's thread's alone once it runs
    Ready ready_;
    FrameStart frame_start_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Change> pending_;
    std::uint64_t posted_ = 1;
    std::uint64_t started_ = 0;
    bool ending_ = false;
    std::optional<PreviewShot> finished_;
    std::int64_t finished_pictures_ = 0;
    std::int64_t abandoned_pictures_ = 0;
    // Set by every post and by the end, read by the renderer as it goes;
    // each setting also wakes a frame start that waits on it.
    std::atomic<bool> abandon_ = false;

    std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace lumivex
