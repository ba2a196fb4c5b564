// The preview built and drawn off the window's thread, so that no map,
// however many faces, textures or WAD entries it holds, keeps a window from
// answering. The worker first builds its scene from a copy the window made
// of the loaded map, then opens its own PreviewSession on it. The window
// posts each change of the settings; the worker applies them to the session
// in order and draws the picture of the newest. A picture
// that a newer change overtakes is abandoned part way. A finished picture
// is announced on the worker's thread, where the window only turns the
// announcement into an event of its own thread, and taken there. When
// memory runs out for the scene or a picture, the picture is empty and its
// line says so (NotEnoughMemoryToDraw); the map stays loaded.
// Without threads (a single-threaded build, most tests) PreviewSession
// alone does the same work synchronously.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/preview_session.h"
#include "render/scene_source.h"

namespace lumivex {

// What a worker opens its session from: the loaded map's file title, for
// the line shown when memory runs out, and the copy its scene is built
// from; nothing there when memory ran out for the copy itself.
struct PreviewSource {
    std::string title;
    std::optional<SceneSource> scene;
};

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
    // The map face at each pixel of image, row by row (-1: none); nothing
    // for an empty picture.
    std::shared_ptr<const std::vector<std::int32_t>> map_faces;
};

// The map face a shot shows at a pixel of its image, -1 for none: what a click there picks.
std::int32_t MapFaceAt(const PreviewShot& shot, std::int32_t x, std::int32_t y);

class PreviewWorker {
  public:
    using Change = std::function<void(PreviewSession&)>;
    // On the worker's thread, once a picture is ready to take; it must not
    // wait for the window's thread.
    using Ready = std::function<void()>;
    // On the worker's thread as each picture begins, with the flag that
    // abandons it: a test holds a picture in progress with it.
    using FrameStart = std::function<void(const std::atomic<bool>& abandon)>;

    // The scene is built at once on the worker's thread, then its session
    // opens, its first picture coming.
    PreviewWorker(PreviewSource source, Ready ready, FrameStart frame_start = {});
    // Abandons the scene's build or the picture in progress and waits for
    // the thread to end; no Ready comes after it returns.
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
    // The scene of the source, and a session on it unless memory ran out or
    // the worker is ending.
    void OpenSession();
    // The batch applied, then the picture of the settings they leave; nothing
    // when a newer change abandoned it.
    std::optional<PreviewShot> Picture(const std::vector<Change>& batch, std::uint64_t changes);
    // The changes not yet applied and how many were posted with them;
    // waits for one or for the end. Nothing: the worker is to end.
    std::optional<std::vector<Change>> NextChanges(std::unique_lock<std::mutex>& lock,
                                                   std::uint64_t& changes);
    PreviewShot ShotOf(std::uint64_t changes) const;
    // The empty picture and the line shown when memory runs out.
    PreviewShot ShortOfMemory(std::uint64_t changes) const;

    PreviewSource source_;  // until the session opens
    // The worker's thread's alone; nothing when memory ran out for the scene.
    std::optional<PreviewSession> session_;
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
    // Set by the end only: stops the scene's build, which no change abandons.
    std::atomic<bool> ending_build_ = false;

    std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace lumivex
