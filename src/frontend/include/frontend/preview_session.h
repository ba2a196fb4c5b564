// The preview window's state, the same for every toolkit: the scene of the
// loaded map, the two cameras, the slider's position, the curve of the
// window's own Shadows and Lift sliders, whether clipping is shown, and the
// picture they give. A window maps its events onto these
// calls and shows Image() and StatusText().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"
#include "bsp/face_selection.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"

namespace lumivex {

inline constexpr const char* PREVIEW_TITLE_PREFIX = "Lumivex preview - ";
// The picture's size when the window opens.
inline constexpr std::int32_t PREVIEW_WIDTH = 640;
inline constexpr std::int32_t PREVIEW_HEIGHT = 480;

// The two sliders under the picture, each with its value beside it: Shadows
// over the gamma steps (MIN_GAMMA_STEP to MAX_GAMMA_STEP, shown by
// GammaText), Lift over MIN_LIFT to MAX_LIFT.
inline constexpr const char* PREVIEW_SHADOWS_LABEL = "Shadows";
inline constexpr const char* PREVIEW_LIFT_LABEL = "Lift";

// Beside the sliders: the choice of the visible limit, the stock engine's
// or the full range, and the "Keep hue" check box; both reset with the
// sliders.
inline constexpr const char* PREVIEW_LIMIT_LABEL = "Visible limit";
inline constexpr const char* PREVIEW_STOCK_LIMIT_CHOICE = "188 (stock engine)";
inline constexpr const char* PREVIEW_FULL_RANGE_CHOICE = "255 (full range)";
inline constexpr const char* PREVIEW_KEEP_HUE_LABEL = "Keep hue";

// What those controls choose: where the picture's light stops, and whether
// the picture and the next save keep each sample's hue at the limit.
struct PreviewLimit {
    std::int32_t visible_limit = STOCK_ENGINE_LIMIT;
    bool keep_hue = false;
    friend bool operator==(const PreviewLimit&, const PreviewLimit&) = default;
};

// The limit a choice stands for: false the stock engine's, true the full range.
inline std::int32_t LimitOfChoice(bool full_range) {
    return full_range ? FULL_RANGE_LIMIT : STOCK_ENGINE_LIMIT;
}

// The lift as its slider shows it: "16".
std::string LiftText(std::int32_t lift);

// "Lumivex preview - " and the loaded map's file title.
std::string PreviewTitle();

// What the keys do: arrows and W/A/S/D move, T switches the view, C the
// clipping, V the split between the map as loaded and at the slider.
enum class PreviewKey : std::uint8_t {
    kForward,
    kBack,
    kLeft,
    kRight,
    kSwitchView,
    kSwitchClipping,
    kSwitchSplit
};

// The windows' hint of the mouse and the keys.
inline constexpr const char* PREVIEW_CONTROLS_HINT =
    "Drag to turn, arrow keys or W/A/S/D to move, T: start or top view, C: clipping, V: split before and "
    "after";

// The key a letter stands for, either case; nothing for any other letter.
std::optional<PreviewKey> PreviewKeyOfLetter(char letter);

// A change only records the settings: the picture is drawn and shaded when
// it is next asked for, so a burst of slider steps that arrives before the
// window paints shades one picture, at the last of them, and a burst of
// moves draws one.
class PreviewSession {
  public:
    // The scene of the map loaded now, drawn at PREVIEW_WIDTH x PREVIEW_HEIGHT.
    explicit PreviewSession(PreviewScene scene);
    // The same for a scene built with that sky name, reading no module state.
    PreviewSession(PreviewScene scene, std::string sky_name);

    // Draws anew at the size (clamped to MIN_PICTURE_SIDE..MAX_PICTURE_SIDE).
    void Resize(std::int32_t width, std::int32_t height);
    // The slider position for the next picture.
    void SetSliderPosition(std::int32_t position);
    // The sky field's text: its sky images, found as the map's textures
    // are, from the next picture on; the flat colour for a name a save
    // would refuse or whose images are not all there.
    void SetSkyName(const std::string& sky_name);
    // The curve for the next picture.
    void SetCurve(const LightingCurve& curve);
    const LightingCurve& Curve() const { return curve_; }
    // The limit and the hue rule for the next picture.
    void SetLimit(const PreviewLimit& limit);
    const PreviewLimit& Limit() const { return limit_; }
    // The saturation and tint for the next picture.
    void SetColour(const LightingColour& colour);
    const LightingColour& Colour() const { return colour_; }
    // The faces the settings apply to from the next picture on, outlined,
    // and the text that names them on the status line; the rest drawn as
    // loaded. selected comes from the loaded map on the window's thread.
    void SetSelection(const SelectedFaces& selected, std::string text);
    // The whole map again.
    void ClearSelection();
    bool HasSelection() const { return selection_ != nullptr; }
    void Press(PreviewKey key);
    // A mouse drag by so many pixels: from the start it turns the view, from
    // above it slides the plan under the mouse.
    void Drag(std::int32_t dx, std::int32_t dy);

    // The picture at the last settings, drawn and shaded now if they changed since.
    const RgbImage& Image() const;
    // Brings Image() up to date unless stop reads true first: then false,
    // and the next call does what was left undone.
    bool Paint(StopFlag stop) const;
    // The map face drawn at each pixel of Image(), row by row (-1: none),
    // shared with the shots that show it; brought up to date as Image() is.
    const std::shared_ptr<const std::vector<std::int32_t>>& MapFaces() const;
    // The map face drawn at a pixel of Image(), -1 for none.
    std::int32_t MapFaceAt(std::int32_t x, std::int32_t y) const;
    // True while a step waits for the picture to be shaded.
    bool ShadePending() const { return shade_pending_; }
    // How many pictures were shaded since the session opened.
    std::int64_t ShadedPictures() const { return shaded_pictures_; }
    const PreviewCamera& Camera() const { return view_ == PreviewView::kTop ? top_ : start_; }
    PreviewView View() const { return view_; }
    bool ShowsClipping() const { return show_clipping_; }
    bool ShowsSplit() const { return split_; }
    // "Brightness 1.3, shadows 1.6, lift 16, 0.42% of lighting bytes
    // above 188", ", saturation 60, tint 80,90,130" when the colour is not
    // neutral, ", hue kept" while it is, and " (shown in magenta)"
    // while clipping is shown; split, "Left: as loaded; right: brightness
    // 1.3, ..."; with a selection, "; only " and its text after it all.
    std::string StatusText() const;

  private:
    void Move(double forward, double right);
    void Redraw();
    void Reshade();

    // Before the cameras, which the constructor fits to this size.
    std::int32_t width_ = PREVIEW_WIDTH;
    std::int32_t height_ = PREVIEW_HEIGHT;
    PreviewScene scene_;
    // Drawn and shaded on demand by Image().
    mutable PreviewFrame frame_;
    mutable RgbImage image_;
    mutable bool draw_pending_ = true;
    mutable bool shade_pending_ = true;
    mutable std::int64_t shaded_pictures_ = 0;
    mutable std::shared_ptr<const std::vector<std::int32_t>> map_faces_;
    PreviewCamera start_;
    PreviewCamera top_;
    PreviewView view_ = PreviewView::kStart;
    bool show_clipping_ = false;
    bool split_ = false;
    std::string sky_name_;
    std::int32_t position_ = DEFAULT_SLIDER_POSITION;
    LightingCurve curve_;
    PreviewLimit limit_;
    LightingColour colour_;
    std::shared_ptr<const ShadeSelection> selection_;  // nothing: the whole map
    std::string selection_text_;
};

}  // namespace lumivex
