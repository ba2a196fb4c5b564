// What a drawing leaves out and the order it draws in: the faces that face
// the camera, opaque and blended; repeats of a face cut to the first; the
// opaque nearest first; and the tiles that show a face hidden behind what is
// drawn. For the renderer's own files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/preview_projection.h"

namespace lumivex::detail {

// Rows and columns of a tile of the occlusion test; tile rows start at the
// first row of a band.
inline constexpr std::int32_t kTileSide = 16;

// The farthest nearness drawn so far in each tile of a band of rows, and in
// each strip of tiles (-infinity while a pixel of it is empty), measured
// again only when asked after a pixel of it changed. A face whose most
// nearness over a tile lies below that can take no pixel of it.
class OcclusionTiles {
  public:
    OcclusionTiles(const DepthBuffer& buffer, std::int32_t row_begin, std::int32_t row_end);

    // The last row of the strip that row y lies in.
    std::int32_t StripEnd(std::int32_t y) const {
        return std::min(row_end_ - 1, y + kTileSide - 1 - (y - row_begin_) % kTileSide);
    }

    // Pixels from column x0 to x1 of row y changed.
    void Changed(std::int32_t y, std::int32_t x0, std::int32_t x1) {
        const std::size_t strip = StripOf(y);
        for (std::int32_t column = x0 / kTileSide; column <= x1 / kTileSide; ++column) {
            stale_[strip * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)] = 1;
        }
        strip_stale_[strip] = 1;
    }

    // True when the face can take no pixel of rows [y0, y1], which lie in one
    // strip. The strip's own farthest answers at once while nothing in it
    // changed since it was last measured, which happens after a face it hides:
    // faces behind what is drawn tend to come many together.
    bool Hides(const ProjectedFace& face, const RayFrame& frame, std::int32_t y0, std::int32_t y1);

  private:
    std::size_t StripOf(std::int32_t y) const {
        return static_cast<std::size_t>((y - row_begin_) / kTileSide);
    }

    // The tile's farthest, measured again if it is stale.
    double Farthest(std::size_t strip, std::int32_t column);
    // The strip's farthest, measured again if it is stale.
    void MeasureStrip(std::size_t strip);

    DepthBuffer buffer_;
    std::int32_t row_begin_;
    std::int32_t row_end_;
    std::int32_t columns_;
    std::vector<double> farthest_;
    std::vector<std::uint8_t> stale_;
    std::vector<double> strip_farthest_;
    std::vector<std::uint8_t> strip_stale_;
};

// The faces in sight (in_sight[i] not 0; empty: all) that face the camera:
// the opaque ones in the scene's order; the blended ones back to front by
// the centre of their entity, then in the scene's order.
DrawingOrders DrawingOrder(const PreviewScene& scene, const RayFrame& frame,
                           const std::vector<std::uint8_t>& in_sight);

// The faces of the list but those of the same coverage as an earlier one:
// such a repeat meets the same pixels at the same nearness and so loses each
// to the first.
std::vector<std::int32_t> WithoutRepeats(const PreviewScene& scene, const std::vector<std::int32_t>& faces);

// The blended faces in their order, each run of faces that lay the same
// layer cut to its first, and how long each run is (indexed by face; empty
// when no run is longer than one).
std::vector<std::int32_t> WithoutRepeatedLayers(const PreviewScene& scene,
                                                const std::vector<std::int32_t>& blended,
                                                std::vector<std::int32_t>& repeats);

// The opaque faces that may show, nearest first by the most nearness over
// their part of the picture, in steps of a factor of two and in the scene's
// order within a step, which keeps neighbours together for the caches. From
// above, where little hides a floor, all in the scene's order.
std::vector<std::int32_t> NearestFirst(const Projection& projection, const RayFrame& frame,
                                       std::vector<std::int32_t> faces);

}  // namespace lumivex::detail
