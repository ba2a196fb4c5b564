// Where a window goes when it is centred over another, whatever the toolkit.
#pragma once

namespace lumivex {

struct ScreenRect {
    int left, top, width, height;
};
struct ScreenPoint {
    int x, y;
};

// Top-left corner that centres window over reference, each size halved on
// its own with truncation (300 x 201 over 1024 x 768 at 0,0 gives 362, 284).
// Nothing is clamped: a window larger than its reference reaches above and
// left of it.
constexpr ScreenPoint CenteredPosition(const ScreenRect& window, const ScreenRect& reference) {
    return {reference.left + (reference.width / 2 - window.width / 2),
            reference.top + (reference.height / 2 - window.height / 2)};
}

}  // namespace lumivex
