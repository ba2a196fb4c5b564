// The centring rule every toolkit's windows and file dialogs use, and where
// the preview goes beside the main window.
#include "frontend/window_placement.h"

#include <gtest/gtest.h>

namespace lumivex::fixtures {
namespace {

TEST(CenteredPosition, HalvesEachSizeOnItsOwn) {
    const struct {
        ScreenRect window, reference;
        int x, y;
    } cases[] = {
        {{0, 0, 300, 201}, {0, 0, 1024, 768}, 362, 284},
        {{5, 5, 301, 200}, {100, 50, 641, 481}, 270, 190},
        // Larger than its reference: reaches above and left of it, unclamped.
        {{0, 0, 800, 600}, {10, 10, 401, 301}, -190, -140},
        {{0, 0, 3, 3}, {-200, -100, 5, 5}, -199, -99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.window.width << "x" << c.window.height << " over "
                                          << c.reference.width << "x" << c.reference.height);
        const ScreenPoint point = CenteredPosition(c.window, c.reference);
        EXPECT_EQ(point.x, c.x);
        EXPECT_EQ(point.y, c.y);
    }
}

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

bool Inside(const ScreenRect& r, const ScreenRect& work) {
    return r.left >= work.left && r.top >= work.top && r.left + r.width <= work.left + work.width &&
           r.top + r.height <= work.top + work.height;
}

// The Windows dialog's frame (366 x 236) and a 640 x 480 preview whose frame
// and status line add 16 x 59.
TEST(PlacePreview, BesideTheMainWindowNeverOverIt) {
    constexpr ScreenSize kPicture{640, 480};
    constexpr ScreenSize kDecoration{16, 59};
    const struct {
        const char* name;
        ScreenRect work, main, placed;
        bool screen_holds_both;
    } cases[] = {
        // No side holds 656 x 539: the right holds the largest picture.
        {"1024x768 centred", {0, 0, 1024, 768}, {329, 266, 366, 236}, {703, 266, 321, 287}, true},
        // 6 pixels short on the right: shrunk a little, moved up to stay on the screen.
        {"1024x768 at the left edge", {0, 0, 1024, 768}, {0, 266, 366, 236}, {374, 234, 650, 534}, true},
        {"1366x768 centred", {0, 0, 1366, 768}, {500, 266, 366, 236}, {874, 266, 492, 416}, true},
        {"1366x768 at the right edge", {0, 0, 1366, 768}, {1000, 266, 366, 236}, {336, 229, 656, 539}, true},
        {"1600x1000 centred", {0, 0, 1600, 1000}, {617, 382, 366, 236}, {991, 382, 609, 503}, true},
        {"1600x1000 at the top left", {0, 0, 1600, 1000}, {0, 0, 366, 236}, {374, 0, 656, 539}, true},
        {"3840x2160 centred", {0, 0, 3840, 2160}, {1737, 962, 366, 236}, {2111, 962, 656, 539}, true},
        {"3840x2160 at the bottom right",
         {0, 0, 3840, 2160},
         {3474, 1924, 366, 236},
         {2810, 1621, 656, 539},
         true},
        {"1024x1280 upright, at the top", {0, 0, 1024, 1280}, {329, 0, 366, 236}, {329, 244, 656, 539}, true},
        // A second screen to the right of the first, its taskbar at the bottom.
        {"1366x728 work area at 1920",
         {1920, 0, 1366, 728},
         {2420, 246, 366, 236},
         {2794, 246, 492, 416},
         true},
        // Too small for both: full size, as far onto the screen as it goes.
        {"640x480", {0, 0, 640, 480}, {137, 122, 366, 236}, {0, 0, 656, 539}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRect placed = PlacePreview(c.main, c.work, kPicture, kDecoration);
        EXPECT_EQ(placed.left, c.placed.left);
        EXPECT_EQ(placed.top, c.placed.top);
        EXPECT_EQ(placed.width, c.placed.width);
        EXPECT_EQ(placed.height, c.placed.height);
        if (c.screen_holds_both) {
            EXPECT_TRUE(Inside(placed, c.work));
            EXPECT_FALSE(Overlap(placed, c.main));
            // The picture keeps its shape, within a pixel.
            const int width = placed.width - kDecoration.width;
            const int height = placed.height - kDecoration.height;
            EXPECT_NEAR(height, width * kPicture.height / kPicture.width, 1);
        }
    }
}

}  // namespace
}  // namespace lumivex::fixtures
