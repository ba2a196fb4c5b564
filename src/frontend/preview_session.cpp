// The preview's state over the core's renderer: a slider step shades the
// last drawing again, a move, a turn, a new view or a new size draws anew,
// each when the picture is next asked for.
#include "frontend/preview_session.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "render/sky_cube.h"

namespace lumivex {

namespace {

// One key press moves this far from the start; from above, this share of
// the picture.
constexpr double kStepUnits = 32.0;
// Applied to the width of the ground the picture covers, for steps up and down as well as
// sideways.
constexpr double kStepShare = 0.1;
// A pixel of mouse drag turns the view this many degrees.
constexpr double kDegreesPerPixel = 0.25;

}  // namespace

std::string LiftText(std::int32_t lift) { return std::to_string(lift); }

std::string PreviewTitle() { return std::string(PREVIEW_TITLE_PREFIX) + loaded_title; }

std::optional<PreviewKey> PreviewKeyOfLetter(char letter) {
    switch (letter) {
        case 'W':
        case 'w': return PreviewKey::kForward;
        case 'S':
        case 's': return PreviewKey::kBack;
        case 'A':
        case 'a': return PreviewKey::kLeft;
        case 'D':
        case 'd': return PreviewKey::kRight;
        case 'T':
        case 't': return PreviewKey::kSwitchView;
        case 'C':
        case 'c': return PreviewKey::kSwitchClipping;
        case 'V':
        case 'v': return PreviewKey::kSwitchSplit;
        default: return std::nullopt;
    }
}

PreviewSession::PreviewSession(PreviewScene scene) : PreviewSession(std::move(scene), sky_text) {}

// Members are built in their declaration order, whatever the order here, so scene_, width_ and
// height_ have to be declared before start_ and top_, which read them. The cameras read scene_ and
// not the parameter, which has been moved from by then.
PreviewSession::PreviewSession(PreviewScene scene, std::string sky_name)
    : scene_(std::move(scene)),
      start_(scene_.start),
      top_(TopCamera(scene_, width_, height_)),
      sky_name_(std::move(sky_name)) {
    // This only sets the flags; the first request for the picture does the drawing.
    Redraw();
}

// The given size is clamped, not refused. Any call, even with an unchanged size, replaces the top
// camera whole and so drops earlier moves from above; the start camera keeps its place and angles.
void PreviewSession::Resize(std::int32_t width, std::int32_t height) {
    width_ = std::clamp(width, MIN_PICTURE_SIDE, MAX_PICTURE_SIDE);
    height_ = std::clamp(height, MIN_PICTURE_SIDE, MAX_PICTURE_SIDE);
    // From above, a new size fits the whole world again.
    top_ = TopCamera(scene_, width_, height_);
    Redraw();
}

void PreviewSession::SetSliderPosition(std::int32_t position) {
    position_ = position;
    Reshade();
}

// The name is recorded even when it is refused, so asking for the same one again does no work. A
// refused name leaves the scene without a sky.
void PreviewSession::SetSkyName(const std::string& sky_name) {
    if (sky_name == sky_name_) {
        return;
    }
    sky_name_ = sky_name;
    scene_.sky = SkyNameRefusal(sky_name) ? std::nullopt : LoadSkyCube(scene_.asset_folders, sky_name);
    Reshade();
}

void PreviewSession::SetCurve(const LightingCurve& curve) {
    curve_ = curve;
    Reshade();
}

void PreviewSession::SetLimit(const PreviewLimit& limit) {
    limit_ = limit;
    Reshade();
}

void PreviewSession::SetColour(const LightingColour& colour) {
    colour_ = colour;
    Reshade();
}

// The selection is built once as a const object behind a shared pointer, so the settings made for
// each shading share it. The text is only for StatusText.
void PreviewSession::SetSelection(const SelectedFaces& selected, std::string text) {
    selection_ = std::make_shared<const ShadeSelection>(ShadeSelectionOf(scene_, selected));
    selection_text_ = std::move(text);
    Reshade();
}

// A null selection_ is what means "no selection"; StatusText tests the pointer, not the text.
void PreviewSession::ClearSelection() {
    selection_.reset();
    selection_text_.clear();
    Reshade();
}

namespace {

// Paint and StatusText both take their settings from here, so the share of bytes in the status is
// computed with the values the picture is shaded with.
ShadeSettings SettingsOf(std::int32_t position, const LightingCurve& curve, const PreviewLimit& limit,
                         const LightingColour& colour, std::shared_ptr<const ShadeSelection> selection) {
    return {FactorOfPosition(position), curve, limit.visible_limit, limit.keep_hue, colour,
            std::move(selection)};
}

// The map face drawn at each pixel of the frame.
std::vector<std::int32_t> MapFacesOf(const PreviewScene& scene, const PreviewFrame& frame, std::int32_t width,
                                     std::int32_t height) {
    // Pixels stay at -1 where the frame gives no index into scene.faces. Rows follow one another:
    // in a picture 640 wide, pixel (3, 2) is at 2 * 640 + 3 = 1283.
    std::vector<std::int32_t> faces(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -1);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int32_t face = frame.FaceAt(x, y);
            if (face >= 0 && static_cast<std::size_t>(face) < scene.faces.size()) {
                faces[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] = scene.faces[static_cast<std::size_t>(face)].map_face;
            }
        }
    }
    return faces;
}

}  // namespace

// Keys that change the camera end in Redraw; the two display switches need only Reshade, because
// the drawn frame stays valid.
void PreviewSession::Press(PreviewKey key) {
    switch (key) {
        case PreviewKey::kForward: Move(1.0, 0.0); break;
        case PreviewKey::kBack: Move(-1.0, 0.0); break;
        case PreviewKey::kLeft: Move(0.0, -1.0); break;
        case PreviewKey::kRight: Move(0.0, 1.0); break;
        case PreviewKey::kSwitchView:
            // Each view has a camera of its own, so switching back finds it where it was left,
            // unless Resize has fitted the top one again.
            view_ = view_ == PreviewView::kStart ? PreviewView::kTop : PreviewView::kStart;
            Redraw();
            break;
        case PreviewKey::kSwitchClipping:
            show_clipping_ = !show_clipping_;
            Reshade();
            break;
        case PreviewKey::kSwitchSplit:
            split_ = !split_;
            Reshade();
            break;
    }
}

// From above the ground follows the mouse: at 2 units per pixel, a drag of 10 pixels right moves
// the camera 20 units towards lower x. In the start view, 40 pixels right lower the yaw by 10
// degrees.
void PreviewSession::Drag(std::int32_t dx, std::int32_t dy) {
    if (view_ == PreviewView::kTop) {
        top_.position[0] -= static_cast<double>(dx) * top_.units_per_pixel;
        top_.position[1] += static_cast<double>(dy) * top_.units_per_pixel;
    } else {
        start_.yaw -= static_cast<double>(dx) * kDegreesPerPixel;
        // The limit stops the view short of straight up or down: from 80 degrees, a drag of 60
        // pixels asks for 95 and gets 89. Yaw has no limit and is not wrapped.
        start_.pitch = std::clamp(start_.pitch + static_cast<double>(dy) * kDegreesPerPixel, -89.0, 89.0);
    }
    Redraw();
}

// Computed from the scene and the present settings, not from the picture, so it neither needs nor
// starts a paint.
std::string PreviewSession::StatusText() const {
    const ShadeSettings settings = SettingsOf(position_, curve_, limit_, colour_, selection_);
    std::string text = std::string(split_ ? "Left: as loaded; right: brightness " : "Brightness ") +
                       FactorText(position_) + ", shadows " + GammaText(curve_.gamma_step) + ", lift " +
                       LiftText(curve_.lift) + ", " +
                       ClippedShareText(AboveLimitLightingShare(scene_, settings)) +
                       " of lighting bytes above " + std::to_string(limit_.visible_limit);
    if (!colour_.IsNeutral()) {
        text += ", " + ColourText(colour_);
    }
    if (limit_.keep_hue) {
        text += ", hue kept";
    }
    if (show_clipping_) {
        text += " (shown in magenta)";
    }
    if (selection_) {
        text += "; only " + selection_text_;
    }
    return text;
}

void PreviewSession::Move(double forward, double right) {
    if (view_ == PreviewView::kTop) {
        // With 800 pixels at 2 units each, a step is 800 * 2 * 0.1 = 160 units, so a step shrinks
        // as units_per_pixel does.
        const double across = top_.units_per_pixel * static_cast<double>(width_) * kStepShare;
        top_.position[0] += right * across;
        top_.position[1] += forward * across;
    } else {
        // Movement is level: pitch plays no part and the height stays. At yaw 0, forward adds 32
        // to x and right takes 32 from y; at yaw 90, forward adds 32 to y and right adds 32 to x.
        const double yaw = Radians(start_.yaw);
        start_.position[0] += kStepUnits * (forward * std::cos(yaw) + right * std::sin(yaw));
        start_.position[1] += kStepUnits * (forward * std::sin(yaw) - right * std::cos(yaw));
    }
    Redraw();
}

// A new frame always needs shading as well, so both flags are set; Paint relies on this to renew
// image_ after drawing.
void PreviewSession::Redraw() {
    draw_pending_ = true;
    Reshade();
}

// Only a flag, so several changes between two requests cost one shading.
void PreviewSession::Reshade() { shade_pending_ = true; }

// The reference is to the session's own image, which a later paint replaces; copy it to keep it.
// With no stop flag, the paint runs to its end.
const RgbImage& PreviewSession::Image() const {
    Paint(nullptr);
    return image_;
}

// Works in two stages, drawing and then shading, and skips a stage with nothing pending. Each flag
// is cleared only once its stage has run to the end, so after a false return the next call takes
// up what is left.
bool PreviewSession::Paint(StopFlag stop) const {
    const auto stopped = [stop] { return stop != nullptr && stop->load(); };
    if (draw_pending_) {
        frame_.Draw(scene_, Camera(), width_, height_, 0, FaceCulling::kHidden, stop);
        // The frame may be half drawn here. With draw_pending_ still set, it is drawn again before
        // anything shades it.
        if (stopped()) {
            return false;
        }
        draw_pending_ = false;
        map_faces_ =
            std::make_shared<const std::vector<std::int32_t>>(MapFacesOf(scene_, frame_, width_, height_));
    }
    if (shade_pending_) {
        const ShadeSettings settings = SettingsOf(position_, curve_, limit_, colour_, selection_);
        RgbImage image = split_ ? frame_.ShadeSplit(scene_, settings, show_clipping_, 0, stop)
                                : frame_.Shade(scene_, settings, show_clipping_, 0, stop);
        // The finished frame is kept when shading is abandoned, so a retry without a camera or
        // size change only shades. image_ still holds the last complete picture.
        if (stopped()) {
            return false;
        }
        image_ = std::move(image);
        shade_pending_ = false;
        ++shaded_pictures_;
    }
    return true;
}

// A redraw puts a new vector in place and never alters the old one, so a caller that copies the
// pointer keeps a consistent set of faces.
const std::shared_ptr<const std::vector<std::int32_t>>& PreviewSession::MapFaces() const {
    Paint(nullptr);
    return map_faces_;
}

std::int32_t PreviewSession::MapFaceAt(std::int32_t x, std::int32_t y) const {
    // Asked for before the bounds test, because this paints what is pending and so makes the
    // vector match width_ and height_.
    const std::vector<std::int32_t>& faces = *MapFaces();
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return -1;
    }
    return faces[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

}  // namespace lumivex
