// Faces on the screen: each face's corners projected, the rows and columns
// it may cover and a bound of its nearness; then the faces rasterised into a
// band of rows. For the renderer's own files.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/preview_rays.h"
#include "render/preview_render.h"

namespace lumivex::detail {

// A point of the picture in pixel coordinates (the centre of pixel (0, 0) is at
// 0.5, 0.5).
struct PixelPoint {
    double x;
    double y;
};

// An upper bound of the nearness a face gives a pixel: across a plane the
// nearness is affine in the picture's coordinates, so at the pixel centre
// px, py it is at most centre + per_x * (px - centre_x) + per_y * (py -
// centre_y) + margin, the margin covering the rounding of either reckoning.
// An infinite centre bounds nothing.
struct NearnessBound {
    double centre = std::numeric_limits<double>::infinity();
    double per_x = 0.0;
    double per_y = 0.0;
    double margin = 0.0;
};

struct ProjectedFace {
    std::int32_t first = 0;  // into the projected points
    std::int32_t count = 0;  // 0: not drawn
    std::int32_t top = 0;    // first and last row the face may cover
    std::int32_t bottom = -1;
    std::int32_t left = 0;  // first and last column it may cover, within the picture
    std::int32_t right = -1;
    NearnessBound nearness;
};

// The faces of the drawing orders projected, each into its own stretch of
// points; the other faces are not drawn.
struct Projection {
    std::vector<PixelPoint> points;
    std::vector<ProjectedFace> faces;
};

// The faces a drawing draws: the opaque ones, then the blended ones.
using DrawingOrders = std::array<std::vector<std::int32_t>, 2>;

// Whether the face is drawn at all: seen from its front; from above, facing
// up and not sky.
bool FacesTheCamera(const PreviewFace& face, const RayFrame& frame);

// The faces of the orders projected, on up to threads threads.
Projection ProjectAll(const PreviewScene& scene, const RayFrame& frame, std::int32_t width,
                      std::int32_t height, std::int32_t threads, const DrawingOrders& orders);

// The drawing so far: for each pixel the nearest face and how near it is.
struct DepthBuffer {
    std::int32_t width;
    std::int32_t* face;
    double* nearness;
};

// The faces of the orders into rows [row_begin, row_end) of the buffer: the
// nearest opaque face takes each pixel, the first in the scene's order among
// equals, and every pixel where a blended face lies in front of it gains a
// layer in layers, in the order the faces come. Culled, a face is left out
// of a strip of rows where what is drawn there hides it. How many faces had
// pixels tested; no more faces once stop is asked.
std::int64_t RasteriseRows(const PreviewScene& scene, const RayFrame& frame, const Projection& projection,
                           const DrawingOrders& orders, std::int32_t row_begin, std::int32_t row_end,
                           const DepthBuffer& buffer, bool culled, StopFlag stop,
                           std::vector<std::vector<PreviewLayer>>& layers);

}  // namespace lumivex::detail
