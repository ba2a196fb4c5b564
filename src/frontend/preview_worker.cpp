// The preview's thread: it builds the scene, then waits for changes,
// applies them all, and paints until it is done or a newer change or the
// end abandons the picture.
#include "frontend/preview_worker.h"

#include <new>
#include <utility>

namespace lumivex {

// The thread starts inside the initialiser list and Run uses the other members at once, so thread_
// has to be declared after all that Run touches. Both callbacks are called on that thread.
PreviewWorker::PreviewWorker(PreviewSource source, Ready ready, FrameStart frame_start)
    : source_(std::move(source)),
      ready_(std::move(ready)),
      frame_start_(std::move(frame_start)),
      thread_([this] { Run(); }) {}

// Sets the flags, wakes the thread wherever it may be waiting, then joins it before any member is
// destroyed. Changes still queued are dropped.
PreviewWorker::~PreviewWorker() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        abandon_ = true;
        ending_build_ = true;
    }
    // Wakes whoever waits on the flag itself; the condition variable below has its own waiters.
    abandon_.notify_all();
    wake_.notify_one();
    thread_.join();
}

// abandon_ is raised under the same lock under which NextChanges clears it. A change is therefore
// either in the batch just taken or leaves the flag raised against the picture under way.
void PreviewWorker::Post(Change change) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(std::move(change));
        ++posted_;
        abandon_ = true;
    }
    abandon_.notify_all();
    wake_.notify_one();
}

// Hands the shot over and leaves none, so a second call gets nothing until another picture is
// finished. A shot not taken in time is replaced by the next.
std::optional<PreviewShot> PreviewWorker::Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(finished_, std::nullopt);
}

std::uint64_t PreviewWorker::PostedChanges() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return posted_;
}

std::int64_t PreviewWorker::FinishedPictures() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return finished_pictures_;
}

std::int64_t PreviewWorker::AbandonedPictures() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return abandoned_pictures_;
}

// The caller must hold the lock; the wait releases it while sleeping and holds it again on return.
// The end is tested before the queue, so no further batch begins once ending_ is set.
std::optional<std::vector<PreviewWorker::Change>> PreviewWorker::NextChanges(
    std::unique_lock<std::mutex>& lock, std::uint64_t& changes) {
    wake_.wait(lock, [this] { return ending_ || started_ < posted_; });
    if (ending_) {
        return std::nullopt;
    }
    // Everything queued goes as one batch: if changes 4, 5 and 6 arrive during picture 3, the next
    // picture covers all three and carries the number 6.
    started_ = posted_;
    changes = posted_;
    // Only a post from here on abandons the picture that begins now.
    abandon_ = false;
    return std::exchange(pending_, {});
}

// Gives -1 for a shot without faces, such as one from ShortOfMemory. The pixels hold three values
// each: 640 x 480 has 921600 values and must come with 307200 faces.
std::int32_t MapFaceAt(const PreviewShot& shot, std::int32_t x, std::int32_t y) {
    const RgbImage& image = shot.image;
    if (!shot.map_faces || x < 0 || y < 0 || x >= image.width || y >= image.height ||
        shot.map_faces->size() != image.pixels.size() / 3) {
        return -1;
    }
    return (*shot.map_faces)[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                             static_cast<std::size_t>(x)];
}

// Called after Paint has returned true, so Image and MapFaces have nothing left to paint. The
// image is copied, while the faces are shared.
PreviewShot PreviewWorker::ShotOf(std::uint64_t changes) const {
    PreviewShot shot;
    shot.changes = changes;
    shot.image = session_->Image();
    shot.status = session_->StatusText();
    shot.camera = session_->Camera();
    shot.view = session_->View();
    shot.clipping = session_->ShowsClipping();
    shot.split = session_->ShowsSplit();
    shot.shaded_pictures = session_->ShadedPictures();
    shot.map_faces = session_->MapFaces();
    return shot;
}

// Leaves image and map faces unset and carries the reason in the status. It also serves when there
// is no session at all.
PreviewShot PreviewWorker::ShortOfMemory(std::uint64_t changes) const {
    PreviewShot shot;
    shot.changes = changes;
    shot.status = NotEnoughMemoryToDraw(source_.title);
    if (session_) {
        shot.camera = session_->Camera();
        shot.view = session_->View();
        shot.clipping = session_->ShowsClipping();
        shot.split = session_->ShowsSplit();
        shot.shaded_pictures = session_->ShadedPictures();
    }
    return shot;
}

void PreviewWorker::OpenSession() {
    if (!source_.scene) {
        return;
    }
    // Copied first, since the scene is moved from below.
    const std::string sky_name = source_.scene->sky_name;
    try {
        std::optional<PreviewScene> scene = BuildPreviewScene(std::move(*source_.scene), &ending_build_);
        source_.scene.reset();  // the copy's lumps go before the session's pictures take memory
        if (scene) {
            session_.emplace(std::move(*scene), sky_name);
        }
    } catch (const std::bad_alloc&) {
        session_.reset();
    }
    // Needed after an exception too, which skips the reset inside the try.
    source_.scene.reset();
}

// An empty result means only that the picture was abandoned; a lack of memory still gives a shot.
// Runs without the lock, as the session is used on this thread alone.
std::optional<PreviewShot> PreviewWorker::Picture(const std::vector<Change>& batch, std::uint64_t changes) {
    if (!session_) {
        return ShortOfMemory(changes);
    }
    // Every change is applied, so the session follows the window whatever
    // one of them could not finish.
    bool short_of_memory = false;
    for (const Change& change : batch) {
        try {
            change(*session_);
        } catch (const std::bad_alloc&) {
            short_of_memory = true;
        }
    }
    if (short_of_memory) {
        return ShortOfMemory(changes);
    }
    if (frame_start_) {
        frame_start_(abandon_);
    }
    try {
        if (!session_->Paint(&abandon_)) {
            return std::nullopt;
        }
        return ShotOf(changes);
    } catch (const std::bad_alloc&) {
        return ShortOfMemory(changes);
    }
}

// The lock is held for the queue, counters and finished shot, and released while painting.
void PreviewWorker::Run() {
    OpenSession();
    std::unique_lock<std::mutex> lock(mutex_);
    std::uint64_t changes = 0;
    while (std::optional<std::vector<Change>> batch = NextChanges(lock, changes)) {
        lock.unlock();
        std::optional<PreviewShot> shot = Picture(*batch, changes);
        lock.lock();
        // The batch is already applied to the session, so its changes show in the next picture.
        if (!shot) {
            ++abandoned_pictures_;
            continue;
        }
        finished_ = std::move(shot);
        ++finished_pictures_;
        // Released before ready_, so that the callback can call Take, which locks the same mutex.
        lock.unlock();
        ready_();
        lock.lock();
    }
}

}  // namespace lumivex
