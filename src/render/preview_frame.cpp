// The frame: a drawing of the scene from a camera into the buffers that
// PreviewFrame keeps, band by band, then pictures shaded from them. Which
// faces are drawn is render/preview_culling.h's, the drawing
// render/preview_projection.h's and the colours render/preview_shading.h's.
#include "render/preview_render.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <new>
#include <optional>

#include "adjust/adjustments.h"
#include "render/preview_bands.h"
#include "render/preview_culling.h"
#include "render/preview_projection.h"
#include "render/preview_rays.h"
#include "render/preview_shading.h"

namespace lumivex {

namespace {

using detail::DepthBuffer;
using detail::DrawingOrder;
using detail::DrawingOrders;
using detail::FrameOf;
using detail::kTileSide;
using detail::NearestFirst;
using detail::ProjectAll;
using detail::Projection;
using detail::Put;
using detail::RasteriseRows;
using detail::RayFrame;
using detail::RecordRows;
using detail::Records;
using detail::ShadeRows;
using detail::ShadeTables;
using detail::SplitInto;
using detail::StopRequested;
using detail::TablesFor;
using detail::WithoutRepeatedLayers;
using detail::WithoutRepeats;

// Rows of a band of the shading.
constexpr std::int32_t kShadeBandRows = 8;

// Rounds up for a non-negative a and a positive b, so leftover rows get a band of their own: 601
// rows in bands of 8 give (601 + 7) / 8 = 76, where plain division would give 75.
std::int32_t CeilDiv(std::int32_t a, std::int32_t b) { return (a + b - 1) / b; }

}  // namespace

// Fills the buffers that Shade, ShadeSplit and FaceAt read, so it must come before them. The
// buffers and layers_ hold indices into scene.faces, so shading needs a scene whose faces are in
// the same order. A drawing cut short by stop leaves the picture incomplete.
void PreviewFrame::Draw(const PreviewScene& scene, const PreviewCamera& camera, std::int32_t width,
                        std::int32_t height, std::int32_t threads, FaceCulling culling, StopFlag stop) {
    camera_ = camera;
    // Everything below uses the clamped sides, never the arguments, so the picture may differ in
    // size from what was asked.
    width_ = std::clamp(width, MIN_PICTURE_SIDE, MAX_PICTURE_SIDE);
    height_ = std::clamp(height, MIN_PICTURE_SIDE, MAX_PICTURE_SIDE);
    const auto pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    // Resized outside the test below, because the height can change while the pixel count does
    // not: 800 by 600 and 600 by 800 both hold 480000 pixels.
    layers_.resize(static_cast<std::size_t>(height_));
    if (pixels_ != pixels) {
        face_ = AllocateLargeArray<std::int32_t>(pixels);
        nearness_ = AllocateLargeArray<double>(pixels);
        recorded_ = AllocateLargeArray<RecordedPixel>(pixels);
        weights_ = AllocateLargeArray<std::array<double, 2>>(pixels);
        if (!face_ || !nearness_ || !recorded_ || !weights_) {
            throw std::bad_alloc();
        }
        pixels_ = pixels;
    }
    const RayFrame frame = FrameOf(camera_, width_, height_);
    // The view from above shows the whole map; a view from an eye, what the
    // game draws there.
    const std::vector<std::uint8_t> in_sight =
        camera_.orthographic ? std::vector<std::uint8_t>{} : FacesInSight(scene.visibility, camera_.position);
    // order[0] holds the opaque faces in the scene's order, order[1] the blended ones, farthest
    // model first. An empty in_sight lets all faces through to the camera test.
    DrawingOrders order = DrawingOrder(scene, frame, in_sight);
    const bool culled = culling == FaceCulling::kHidden;
    if (culled) {
        // Must run while the list is still in the scene's order: the first of several equal faces
        // is kept, the same one that wins a tie in the depth test.
        order[0] = WithoutRepeats(scene, order[0]);
        // Only neighbours in the blended order are merged, so the order of blending holds. If
        // faces 5, 6 and 7 lay the same layer in turn, 5 is kept and layer_repeats_[5] becomes 3.
        order[1] = WithoutRepeatedLayers(scene, order[1], layer_repeats_);
    } else {
        // Counts left from an earlier culled drawing would otherwise reach ShadeRows, which is
        // handed this member.
        layer_repeats_.clear();
    }
    const Projection projection = ProjectAll(scene, frame, width_, height_, threads, order);
    if (culled) {
        // Needs the projection's nearness bounds, and drops faces that projected to nothing. The
        // blended list is not sorted this way, since its order decides the colours.
        order[0] = NearestFirst(projection, frame, std::move(order[0]));
    }
    const DepthBuffer buffer{width_, face_.get(), nearness_.get()};
    const Records records{width_, face_.get(), recorded_.get(), weights_.get()};
    // Atomic because bands on several threads add to it.
    std::atomic<std::int64_t> rasterised{0};
    // Bands a strip of tiles high, taken in turn: the rows of a floor cost
    // many times those of the sky above it.
    SplitInto(CeilDiv(height_, kTileSide), height_, threads,
              [&](std::int32_t row_begin, std::int32_t row_end) {
                  // Must precede the rasterising: nearness left from the last drawing would beat
                  // the new faces. Each band touches only its own rows, of layers_ too, so bands
                  // need no lock.
                  ClearRows(row_begin, row_end);
                  rasterised += RasteriseRows(scene, frame, projection, order, row_begin, row_end, buffer,
                                              culled, stop, layers_);
                  // Recording waits until the band is fully rasterised, as a later face may still
                  // take a pixel from an earlier one.
                  if (!StopRequested(stop)) {
                      RecordRows(scene, frame, row_begin, row_end, records);
                  }
              });
    // A sum over bands, so a face drawn in three bands counts three times.
    rasterised_faces_ = rasterised;
}

// Resets rows [row_begin, row_end): -1 stands for no face, and minus infinity lets any finite
// nearness win the pixel.
void PreviewFrame::ClearRows(std::int32_t row_begin, std::int32_t row_end) {
    const auto first = static_cast<std::ptrdiff_t>(row_begin) * width_;
    const auto last = static_cast<std::ptrdiff_t>(row_end) * width_;
    std::fill(face_.get() + first, face_.get() + last, -1);
    std::fill(nearness_.get() + first, nearness_.get() + last, -std::numeric_limits<double>::infinity());
    for (std::int32_t y = row_begin; y < row_end; ++y) {
        layers_[static_cast<std::size_t>(y)].clear();
    }
}

RgbImage PreviewFrame::Shade(const PreviewScene& scene, float factor, const LightingCurve& curve,
                             bool show_clipping, std::int32_t threads, StopFlag stop) const {
    return Shade(scene, ShadeSettings{factor, curve}, show_clipping, threads, stop);
}

// Changes nothing in the frame, so one drawing can be shaded again with other settings without
// drawing anew.
RgbImage PreviewFrame::Shade(const PreviewScene& scene, const ShadeSettings& settings, bool show_clipping,
                             std::int32_t threads, StopFlag stop) const {
    RgbImage image = BlankImage();
    ShadeColumns(scene, scene.sky, settings, show_clipping, threads, 0, width_, image, stop);
    return image;
}

RgbImage PreviewFrame::BlankImage() const {
    RgbImage image;
    image.width = width_;
    image.height = height_;
    image.pixels.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3, 0);
    return image;
}

// Shades columns [x_begin, x_end) of every row into image, which must already be width_ by
// height_, as BlankImage makes it.
void PreviewFrame::ShadeColumns(const PreviewScene& scene, const std::optional<SkyCube>& sky,
                                const ShadeSettings& settings, bool show_clipping, std::int32_t threads,
                                std::int32_t x_begin, std::int32_t x_end, RgbImage& image,
                                StopFlag stop) const {
    const ShadeTables tables = TablesFor(scene, settings, sky);
    // Built from the same camera and sides as in Draw, so the rays match the recorded pixels.
    const RayFrame frame = FrameOf(camera_, width_, height_);
    // Rows cost what they show (sky is cheap, a lit floor is not), so each
    // thread takes many short bands in turn rather than one long one.
    const Records records{width_, face_.get(), recorded_.get(), weights_.get()};
    SplitInto(CeilDiv(height_, kShadeBandRows), height_, threads,
              [&](std::int32_t row_begin, std::int32_t row_end) {
                  ShadeRows(scene, tables, show_clipping, frame, records, layers_, layer_repeats_, row_begin,
                            row_end, x_begin, x_end, image, stop);
              });
    // Runs after the bands, so that the outline lies over finished colours.
    if (settings.selection && !StopRequested(stop)) {
        detail::OutlineSelection(*settings.selection, face_.get(), x_begin, x_end, image);
    }
}

RgbImage PreviewFrame::ShadeSplit(const PreviewScene& scene, float factor, const LightingCurve& curve,
                                  bool show_clipping, std::int32_t threads, StopFlag stop) const {
    return ShadeSplit(scene, ShadeSettings{factor, curve}, show_clipping, threads, stop);
}

RgbImage PreviewFrame::ShadeSplit(const PreviewScene& scene, const ShadeSettings& settings,
                                  bool show_clipping, std::int32_t threads, StopFlag stop) const {
    // Each half is shaded only where it is shown.
    RgbImage image = BlankImage();
    // For a width of 640 the line is column 320, with columns 0 to 319 on its left and 321 to 639
    // on its right.
    const std::int32_t line = width_ / 2;
    // Takes only the visible limit from the caller's settings; the curve and selection stay at
    // their defaults.
    ShadeSettings loaded;
    loaded.factor = FactorOfPosition(DEFAULT_SLIDER_POSITION);
    loaded.visible_limit = settings.visible_limit;
    ShadeColumns(scene, scene.loaded_sky, loaded, show_clipping, threads, 0, line, image, stop);
    ShadeColumns(scene, scene.sky, settings, show_clipping, threads, line + 1, width_, image, stop);
    const auto row_bytes = static_cast<std::size_t>(width_) * 3;
    for (std::size_t row = 0; row < static_cast<std::size_t>(height_); ++row) {
        Put(image.pixels.data() + row * row_bytes + static_cast<std::size_t>(line) * 3, SPLIT_LINE_COLOUR);
    }
    return image;
}

// Gives -1 both outside the picture and where no opaque face was drawn. Blended faces are not
// found here, and of culled repeats the kept one is reported.
std::int32_t PreviewFrame::FaceAt(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return -1;
    }
    return face_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

RgbImage RenderPreview(const PreviewScene& scene, const PreviewCamera& camera, std::int32_t width,
                       std::int32_t height, float factor, const LightingCurve& curve, bool show_clipping,
                       std::int32_t threads, bool split) {
    return RenderPreview(scene, camera, width, height, ShadeSettings{factor, curve}, show_clipping, threads,
                         split);
}

// The frame lives for this one call; to shade one view several times, keep a PreviewFrame and call
// Draw once.
RgbImage RenderPreview(const PreviewScene& scene, const PreviewCamera& camera, std::int32_t width,
                       std::int32_t height, const ShadeSettings& settings, bool show_clipping,
                       std::int32_t threads, bool split) {
    PreviewFrame frame;
    frame.Draw(scene, camera, width, height, threads);
    return split ? frame.ShadeSplit(scene, settings, show_clipping, threads)
                 : frame.Shade(scene, settings, show_clipping, threads);
}

}  // namespace lumivex
