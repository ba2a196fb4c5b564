// The preview's worker thread: every picture it hands over is the one the
// synchronous session draws at the same settings; a picture that newer
// changes overtake is never handed over; a burst of changes draws once; and
// the worker ends at once, mid-picture.
#include "frontend/preview_worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "face_map.h"
#include "frontend/dialog_commands.h"
#include "picture_start.h"
#include "render/scene_source.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::PictureStart;

// Counts the worker's announcements and takes its pictures as they come.
class Deliveries {
  public:
    PreviewWorker::Ready Callback() {
        return [this] {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++announced_;
            }
            changed_.notify_all();
        };
    }
    // The first picture taken that includes every change posted so far;
    // nothing when none comes in time.
    std::optional<PreviewShot> WaitForLatest(PreviewWorker& worker) {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!changed_.wait_for(lock, fixtures::PREVIEW_PATIENCE, [this] { return announced_ > seen_; })) {
                return std::nullopt;
            }
            seen_ = announced_;
            lock.unlock();
            if (std::optional<PreviewShot> shot = worker.Take()) {
                taken_.push_back(shot->changes);
                if (shot->changes == worker.PostedChanges()) {
                    return shot;
                }
            }
        }
    }
    // Which changes each picture taken included.
    const std::vector<std::uint64_t>& Taken() const { return taken_; }
    std::int64_t Announced() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return announced_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t announced_ = 0;
    std::int64_t seen_ = 0;
    std::vector<std::uint64_t> taken_;
};

class PreviewWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override { LoadMapForEditing(LUMIVEX_SAMPLE_MAP, "sample.bsp"); }
    // A gate left shut would keep the worker from ending.
    void TearDown() override {
        if (watched_) {
            watched_->Open();
        }
        worker_.reset();
    }
    PreviewWorker& Start(std::int32_t picture = 0, PictureStart::Hold hold = PictureStart::Hold::kNone) {
        watched_.emplace(picture, hold);
        worker_ = std::make_unique<PreviewWorker>(PreviewSourceOfLoadedMap(), deliveries_.Callback(),
                                                  watched_->Hook());
        return *worker_;
    }
    // The shot is what the synchronous session draws after the same changes.
    static void ExpectSessionPicture(const PreviewShot& shot,
                                     const std::vector<PreviewWorker::Change>& changes) {
        PreviewSession session(BuildPreviewScene(LoadedMapFolder()));
        for (const PreviewWorker::Change& change : changes) {
            change(session);
        }
        EXPECT_TRUE(shot.image.pixels == session.Image().pixels);
        EXPECT_EQ(shot.image.width, session.Image().width);
        EXPECT_EQ(shot.status, session.StatusText());
        EXPECT_EQ(shot.view, session.View());
        EXPECT_EQ(shot.camera.position, session.Camera().position);
        EXPECT_EQ(shot.clipping, session.ShowsClipping());
        EXPECT_EQ(shot.split, session.ShowsSplit());
    }

    Deliveries deliveries_;
    std::optional<PictureStart> watched_;
    std::unique_ptr<PreviewWorker> worker_;
};

TEST_F(PreviewWorkerTest, HandsOverTheOpeningPictureThenEachChangesOwn) {
    PreviewWorker& worker = Start();
    std::optional<PreviewShot> shot = deliveries_.WaitForLatest(worker);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->changes, 1U);
    EXPECT_EQ(shot->status, "Brightness 1.0, shadows 1.0, lift 0, 15.35% of lighting bytes above 188");
    ExpectSessionPicture(*shot, {});
    EXPECT_FALSE(worker.Take()) << "a picture is handed over once";

    const std::vector<PreviewWorker::Change> changes = {
        [](PreviewSession& s) { s.SetSliderPosition(15); }, [](PreviewSession& s) { s.Resize(200, 120); },
        [](PreviewSession& s) { s.Press(PreviewKey::kSwitchSplit); },
        [](PreviewSession& s) { s.Press(PreviewKey::kSwitchView); }};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        worker.Post(changes[i]);
        shot = deliveries_.WaitForLatest(worker);
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->changes, i + 2);
        ExpectSessionPicture(*shot, {changes.begin(), changes.begin() + static_cast<std::ptrdiff_t>(i) + 1});
    }
    EXPECT_EQ(worker.AbandonedPictures(), 0);
}

TEST_F(PreviewWorkerTest, APictureThatANewerChangeOvertakesIsNeverHandedOver) {
    PreviewWorker& worker = Start(2, PictureStart::Hold::kUntilAbandoned);
    ASSERT_TRUE(deliveries_.WaitForLatest(worker));
    const std::vector<PreviewWorker::Change> changes = {[](PreviewSession& s) {
                                                            s.SetSliderPosition(15);
                                                            s.Press(PreviewKey::kSwitchView);
                                                        },
                                                        [](PreviewSession& s) {
                                                            s.SetSliderPosition(4);
                                                            s.Press(PreviewKey::kSwitchClipping);
                                                        }};
    worker.Post(changes[0]);
    ASSERT_TRUE(watched_->WaitUntilBegun());
    worker.Post(changes[1]);
    const std::optional<PreviewShot> shot = deliveries_.WaitForLatest(worker);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->changes, 3U);
    EXPECT_EQ(deliveries_.Taken(), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(worker.AbandonedPictures(), 1);
    EXPECT_EQ(worker.FinishedPictures(), 2);
    EXPECT_EQ(shot->status,
              "Brightness 0.4, shadows 1.0, lift 0, 0.00% of lighting bytes above 188 (shown in magenta)");
    ExpectSessionPicture(*shot, changes);
}

// Steps posted while a picture is in progress are applied together: one
// picture shaded, at the last.
TEST_F(PreviewWorkerTest, ABurstOfSliderStepsShadesOnePictureAtTheLast) {
    PreviewWorker& worker = Start(2, PictureStart::Hold::kUntilOpened);
    const std::optional<PreviewShot> opening = deliveries_.WaitForLatest(worker);
    ASSERT_TRUE(opening);
    std::vector<PreviewWorker::Change> steps;
    for (std::int32_t step = 1; step <= 20; ++step) {
        const std::int32_t position = step % 2 == 0 ? step : 20 - step;
        steps.emplace_back([position](PreviewSession& s) { s.SetSliderPosition(position); });
        worker.Post(steps.back());
        if (step == 1) {
            ASSERT_TRUE(watched_->WaitUntilBegun());
        }
    }
    watched_->Open();
    const std::optional<PreviewShot> shot = deliveries_.WaitForLatest(worker);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->shaded_pictures, opening->shaded_pictures + 1);
    EXPECT_EQ(watched_->Started(), 3);
    EXPECT_EQ(worker.AbandonedPictures(), 1);
    ExpectSessionPicture(*shot, {steps.back()});
}

// The end abandons the picture in progress, held at its start or part way
// through the opening picture of a map of many copies of one wall (seconds
// a picture): the worker ends within moments and nothing is handed over.
TEST_F(PreviewWorkerTest, EndsAtOnceMidPicture) {
    fixtures::ScratchDir dir;
    const fixtures::FilePath slow = dir / "slow.bsp";
    fixtures::CopiesOfOneWall(65535).Builder().WriteTo(slow);
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held at its start" : "part way");
        if (!held) {
            LoadMapForEditing(slow.c_str(), "slow.bsp");
        }
        Start(1, held ? PictureStart::Hold::kUntilAbandoned : PictureStart::Hold::kNone);
        ASSERT_TRUE(watched_->WaitUntilBegun());
        const auto ending = std::chrono::steady_clock::now();
        worker_.reset();
        // Drawing that picture in full takes twenty seconds and more.
        EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(5));
        EXPECT_EQ(deliveries_.Announced(), 0);
    }
}

// Memory that runs out for the copy of the map or for a change: the
// picture is empty, its line says so, the map stays loaded, and the next
// change that can be made is drawn as ever.
TEST_F(PreviewWorkerTest, MemoryRunningOutShowsALineAndTheMapStays) {
    worker_ =
        std::make_unique<PreviewWorker>(PreviewSource{"sample.bsp", std::nullopt}, deliveries_.Callback());
    for (std::uint64_t changes = 1; changes <= 2; ++changes) {
        SCOPED_TRACE(changes);
        const std::optional<PreviewShot> shot = deliveries_.WaitForLatest(*worker_);
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->changes, changes);
        EXPECT_EQ(shot->status, "Not enough memory to draw sample.bsp");
        EXPECT_TRUE(shot->image.pixels.empty());
        worker_->Post([](PreviewSession& s) { s.SetSliderPosition(15); });
    }
    EXPECT_TRUE(IsMapLoaded());

    PreviewWorker& worker = Start();
    ASSERT_TRUE(deliveries_.WaitForLatest(worker));
    worker.Post([](PreviewSession&) { throw std::bad_alloc(); });
    std::optional<PreviewShot> shot = deliveries_.WaitForLatest(worker);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->status, "Not enough memory to draw sample.bsp");
    EXPECT_TRUE(shot->image.pixels.empty());
    const PreviewWorker::Change step = [](PreviewSession& s) { s.SetSliderPosition(15); };
    worker.Post(step);
    shot = deliveries_.WaitForLatest(worker);
    ASSERT_TRUE(shot);
    ExpectSessionPicture(*shot, {step});
}

// The scene of a map of 20,069 texture names and a WAD of 2,000,000
// entries named 4 times is built on the worker's thread, from the copy:
// the worker opens at once, a save's scaling of the store meanwhile
// changes nothing of what it draws, and an end during the build ends it.
TEST_F(PreviewWorkerTest, BuildsTheSceneOnItsThreadFromTheCopy) {
    fixtures::ScratchDir dir;
    const fixtures::FilePath map = dir / "many.bsp";
    fixtures::ManyExternalTextures(20069, "big.wad", 4).Builder().WriteTo(map);
    fixtures::WriteFileBytes(dir / "big.wad", fixtures::WadOfManyEntries(2000000));
    LoadMapForEditing(map.c_str(), "many.bsp");

    const auto building = std::chrono::steady_clock::now();
    const std::optional<PreviewScene> built = BuildPreviewScene(CopySceneSource(LoadedMapFolder()), nullptr);
    const auto build_time = std::chrono::steady_clock::now() - building;
    ASSERT_TRUE(built);
    EXPECT_EQ(built->textures.size(), 20069U);

    const auto opening = std::chrono::steady_clock::now();
    PreviewWorker& worker = Start();
    const auto open_time = std::chrono::steady_clock::now() - opening;
    // Every byte 100 as loaded: none clips at 1.5, where 255 would.
    std::fill(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size, std::uint8_t{255});
    worker.Post([](PreviewSession& s) { s.SetSliderPosition(15); });
    const std::optional<PreviewShot> shot = deliveries_.WaitForLatest(worker);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->status, "Brightness 1.5, shadows 1.0, lift 0, 0.00% of lighting bytes above 188");
    EXPECT_LT(open_time, build_time / 4);

    Start();
    const auto ending = std::chrono::steady_clock::now();
    worker_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - ending, build_time / 2);
    std::printf(
        "scene built in %lld ms; the worker opened in %lld us\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(build_time).count()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(open_time).count()));
}

}  // namespace
}  // namespace lumivex
