// The software renderer of the preview: a depth-buffered drawing of the
// scene's opaque faces that records which face each pixel shows and which
// blended faces lie over it, then a shading of those pixels at a brightness
// factor. A slider step only shades again, from what the drawing kept of
// each pixel: its texel and where it falls among the lightmap's samples.
// Both steps may split the picture among threads; the picture is the same
// for any number of them. Both may be told to stop: a window abandons a
// picture that newer settings have overtaken. Once stop reads true they
// return soon, their work left unfinished, and the caller drops it.
// PreviewFrame (preview_frame.cpp) runs the steps of preview_culling.h,
// preview_projection.h and preview_shading.h.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/preview_scene.h"
#include "support/large_block.h"
#include "support/stop_flag.h"

namespace lumivex {

inline constexpr std::int32_t MIN_PICTURE_SIDE = 16;
inline constexpr std::int32_t MAX_PICTURE_SIDE = 8192;

// Colours that are not texture times light.
inline constexpr std::array<std::uint8_t, 3> BACKGROUND_COLOUR = {0, 0, 0};
inline constexpr std::array<std::uint8_t, 3> SKY_COLOUR = {112, 146, 190};
inline constexpr std::array<std::uint8_t, 3> PLAIN_GREY = {128, 128, 128};
inline constexpr std::uint8_t NEUTRAL_TEXTURE_GREY = 128;
// Where a factor clips a sample's bytes.
inline constexpr std::array<std::uint8_t, 3> CLIPPING_COLOUR = {255, 0, 255};
// Around the faces of the selection the settings apply to.
inline constexpr std::array<std::uint8_t, 3> SELECTION_OUTLINE_COLOUR = {255, 200, 0};
// The line between the two halves of a split picture.
inline constexpr std::array<std::uint8_t, 3> SPLIT_LINE_COLOUR = {255, 255, 255};

// A blended face over one pixel of a row.
struct PreviewLayer {
    std::int32_t x;
    std::int32_t face;
};

// What a drawing keeps of an opaque pixel for shading (see
// RecordPixel in render/preview_shading.cpp): nothing in it depends on the
// factor, the curve or the sky. Left uninitialised until a drawing writes it.
struct RecordedPixel {
    std::array<std::uint8_t, 3> colour;  // lit: the texel; sky: unused; else the colour shown
    std::uint8_t flags;
    std::uint32_t sample;  // lit: the lower sample's offset in each of the face's blocks
};

// Which faces a drawing rasterises; the picture is the same either way.
enum class FaceCulling : std::uint8_t {
    kHidden,  // leaves out faces beside the view, behind what is drawn or repeating another (a
              // repeated blended face: laid again, once rasterised)
    kNone,    // every face that reaches the picture, in the scene's order: what tests and benchmarks
              // compare with
};

class PreviewFrame {
  public:
    // threads 0: as many as the machine has.
    void Draw(const PreviewScene& scene, const PreviewCamera& camera, std::int32_t width, std::int32_t height,
              std::int32_t threads = 0, FaceCulling culling = FaceCulling::kHidden, StopFlag stop = nullptr);

    // How many faces the last drawing tested pixels of; a face counts once in
    // each band of rows it was tested in.
    std::int64_t RasterisedFaces() const { return rasterised_faces_; }

    // Shades the last drawing, of the same scene, at the factor after the curve.
    RgbImage Shade(const PreviewScene& scene, float factor, const LightingCurve& curve, bool show_clipping,
                   std::int32_t threads = 0, StopFlag stop = nullptr) const;
    RgbImage Shade(const PreviewScene& scene, const ShadeSettings& settings, bool show_clipping,
                   std::int32_t threads = 0, StopFlag stop = nullptr) const;

    // The map as loaded (factor 1.0, no curve, the sky as loaded) on the
    // left, at the factor after the curve on the right, and a line of
    // SPLIT_LINE_COLOUR in column width / 2.
    RgbImage ShadeSplit(const PreviewScene& scene, float factor, const LightingCurve& curve,
                        bool show_clipping, std::int32_t threads = 0, StopFlag stop = nullptr) const;
    // The same at the settings; the left half at the settings' visible
    // limit too, without the hue rule.
    RgbImage ShadeSplit(const PreviewScene& scene, const ShadeSettings& settings, bool show_clipping,
                        std::int32_t threads = 0, StopFlag stop = nullptr) const;

    // The face drawn at a pixel, -1 for none.
    std::int32_t FaceAt(std::int32_t x, std::int32_t y) const;

  private:
    // Shades columns [x_begin, x_end) of image with the sky given in place
    // of the scene's own.
    void ShadeColumns(const PreviewScene& scene, const std::optional<SkyCube>& sky,
                      const ShadeSettings& settings, bool show_clipping, std::int32_t threads,
                      std::int32_t x_begin, std::int32_t x_end, RgbImage& image, StopFlag stop) const;
    RgbImage BlankImage() const;
    // No face and no layers in rows [row_begin, row_end).
    void ClearRows(std::int32_t row_begin, std::int32_t row_end);

    PreviewCamera camera_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    // Per pixel: the face drawn there, its nearness (larger is nearer) and,
    // for shading again, what RecordPixel found and, lit, the weights of the
    // upper samples along s and t. Tens of megabytes for a large picture, so
    // they are neither cleared at once nor made anew for a drawing of the
    // same size: each band of rows clears and faults in its own.
    std::size_t pixels_ = 0;
    LargeArray<std::int32_t> face_;
    LargeArray<double> nearness_;
    LargeArray<RecordedPixel> recorded_;
    LargeArray<std::array<double, 2>> weights_;
    // For each row, the blended faces in front of its opaque pixels, back to front.
    std::vector<std::vector<PreviewLayer>> layers_;
    // For each face, how many times its layer is laid; empty: once.
    std::vector<std::int32_t> layer_repeats_;
    std::int64_t rasterised_faces_ = 0;
};

// Draws and shades at once; split: as PreviewFrame::ShadeSplit.
RgbImage RenderPreview(const PreviewScene& scene, const PreviewCamera& camera, std::int32_t width,
                       std::int32_t height, float factor, const LightingCurve& curve, bool show_clipping,
                       std::int32_t threads = 0, bool split = false);
RgbImage RenderPreview(const PreviewScene& scene, const PreviewCamera& camera, std::int32_t width,
                       std::int32_t height, const ShadeSettings& settings, bool show_clipping,
                       std::int32_t threads = 0, bool split = false);

}  // namespace lumivex
