// The centring rule every toolkit's windows and file dialogs use.
#include "frontend/window_placement.h"

#include <gtest/gtest.h>

namespace lumivex::testing {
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

}  // namespace
}  // namespace lumivex::testing
