// Drawing: each face's corners go to the screen (cut at the near plane),
// each picture row takes the span its centre line crosses, and the nearest
// face wins a pixel. Depth and texture coordinates are not interpolated but
// come from the ray through the pixel centre and the face's plane, so they
// are perspective-correct and the same for a pixel in any band of rows.
// What is left out and the order of drawing are render/preview_culling.h's.
#include "render/preview_projection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "render/preview_bands.h"
#include "render/preview_culling.h"

namespace lumivex::detail {

RayFrame FrameOf(const PreviewCamera& camera, std::int32_t width, std::int32_t height) {
    RayFrame frame;
    frame.orthographic = camera.orthographic;
    frame.origin = camera.position;
    frame.centre_x = static_cast<double>(width) / 2.0;
    frame.centre_y = static_cast<double>(height) / 2.0;
    if (camera.orthographic) {
        // Straight down, +x to the right and +y up in the picture.
        frame.forward = {0.0, 0.0, -1.0};
        frame.right = {camera.units_per_pixel, 0.0, 0.0};
        frame.down = {0.0, -camera.units_per_pixel, 0.0};
        return frame;
    }
    const double yaw = Radians(camera.yaw);
    const double pitch = Radians(camera.pitch);
    const Vec3 forward = {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), -std::sin(pitch)};
    const Vec3 right = {std::sin(yaw), -std::cos(yaw), 0.0};
    const Vec3 up = {std::sin(pitch) * std::cos(yaw), std::sin(pitch) * std::sin(yaw), std::cos(pitch)};
    // 90 degrees across: the picture's half width is one unit at depth one.
    const double per_pixel = 2.0 / static_cast<double>(width);
    frame.forward = forward;
    frame.right = Scaled(right, per_pixel);
    frame.down = Scaled(up, -per_pixel);
    return frame;
}

bool FacesTheCamera(const PreviewFace& face, const RayFrame& frame) {
    if (frame.orthographic) {
        // The sky's faces on the tops of walls and roofs would hide the
        // lit floors the view from above is for.
        return face.normal[2] > 0.0 && face.look != FaceLook::kSky;
    }
    return Dot(face.normal, frame.origin) > WorldDistance(face);
}

namespace {

// Nothing nearer the eye than this is drawn (world units).
constexpr double kNearPlane = 1.0;

// Where a world point lies in the camera's terms: x across, y down, z the
// depth along the ray's parameter.
Vec3 ToCamera(const RayFrame& frame, const Vec3& p) {
    const Vec3 d = {p[0] - frame.origin[0], p[1] - frame.origin[1], p[2] - frame.origin[2]};
    const double right_len2 = Dot(frame.right, frame.right);
    const double down_len2 = Dot(frame.down, frame.down);
    return {Dot(d, frame.right) / right_len2, Dot(d, frame.down) / down_len2, Dot(d, frame.forward)};
}

PixelPoint ToScreen(const RayFrame& frame, const Vec3& c) {
    if (frame.orthographic) {
        return {frame.centre_x + c[0], frame.centre_y + c[1]};
    }
    return {frame.centre_x + c[0] / c[2], frame.centre_y + c[1] / c[2]};
}

std::vector<Vec3> CameraCorners(const PreviewScene& scene, const PreviewFace& face, const RayFrame& frame) {
    std::vector<Vec3> corners;
    corners.reserve(static_cast<std::size_t>(face.vertex_count));
    for (std::int32_t i = 0; i < face.vertex_count; ++i) {
        const Vec3& v =
            scene.vertices[static_cast<std::size_t>(face.first_vertex) + static_cast<std::size_t>(i)];
        corners.push_back(ToCamera(frame, Add(v, face.offset)));
    }
    return corners;
}

// The corners on the screen, into out (room for two a corner); how many.
// In perspective the polygon is cut at the near plane first: each edge
// gives at most two points, also for a face that is not convex, as a
// damaged map's may be.
std::int32_t ToScreenPolygon(const std::vector<Vec3>& corners, const RayFrame& frame, PixelPoint* out) {
    std::int32_t count = 0;
    auto emit = [&](const Vec3& c) {
        out[count] = ToScreen(frame, c);
        ++count;
    };
    if (frame.orthographic) {
        for (const Vec3& c : corners) {
            emit(c);
        }
        return count;
    }
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Vec3& a = corners[i];
        const Vec3& b = corners[(i + 1) % corners.size()];
        const bool a_in = a[2] >= kNearPlane;
        const bool b_in = b[2] >= kNearPlane;
        if (a_in) {
            emit(a);
        }
        if (a_in != b_in) {
            const double k = (kNearPlane - a[2]) / (b[2] - a[2]);
            emit({a[0] + (b[0] - a[0]) * k, a[1] + (b[1] - a[1]) * k, kNearPlane});
        }
    }
    return count;
}

// The first and last picture row whose centre line y + 0.5 lies within the
// polygon's top and bottom; nothing when no row does or a point is not finite.
std::optional<std::array<std::int32_t, 2>> RowsCovered(const PixelPoint* points, std::int32_t count,
                                                       std::int32_t height) {
    double top = std::numeric_limits<double>::infinity();
    double bottom = -top;
    for (std::int32_t i = 0; i < count; ++i) {
        const PixelPoint& p = points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            return std::nullopt;
        }
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const double first_row = std::ceil(top - 0.5);
    const double last_row = std::floor(bottom - 0.5);
    if (last_row < 0.0 || first_row > static_cast<double>(height - 1) || first_row > last_row) {
        return std::nullopt;
    }
    return std::array<std::int32_t, 2>{
        static_cast<std::int32_t>(std::max(0.0, first_row)),
        static_cast<std::int32_t>(std::min(static_cast<double>(height - 1), last_row))};
}

// The first and last column whose centre may lie within the polygon's left
// and right, one wider on each side for the rounding of a row's crossings,
// cut to the picture; nothing when the polygon lies beside it. The points
// are finite.
std::optional<std::array<std::int32_t, 2>> ColumnsCovered(const PixelPoint* points, std::int32_t count,
                                                          std::int32_t width) {
    double left = std::numeric_limits<double>::infinity();
    double right = -left;
    for (std::int32_t i = 0; i < count; ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
    }
    const double first_column = std::ceil(left - 0.5) - 1.0;
    const double last_column = std::floor(right - 0.5) + 1.0;
    if (last_column < 0.0 || first_column > static_cast<double>(width - 1)) {
        return std::nullopt;
    }
    return std::array<std::int32_t, 2>{
        static_cast<std::int32_t>(std::max(0.0, first_column)),
        static_cast<std::int32_t>(std::min(static_cast<double>(width - 1), last_column))};
}

// Far more than the few roundings of a pixel's nearness can move it, as a
// share of the size of the terms it is made of.
constexpr double kNearnessSlack = 1e-9;

// The face's nearness as the affine function of the pixel that HitDistance
// rounds: from above, -t = (distance - normal . origin(px, py)) / normal z;
// in perspective, 1 / t = normal . direction(px, py) / (distance - normal .
// eye). The face faces the camera.
NearnessBound NearnessBoundOf(const PreviewFace& face, const RayFrame& frame, std::int32_t width,
                              std::int32_t height) {
    const Vec3& n = face.normal;
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    NearnessBound bound;
    double size = 0.0;
    double divisor = 0.0;
    if (frame.orthographic) {
        divisor = n[2];
        bound.centre = WorldDistance(face) - Dot(n, frame.origin);
        bound.per_x = -Dot(n, frame.right);
        bound.per_y = -Dot(n, frame.down);
        size = std::fabs(WorldDistance(face));
        for (std::size_t i = 0; i < 3; ++i) {
            size += std::fabs(n[i]) * (std::fabs(frame.origin[i]) + std::fabs(frame.right[i]) * w +
                                       std::fabs(frame.down[i]) * h);
        }
    } else {
        divisor = WorldDistance(face) - Dot(n, frame.origin);
        bound.centre = Dot(n, frame.forward);
        bound.per_x = Dot(n, frame.right);
        bound.per_y = Dot(n, frame.down);
        for (std::size_t i = 0; i < 3; ++i) {
            size += std::fabs(n[i]) * (std::fabs(frame.forward[i]) + std::fabs(frame.right[i]) * w +
                                       std::fabs(frame.down[i]) * h);
        }
    }
    bound.centre /= divisor;
    bound.per_x /= divisor;
    bound.per_y /= divisor;
    bound.margin = kNearnessSlack * size / std::fabs(divisor);
    if (!std::isfinite(bound.centre) || !std::isfinite(bound.per_x) || !std::isfinite(bound.per_y) ||
        !std::isfinite(bound.margin)) {
        return NearnessBound{};
    }
    return bound;
}

// Projects one face; its points go to points[first ..]. Faces seen from
// behind, edge-on, wholly behind the near plane or beside the picture are
// not drawn, nor the sky from above.
void ProjectFace(const PreviewScene& scene, std::size_t index, const RayFrame& frame, std::int32_t width,
                 std::int32_t height, std::int32_t first, std::vector<PixelPoint>& points,
                 ProjectedFace& out) {
    out = ProjectedFace{};
    out.first = first;
    const PreviewFace& face = scene.faces[index];
    if (!FacesTheCamera(face, frame)) {
        return;
    }
    PixelPoint* screen = points.data() + first;
    const std::int32_t count = ToScreenPolygon(CameraCorners(scene, face, frame), frame, screen);
    if (count < 3) {
        return;
    }
    const std::optional<std::array<std::int32_t, 2>> rows = RowsCovered(screen, count, height);
    if (!rows) {
        return;
    }
    const std::optional<std::array<std::int32_t, 2>> columns = ColumnsCovered(screen, count, width);
    if (!columns) {
        return;
    }
    out.count = count;
    out.top = (*rows)[0];
    out.bottom = (*rows)[1];
    out.left = (*columns)[0];
    out.right = (*columns)[1];
    out.nearness = NearnessBoundOf(face, frame, width, height);
}

}  // namespace

Projection ProjectAll(const PreviewScene& scene, const RayFrame& frame, std::int32_t width,
                      std::int32_t height, std::int32_t threads, const DrawingOrders& orders) {
    std::vector<std::int32_t> listed;
    for (const std::vector<std::int32_t>& order : orders) {
        listed.insert(listed.end(), order.begin(), order.end());
    }
    std::vector<std::int32_t> first(scene.faces.size(), 0);
    std::int32_t total = 0;
    for (const std::int32_t index : listed) {
        first[static_cast<std::size_t>(index)] = total;
        total += scene.faces[static_cast<std::size_t>(index)].vertex_count * 2;
    }
    Projection projection;
    projection.points.resize(static_cast<std::size_t>(total));
    projection.faces.resize(scene.faces.size());
    Split(static_cast<std::int32_t>(listed.size()), threads, [&](std::int32_t begin, std::int32_t end) {
        for (std::int32_t i = begin; i < end; ++i) {
            const auto index = static_cast<std::size_t>(listed[static_cast<std::size_t>(i)]);
            ProjectFace(scene, index, frame, width, height, first[index], projection.points,
                        projection.faces[index]);
        }
    });
    return projection;
}

namespace {

// Where a row's centre line enters and leaves a polygon.
struct Span {
    double left;
    double right;
};

std::optional<Span> RowSpan(const PixelPoint* corners, std::int32_t count, double line) {
    double left = std::numeric_limits<double>::infinity();
    double right = -left;
    for (std::int32_t i = 0; i < count; ++i) {
        // Each edge in one orientation, so that two faces sharing it find
        // the same crossing.
        PixelPoint a = corners[i];
        PixelPoint b = corners[(i + 1) % count];
        if (b.y < a.y || (b.y == a.y && b.x < a.x)) {
            std::swap(a, b);
        }
        if (line < a.y || line > b.y) {
            continue;
        }
        const double x = a.y == b.y ? a.x : a.x + (b.x - a.x) * ((line - a.y) / (b.y - a.y));
        const double x_far = a.y == b.y ? b.x : x;
        left = std::min(left, x);
        right = std::max(right, x_far);
    }
    if (!(left <= right)) {
        return std::nullopt;
    }
    return Span{left, right};
}

// True where the pixel's ray meets a see-through texel of the face.
bool SeeThroughAt(const PreviewScene& scene, const PreviewFace& face, const Vec3& origin,
                  const Vec3& direction) {
    const PreviewTexture* texture = TextureOf(scene, face);
    if (texture == nullptr || texture->see_through.empty()) {
        return false;
    }
    const std::optional<std::size_t> at = TexelIndex(*texture, TextureCoordinates(face, origin, direction));
    return at && texture->see_through[*at] != 0;
}

// Calls visit(x, at, nearness) for each pixel of the span, in row y, whose
// centre x + 0.5 lies in [left, right) within the picture and whose ray
// meets the face in front of the eye at a texel that is not see-through.
template <typename Visit>
void ForEachHit(const PreviewScene& scene, const PreviewFace& face, const RayFrame& frame, std::int32_t y,
                const Span& span, std::int32_t width, const Visit& visit) {
    const double line = static_cast<double>(y) + 0.5;
    const double columns = static_cast<double>(width);
    const double from = std::clamp(std::ceil(span.left - 0.5), 0.0, columns);
    const double to = std::clamp(std::ceil(span.right - 0.5), 0.0, columns);
    for (auto x = static_cast<std::int32_t>(from); static_cast<double>(x) < to; ++x) {
        const double px = static_cast<double>(x) + 0.5;
        const Vec3 origin = frame.OriginAt(px, line);
        const Vec3 direction = frame.DirectionAt(px, line);
        const double t = HitDistance(face, origin, direction);
        if (!std::isfinite(t) || (!frame.orthographic && !(t > 0.0)) ||
            SeeThroughAt(scene, face, origin, direction)) {
            continue;
        }
        const double nearness = frame.orthographic ? -t : 1.0 / t;
        const std::size_t at =
            static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        visit(x, at, nearness);
    }
}

// Calls fill(index, y, span) for each face of the order and each row of
// [row_begin, row_end) whose centre line crosses it, but for the strips of
// rows where hidden(face, first row, last row) says it can take no pixel;
// how many faces had a strip that was not. No more faces once stop is
// asked, since a face covers at most the whole band.
template <typename Hidden, typename Fill>
std::int64_t ForEachSpan(const Projection& projection, const std::vector<std::int32_t>& order,
                         std::int32_t row_begin, std::int32_t row_end, StopFlag stop,
                         const OcclusionTiles& tiles, const Hidden& hidden, const Fill& fill) {
    std::int64_t rasterised = 0;
    for (const std::int32_t index : order) {
        if (StopRequested(stop)) {
            return rasterised;
        }
        const ProjectedFace& p = projection.faces[static_cast<std::size_t>(index)];
        if (p.count == 0 || p.bottom < row_begin || p.top >= row_end) {
            continue;
        }
        const PixelPoint* corners = projection.points.data() + p.first;
        const std::int32_t top = std::max(p.top, row_begin);
        const std::int32_t bottom = std::min(p.bottom, row_end - 1);
        bool drawn = false;
        for (std::int32_t first = top; first <= bottom;) {
            const std::int32_t last = std::min(bottom, tiles.StripEnd(first));
            if (!hidden(p, first, last)) {
                drawn = true;
                for (std::int32_t y = first; y <= last; ++y) {
                    if (const std::optional<Span> span =
                            RowSpan(corners, p.count, static_cast<double>(y) + 0.5)) {
                        fill(index, y, *span);
                    }
                }
            }
            first = last + 1;
        }
        rasterised += drawn ? 1 : 0;
    }
    return rasterised;
}

// The opaque faces into the rows: the nearest takes each pixel, the first in
// the scene's order among equals.
template <typename Hidden>
std::int64_t DrawOpaqueRows(const PreviewScene& scene, const RayFrame& frame, const Projection& projection,
                            const std::vector<std::int32_t>& opaque, std::int32_t row_begin,
                            std::int32_t row_end, const DepthBuffer& buffer, StopFlag stop,
                            OcclusionTiles& tiles, const Hidden& hidden) {
    return ForEachSpan(projection, opaque, row_begin, row_end, stop, tiles, hidden,
                       [&](std::int32_t index, std::int32_t y, const Span& span) {
                           std::int32_t first_won = buffer.width;
                           std::int32_t last_won = -1;
                           ForEachHit(scene, scene.faces[static_cast<std::size_t>(index)], frame, y, span,
                                      buffer.width, [&](std::int32_t x, std::size_t at, double nearness) {
                                          if (nearness > buffer.nearness[at] ||
                                              (nearness == buffer.nearness[at] && index < buffer.face[at])) {
                                              buffer.nearness[at] = nearness;
                                              buffer.face[at] = index;
                                              first_won = std::min(first_won, x);
                                              last_won = x;
                                          }
                                      });
                           if (last_won >= 0) {
                               tiles.Changed(y, first_won, last_won);
                           }
                       });
}

// The blended faces, in their order, over each row: every pixel where one
// lies in front of the opaque picture gains a layer.
template <typename Hidden>
std::int64_t LayerRows(const PreviewScene& scene, const RayFrame& frame, const Projection& projection,
                       const std::vector<std::int32_t>& blended, std::int32_t row_begin, std::int32_t row_end,
                       const DepthBuffer& buffer, StopFlag stop, const OcclusionTiles& tiles,
                       const Hidden& hidden, std::vector<std::vector<PreviewLayer>>& layers) {
    return ForEachSpan(projection, blended, row_begin, row_end, stop, tiles, hidden,
                       [&](std::int32_t index, std::int32_t y, const Span& span) {
                           ForEachHit(scene, scene.faces[static_cast<std::size_t>(index)], frame, y, span,
                                      buffer.width, [&](std::int32_t x, std::size_t at, double nearness) {
                                          if (nearness > buffer.nearness[at]) {
                                              layers[static_cast<std::size_t>(y)].push_back({x, index});
                                          }
                                      });
                       });
}

}  // namespace

std::int64_t RasteriseRows(const PreviewScene& scene, const RayFrame& frame, const Projection& projection,
                           const DrawingOrders& orders, std::int32_t row_begin, std::int32_t row_end,
                           const DepthBuffer& buffer, bool culled, StopFlag stop,
                           std::vector<std::vector<PreviewLayer>>& layers) {
    OcclusionTiles tiles(buffer, row_begin, row_end);
    const auto hidden = [&](const ProjectedFace& face, std::int32_t first, std::int32_t last) {
        return culled && tiles.Hides(face, frame, first, last);
    };
    std::int64_t rasterised =
        DrawOpaqueRows(scene, frame, projection, orders[0], row_begin, row_end, buffer, stop, tiles, hidden);
    rasterised += LayerRows(scene, frame, projection, orders[1], row_begin, row_end, buffer, stop, tiles,
                            hidden, layers);
    return rasterised;
}

}  // namespace lumivex::detail
