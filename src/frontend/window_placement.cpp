// Where the preview goes beside the main window.
#include "frontend/window_placement.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace lumivex {

namespace {

enum class Side { kRight, kLeft, kBelow };
constexpr std::array<Side, 3> kSidesInOrder = {Side::kRight, Side::kLeft, Side::kBelow};

// The smallest picture that still counts as a preview: a quarter of each side.
constexpr int kSmallestShare = 4;

int Right(const ScreenRect& r) { return r.left + r.width; }
int Bottom(const ScreenRect& r) { return r.top + r.height; }

// Moves a start coordinate so that a length from it stays within [low, low + span).
int KeptWithin(int start, int length, int low, int span) {
    return std::max(low, std::min(start, low + span - length));
}

// A window of this outer size on that side of main.
ScreenRect On(Side side, ScreenSize size, const ScreenRect& main, const ScreenRect& work) {
    const int level = KeptWithin(main.top, size.height, work.top, work.height);
    switch (side) {
        case Side::kRight: return {Right(main) + WINDOW_GAP, level, size.width, size.height};
        case Side::kLeft: return {main.left - WINDOW_GAP - size.width, level, size.width, size.height};
        case Side::kBelow:
            return {KeptWithin(main.left, size.width, work.left, work.width), Bottom(main) + WINDOW_GAP,
                    size.width, size.height};
    }
    return {};
}

bool Inside(const ScreenRect& r, const ScreenRect& work) {
    return r.left >= work.left && r.top >= work.top && Right(r) <= Right(work) && Bottom(r) <= Bottom(work);
}

// The outer size the work area leaves on that side of main.
ScreenSize Room(Side side, const ScreenRect& main, const ScreenRect& work) {
    switch (side) {
        case Side::kRight: return {Right(work) - Right(main) - WINDOW_GAP, work.height};
        case Side::kLeft: return {main.left - WINDOW_GAP - work.left, work.height};
        case Side::kBelow: return {work.width, Bottom(work) - Bottom(main) - WINDOW_GAP};
    }
    return {};
}

// The widest picture of the same shape, no larger than asked, whose window
// fits the room; its width is 0 when none does.
ScreenSize LargestPictureIn(ScreenSize room, ScreenSize picture, ScreenSize decoration) {
    const std::int64_t by_height =
        static_cast<std::int64_t>(room.height - decoration.height) * picture.width / picture.height;
    const std::int64_t width = std::max<std::int64_t>(
        0, std::min<std::int64_t>({picture.width, room.width - decoration.width, by_height}));
    return {static_cast<int>(width), static_cast<int>(width * picture.height / picture.width)};
}

ScreenSize Outer(ScreenSize picture, ScreenSize decoration) {
    return {picture.width + decoration.width, picture.height + decoration.height};
}

}  // namespace

ScreenRect PlacePreview(const ScreenRect& main, const ScreenRect& work, ScreenSize picture,
                        ScreenSize decoration) {
    const ScreenSize whole = Outer(picture, decoration);
    for (const Side side : kSidesInOrder) {
        const ScreenRect placed = On(side, whole, main, work);
        if (Inside(placed, work)) {
            return placed;
        }
    }
    Side roomiest = Side::kRight;
    ScreenSize largest{0, 0};
    for (const Side side : kSidesInOrder) {
        const ScreenSize fits = LargestPictureIn(Room(side, main, work), picture, decoration);
        if (fits.width > largest.width) {
            largest = fits;
            roomiest = side;
        }
    }
    if (largest.width * kSmallestShare >= picture.width) {
        return On(roomiest, Outer(largest, decoration), main, work);
    }
    const ScreenRect beside = On(roomiest, whole, main, work);
    return {KeptWithin(beside.left, whole.width, work.left, work.width),
            KeptWithin(beside.top, whole.height, work.top, work.height), whole.width, whole.height};
}

}  // namespace lumivex
