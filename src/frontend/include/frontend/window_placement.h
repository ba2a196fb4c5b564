// Where a window goes when it is centred over another, and where the preview
// goes beside the main window, whatever the toolkit.
#pragma once

namespace lumivex {

struct ScreenRect {
    int left, top, width, height;
};
struct ScreenPoint {
    int x, y;
};
struct ScreenSize {
    int width, height;
};

// Between the main window and the preview.
inline constexpr int WINDOW_GAP = 8;

// Top-left corner that centres window over reference, each size halved on
// its own with truncation (300 x 201 over 1024 x 768 at 0,0 gives 362, 284).
// Nothing is clamped: a window larger than its reference reaches above and
// left of it.
constexpr ScreenPoint CenteredPosition(const ScreenRect& window, const ScreenRect& reference) {
    return {reference.left + (reference.width / 2 - window.width / 2),
            reference.top + (reference.height / 2 - window.height / 2)};
}

// The preview's outer rectangle beside main within the work area, for a
// picture of that size in a window that adds `decoration` to it (frame and
// status line). On the right of main when the whole window fits there, else
// on the left, else below; beside, its top is level with main's. When no
// side holds it, it shrinks, its picture keeping its shape, on the side that
// holds the largest picture, so that it never covers the main window. Only
// when that picture would be under a quarter of the size does the screen
// count as too small for both: then the window keeps its size on that side,
// moved as far onto the work area as it must be. Always within the work
// area when it fits there.
ScreenRect PlacePreview(const ScreenRect& main, const ScreenRect& work, ScreenSize picture,
                        ScreenSize decoration);

}  // namespace lumivex
