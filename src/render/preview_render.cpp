// Drawing: each face's corners go to the screen (cut at the near plane),
// each picture row takes the span its centre line crosses, and the nearest
// face wins a pixel. Depth and texture coordinates are not interpolated but
// come from the ray through the pixel centre and the face's plane, so they
// are perspective-correct and the same for a pixel in any band of rows.
// Threads take disjoint bands of rows; nothing a pixel gets depends on which.
// Faces are drawn nearest first, and a face is left out of a strip of rows
// where a bound of its nearness shows it behind everything drawn there, so
// the work follows what can be seen; a pixel goes to the nearest face, the
// first in the scene's order among equals, whatever the order of drawing.
#include "render/preview_render.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "adjust/adjustments.h"
#include "render/light_curve.h"
#include "render/sky_cube.h"
#include "support/work_pool.h"

namespace lumivex {

namespace {

using Vec3 = std::array<double, 3>;

// Nothing nearer the eye than this is drawn (world units).
constexpr double kNearPlane = 1.0;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

Vec3 Scaled(const Vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }

// The ray through a pixel's centre is origin + t * direction, both affine in
// the pixel's position. Looking in perspective, t is the depth along the
// view axis; looking from above, the drop from the camera's height.
struct RayFrame {
    bool orthographic = false;
    Vec3 origin{};
    Vec3 forward{};
    Vec3 right{};  // per pixel to the right
    Vec3 down{};   // per pixel down
    double centre_x = 0.0;
    double centre_y = 0.0;

    Vec3 OriginAt(double px, double py) const {
        if (!orthographic) {
            return origin;
        }
        return Add(origin, Add(Scaled(right, px - centre_x), Scaled(down, py - centre_y)));
    }
    Vec3 DirectionAt(double px, double py) const {
        if (orthographic) {
            return forward;
        }
        return Add(forward, Add(Scaled(right, px - centre_x), Scaled(down, py - centre_y)));
    }
};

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

// The face's plane in world terms (a brush entity's faces are moved by its origin).
double WorldDistance(const PreviewFace& face) { return face.distance + Dot(face.normal, face.offset); }

// Runs work(begin, end) over [0, total) split into parts of equal length,
// claimed in turn by up to threads threads.
template <typename Work>
void SplitInto(std::int32_t parts, std::int32_t total, std::int32_t threads, const Work& work) {
    parts = std::max(1, std::min(parts, total));
    threads = ThreadsToUse(threads);
    if (parts == 1 || threads == 1) {
        work(0, total);
        return;
    }
    const auto bound = [total, parts](std::int32_t k) {
        return static_cast<std::int32_t>(std::int64_t{total} * k / parts);
    };
    RunParts(parts, threads, [&](std::int32_t k) { work(bound(k), bound(k + 1)); });
}

// One part per thread.
template <typename Work>
void Split(std::int32_t total, std::int32_t threads, const Work& work) {
    SplitInto(ThreadsToUse(threads), total, threads, work);
}

constexpr std::int32_t kShadeBandRows = 8;

std::int32_t CeilDiv(std::int32_t a, std::int32_t b) { return (a + b - 1) / b; }

bool StopRequested(StopFlag stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

// The ray parameter where the pixel's ray meets the face's plane, or NaN.
double HitDistance(const PreviewFace& face, const Vec3& origin, const Vec3& direction) {
    const double along = Dot(face.normal, direction);
    return (WorldDistance(face) - Dot(face.normal, origin)) / along;
}

// Whether the face is drawn at all: seen from its front; from above, facing
// up and not sky.
bool FacesTheCamera(const PreviewFace& face, const RayFrame& frame) {
    if (frame.orthographic) {
        // The sky's faces on the tops of walls and roofs would hide the
        // lit floors the view from above is for.
        return face.normal[2] > 0.0 && face.look != FaceLook::kSky;
    }
    return Dot(face.normal, frame.origin) > WorldDistance(face);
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

// The most nearness the face can give a pixel of columns [x0, x1] and rows
// [y0, y1]; an affine function is largest at a corner.
double MostNearness(const NearnessBound& bound, const RayFrame& frame, std::int32_t x0, std::int32_t x1,
                    std::int32_t y0, std::int32_t y1) {
    const auto across = [&](std::int32_t x) {
        return bound.per_x * (static_cast<double>(x) + 0.5 - frame.centre_x);
    };
    const auto down = [&](std::int32_t y) {
        return bound.per_y * (static_cast<double>(y) + 0.5 - frame.centre_y);
    };
    return bound.centre + std::max(across(x0), across(x1)) + std::max(down(y0), down(y1)) + bound.margin;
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

// The faces of the drawing orders projected, each into its own stretch of
// points; the other faces are not drawn.
struct Projection {
    std::vector<PixelPoint> points;
    std::vector<ProjectedFace> faces;
};

Projection ProjectAll(const PreviewScene& scene, const RayFrame& frame, std::int32_t width,
                      std::int32_t height, std::int32_t threads,
                      const std::array<std::vector<std::int32_t>, 2>& orders) {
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

// The texel of a coordinate on a texture that repeats; exact for any finite
// coordinate, however far out.
std::int64_t Wrap(double coordinate, std::int32_t size) {
    const double whole = std::floor(coordinate);
    // Within 64 bits the integer remainder is fmod's, at a fraction of its cost.
    constexpr double kExactInteger = 0x1p62;
    if (std::fabs(whole) < kExactInteger) {
        const auto texel = static_cast<std::int64_t>(whole);
        if ((size & (size - 1)) == 0) {
            return texel & (size - 1);  // most textures' sides are powers of two
        }
        const std::int64_t r = texel % size;
        return r < 0 ? r + size : r;
    }
    double r = std::fmod(whole, static_cast<double>(size));
    if (r < 0.0) {
        r += static_cast<double>(size);
    }
    return std::min<std::int64_t>(static_cast<std::int64_t>(r), size - 1);
}

// Texture s and t where the pixel's ray meets the face.
std::array<double, 2> TextureCoordinates(const PreviewFace& face, const Vec3& origin, const Vec3& direction) {
    const double t = HitDistance(face, origin, direction);
    const Vec3 world = Add(origin, Scaled(direction, std::isfinite(t) ? t : 0.0));
    const Vec3 local = {world[0] - face.offset[0], world[1] - face.offset[1], world[2] - face.offset[2]};
    return {Dot(local, {face.s_axis[0], face.s_axis[1], face.s_axis[2]}) + face.s_axis[3],
            Dot(local, {face.t_axis[0], face.t_axis[1], face.t_axis[2]}) + face.t_axis[3]};
}

const PreviewTexture* TextureOf(const PreviewScene& scene, const PreviewFace& face) {
    if (face.texture < 0) {
        return nullptr;
    }
    const PreviewTexture& texture = scene.textures[static_cast<std::size_t>(face.texture)];
    return texture.rgb.empty() ? nullptr : &texture;
}

// The texel at s, t of a texture with pixels; nothing where s or t is not finite.
std::optional<std::size_t> TexelIndex(const PreviewTexture& texture, const std::array<double, 2>& st) {
    if (!std::isfinite(st[0]) || !std::isfinite(st[1])) {
        return std::nullopt;
    }
    const std::int64_t x = Wrap(st[0], texture.width);
    const std::int64_t y = Wrap(st[1], texture.height);
    return static_cast<std::size_t>(y * texture.width + x);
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

// Colour, texture and additive faces are blended over the opaque picture.
bool IsBlended(const PreviewFace& face) {
    const RenderMode mode = face.rendering.mode;
    return mode == RenderMode::kColour || mode == RenderMode::kTexture || mode == RenderMode::kAdditive;
}

// The drawing so far: for each pixel the nearest face and how near it is.
struct DepthBuffer {
    std::int32_t width;
    std::int32_t* face;
    double* nearness;
};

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

// Rows and columns of a tile of the occlusion test; tile rows start at the
// first row of a band.
constexpr std::int32_t kTileSide = 16;

// The farthest nearness drawn so far in each tile of a band of rows, and in
// each strip of tiles (-infinity while a pixel of it is empty), measured
// again only when asked after a pixel of it changed. A face whose most
// nearness over a tile lies below that can take no pixel of it.
class OcclusionTiles {
  public:
    OcclusionTiles(const DepthBuffer& buffer, std::int32_t row_begin, std::int32_t row_end)
        : buffer_(buffer),
          row_begin_(row_begin),
          row_end_(row_end),
          columns_((buffer.width + kTileSide - 1) / kTileSide) {
        const std::int32_t strips = (row_end - row_begin + kTileSide - 1) / kTileSide;
        const auto tiles = static_cast<std::size_t>(strips) * static_cast<std::size_t>(columns_);
        farthest_.assign(tiles, -std::numeric_limits<double>::infinity());
        stale_.assign(tiles, 0);
        strip_farthest_.assign(static_cast<std::size_t>(strips), -std::numeric_limits<double>::infinity());
        strip_stale_.assign(static_cast<std::size_t>(strips), 0);
    }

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
    bool Hides(const ProjectedFace& face, const RayFrame& frame, std::int32_t y0, std::int32_t y1) {
        const std::size_t strip = StripOf(y0);
        if (strip_stale_[strip] == 0 &&
            MostNearness(face.nearness, frame, face.left, face.right, y0, y1) < strip_farthest_[strip]) {
            return true;
        }
        for (std::int32_t column = face.left / kTileSide; column <= face.right / kTileSide; ++column) {
            const std::int32_t x0 = std::max(face.left, column * kTileSide);
            const std::int32_t x1 = std::min(face.right, column * kTileSide + kTileSide - 1);
            if (!(MostNearness(face.nearness, frame, x0, x1, y0, y1) < Farthest(strip, column))) {
                return false;
            }
        }
        MeasureStrip(strip);
        return true;
    }

  private:
    std::size_t StripOf(std::int32_t y) const {
        return static_cast<std::size_t>((y - row_begin_) / kTileSide);
    }

    double Farthest(std::size_t strip, std::int32_t column) {
        const std::size_t tile =
            strip * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
        if (stale_[tile] != 0) {
            const std::int32_t y0 = row_begin_ + static_cast<std::int32_t>(strip) * kTileSide;
            const std::int32_t y1 = std::min(row_end_, y0 + kTileSide);
            const std::int32_t x0 = column * kTileSide;
            const std::int32_t x1 = std::min(buffer_.width, x0 + kTileSide);
            double farthest = std::numeric_limits<double>::infinity();
            // An empty pixel settles it.
            for (std::int32_t y = y0; y < y1 && farthest != -std::numeric_limits<double>::infinity(); ++y) {
                const double* row =
                    buffer_.nearness + static_cast<std::size_t>(y) * static_cast<std::size_t>(buffer_.width);
                farthest = std::min(farthest, *std::min_element(row + x0, row + x1));
            }
            farthest_[tile] = farthest;
            stale_[tile] = 0;
        }
        return farthest_[tile];
    }

    void MeasureStrip(std::size_t strip) {
        if (strip_stale_[strip] != 0) {
            double farthest = std::numeric_limits<double>::infinity();
            for (std::int32_t column = 0; column < columns_; ++column) {
                farthest = std::min(farthest, Farthest(strip, column));
            }
            strip_farthest_[strip] = farthest;
            strip_stale_[strip] = 0;
        }
    }

    DepthBuffer buffer_;
    std::int32_t row_begin_;
    std::int32_t row_end_;
    std::int32_t columns_;
    std::vector<double> farthest_;
    std::vector<std::uint8_t> stale_;
    std::vector<double> strip_farthest_;
    std::vector<std::uint8_t> strip_stale_;
};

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

// The faces that face the camera: the opaque ones in the scene's order; the
// blended ones back to front by the centre of their entity, then in the
// scene's order.
std::array<std::vector<std::int32_t>, 2> DrawingOrder(const PreviewScene& scene, const RayFrame& frame) {
    std::vector<std::int32_t> opaque;
    std::vector<std::int32_t> blended;
    for (std::size_t i = 0; i < scene.faces.size(); ++i) {
        if (FacesTheCamera(scene.faces[i], frame)) {
            (IsBlended(scene.faces[i]) ? blended : opaque).push_back(static_cast<std::int32_t>(i));
        }
    }
    const auto depth = [&](std::int32_t index) {
        const std::size_t model =
            static_cast<std::size_t>(scene.faces[static_cast<std::size_t>(index)].model);
        const Vec3& centre = scene.model_centres[model];
        return Dot({centre[0] - frame.origin[0], centre[1] - frame.origin[1], centre[2] - frame.origin[2]},
                   frame.forward);
    };
    std::stable_sort(blended.begin(), blended.end(),
                     [&](std::int32_t a, std::int32_t b) { return depth(a) > depth(b); });
    return {std::move(opaque), std::move(blended)};
}

// Bit for bit: 0.0 and -0.0 differ, a NaN is the same as itself.
bool SameBits(double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

template <std::size_t N>
bool SameBits(const std::array<double, N>& x, const std::array<double, N>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), [](double a, double b) { return SameBits(a, b); });
}

// Whether two faces take the same pixels at the same nearness in every view:
// the same corners, plane and entity's origin, bit for bit, both sky or
// neither (the view from above leaves the sky out), and, where a texture has
// see-through texels, the same texture placed the same way.
bool SameCoverage(const PreviewScene& scene, const PreviewFace& a, const PreviewFace& b) {
    if (a.vertex_count != b.vertex_count || !SameBits(a.normal, b.normal) ||
        !SameBits(a.distance, b.distance) || !SameBits(a.offset, b.offset) ||
        (a.look == FaceLook::kSky) != (b.look == FaceLook::kSky)) {
        return false;
    }
    if (a.first_vertex != b.first_vertex &&
        std::memcmp(&scene.vertices[static_cast<std::size_t>(a.first_vertex)],
                    &scene.vertices[static_cast<std::size_t>(b.first_vertex)],
                    static_cast<std::size_t>(a.vertex_count) * sizeof scene.vertices[0]) != 0) {
        return false;
    }
    const auto has_holes = [&scene](const PreviewFace& face) {
        const PreviewTexture* texture = TextureOf(scene, face);
        return texture != nullptr && !texture->see_through.empty();
    };
    if (has_holes(a) != has_holes(b)) {
        return false;
    }
    return !has_holes(a) ||
           (a.texture == b.texture && SameBits(a.s_axis, b.s_axis) && SameBits(a.t_axis, b.t_axis));
}

// Corners a hash takes, enough to tell faces apart, few enough that a face
// of a thousand corners costs no more.
constexpr std::int32_t kHashedCorners = 4;

// A hash of the first corners and the plane, the same for faces of the same coverage.
std::uint64_t CoverageHash(const PreviewScene& scene, const PreviewFace& face) {
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a, a word at a time
    const auto add = [&hash](double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        hash = (hash ^ bits) * 1099511628211u;
    };
    for (std::int32_t i = 0; i < std::min(face.vertex_count, kHashedCorners); ++i) {
        for (const double c :
             scene.vertices[static_cast<std::size_t>(face.first_vertex) + static_cast<std::size_t>(i)]) {
            add(c);
        }
    }
    for (const double c : face.normal) {
        add(c);
    }
    add(face.distance);
    add(static_cast<double>(face.vertex_count));
    // Mixed down: whole-numbered coordinates leave the low bits alike, and
    // the table takes its slot from them.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdu;
    hash ^= hash >> 33;
    return hash;
}

// The faces of the list but those of the same coverage as an earlier one:
// such a repeat meets the same pixels at the same nearness and so loses each
// to the first. An open table of the kept faces by hash finds them.
std::vector<std::int32_t> WithoutRepeats(const PreviewScene& scene, const std::vector<std::int32_t>& faces) {
    std::size_t slots = 16;
    while (slots < 2 * faces.size()) {
        slots *= 2;
    }
    std::vector<std::int32_t> table(slots, -1);
    std::vector<std::uint64_t> hashes(slots, 0);
    std::vector<std::int32_t> kept;
    kept.reserve(faces.size());
    for (const std::int32_t index : faces) {
        const PreviewFace& face = scene.faces[static_cast<std::size_t>(index)];
        const std::uint64_t hash = CoverageHash(scene, face);
        std::size_t slot = static_cast<std::size_t>(hash) & (slots - 1);
        bool repeat = false;
        for (; !repeat && table[slot] != -1; slot = (slot + 1) & (slots - 1)) {
            repeat = hashes[slot] == hash &&
                     SameCoverage(scene, scene.faces[static_cast<std::size_t>(table[slot])], face);
        }
        if (!repeat) {
            table[slot] = index;
            hashes[slot] = hash;
            kept.push_back(index);
        }
    }
    return kept;
}

// Whether two blended faces lay the same layer over the same pixels.
bool SameLayer(const PreviewScene& scene, const PreviewFace& a, const PreviewFace& b) {
    return SameCoverage(scene, a, b) && a.texture == b.texture && SameBits(a.s_axis, b.s_axis) &&
           SameBits(a.t_axis, b.t_axis) && a.look == b.look && a.rendering.mode == b.rendering.mode &&
           a.rendering.amount == b.rendering.amount && a.rendering.colour == b.rendering.colour;
}

// The blended faces in their order, each run of faces that lay the same
// layer cut to its first, and how long each run is (indexed by face; empty
// when no run is longer than one).
std::vector<std::int32_t> WithoutRepeatedLayers(const PreviewScene& scene,
                                                const std::vector<std::int32_t>& blended,
                                                std::vector<std::int32_t>& repeats) {
    repeats.clear();
    std::vector<std::int32_t> kept;
    for (const std::int32_t index : blended) {
        const PreviewFace& face = scene.faces[static_cast<std::size_t>(index)];
        if (!kept.empty() && SameLayer(scene, scene.faces[static_cast<std::size_t>(kept.back())], face)) {
            if (repeats.empty()) {
                repeats.assign(scene.faces.size(), 1);
            }
            ++repeats[static_cast<std::size_t>(kept.back())];
            continue;
        }
        kept.push_back(index);
    }
    return kept;
}

// The opaque faces that may show, nearest first by the most nearness over
// their part of the picture, in steps of a factor of two and in the scene's
// order within a step, which keeps neighbours together for the caches. From
// above, where little hides a floor, all in the scene's order.
std::vector<std::int32_t> NearestFirst(const Projection& projection, const RayFrame& frame,
                                       std::vector<std::int32_t> faces) {
    std::erase_if(faces, [&](std::int32_t index) {
        return projection.faces[static_cast<std::size_t>(index)].count == 0;
    });
    if (frame.orthographic) {
        return faces;
    }
    std::vector<int> step(projection.faces.size(), 0);
    for (const std::int32_t index : faces) {
        const ProjectedFace& p = projection.faces[static_cast<std::size_t>(index)];
        const double most = MostNearness(p.nearness, frame, p.left, p.right, p.top, p.bottom);
        step[static_cast<std::size_t>(index)] =
            most > 0.0 ? std::ilogb(most) : std::numeric_limits<int>::min();
    }
    std::stable_sort(faces.begin(), faces.end(), [&](std::int32_t a, std::int32_t b) {
        return step[static_cast<std::size_t>(a)] > step[static_cast<std::size_t>(b)];
    });
    return faces;
}

std::uint8_t Mix(std::uint32_t a, std::uint32_t b) {
    // a * b / 255, rounded.
    return static_cast<std::uint8_t>((a * b + 127) / 255);
}

struct ShadeTables {
    ByteTable scaled{};     // lighting byte -> the byte a save at the factor writes
    ByteTable light{};      // a style sum, clamped -> shown light
    ByteTable one_style{};  // lighting byte -> shown light, for a face of one lit style
    std::array<bool, 256> clips{};
    const SkyCube* sky = nullptr;  // nothing: the flat SKY_COLOUR
};

ShadeTables TablesFor(float factor, const LightingCurve& curve, const std::optional<SkyCube>& sky) {
    ShadeTables tables;
    tables.sky = sky ? &*sky : nullptr;
    tables.scaled = LightingTableFor(factor, curve);
    tables.light = LightCurve();
    for (std::size_t i = 0; i < tables.one_style.size(); ++i) {
        tables.one_style[i] = tables.light[tables.scaled[i]];
    }
    tables.clips = ClampedValues(factor, curve);
    return tables;
}

// One coordinate of the lightmap: the lower sample, the weight of the upper
// one and the nearest sample, all within [0, samples).
struct LightAxis {
    std::int64_t lower;
    std::int64_t upper;
    double weight;
    std::int64_t nearest;
};

LightAxis AxisAt(double texture_coordinate, std::int32_t mins, std::int32_t samples) {
    double u = texture_coordinate / 16.0 - static_cast<double>(mins);
    const double last = static_cast<double>(samples - 1);
    // As fmin(last, fmax(0, u)), NaN to 0, without their library calls.
    u = u > 0.0 ? u : 0.0;
    u = u < last ? u : last;
    LightAxis axis;
    axis.lower = static_cast<std::int64_t>(std::floor(u));
    axis.upper = std::min<std::int64_t>(axis.lower + 1, samples - 1);
    axis.weight = u - static_cast<double>(axis.lower);
    axis.nearest = static_cast<std::int64_t>(std::floor(u + 0.5));
    axis.nearest = std::min<std::int64_t>(axis.nearest, samples - 1);
    return axis;
}

void Put(std::uint8_t* out, const std::array<std::uint8_t, 3>& colour) {
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
}

// The face's texel at s, t through the texture curve; the neutral grey
// where the face has no pixels to show.
std::array<std::uint8_t, 3> TexelAt(const PreviewScene& scene, const PreviewFace& face,
                                    const std::array<double, 2>& st) {
    std::array<std::uint8_t, 3> texel = {NEUTRAL_TEXTURE_GREY, NEUTRAL_TEXTURE_GREY, NEUTRAL_TEXTURE_GREY};
    if (const PreviewTexture* texture = TextureOf(scene, face)) {
        if (const std::optional<std::size_t> at = TexelIndex(*texture, st)) {
            const std::uint8_t* p = texture->rgb.data() + *at * 3;
            texel = {p[0], p[1], p[2]};
        }
    }
    const ByteTable& curve = TextureCurve();
    for (std::uint8_t& c : texel) {
        c = curve[c];
    }
    return texel;
}

// RecordedPixel::flags: how the pixel is shaded (neither: its colour as
// is) and, lit, which of the samples around it are other than the lower.
constexpr std::uint8_t kSkyPixel = 1;
constexpr std::uint8_t kLitPixel = 2;
constexpr std::uint8_t kUpperS = 4;     // the upper sample along s is the next one
constexpr std::uint8_t kUpperT = 8;     // along t
constexpr std::uint8_t kNearestS = 16;  // the nearest sample along s is the upper one
constexpr std::uint8_t kNearestT = 32;

// Where a sample's three bytes start in one style block of the face.
std::size_t SampleOffset(const PreviewFace& face, std::int64_t x, std::int64_t y) {
    return static_cast<std::size_t>((y * face.samples_wide + x) * 3);
}

// What shading the face's pixel will need at any factor: its colour, or
// its texel and the four lightmap samples around it with their weights.
void RecordPixel(const PreviewScene& scene, const PreviewFace& face, const Vec3& origin,
                 const Vec3& direction, RecordedPixel& pixel, std::array<double, 2>& weights) {
    pixel = {BACKGROUND_COLOUR, 0, 0};
    weights = {0.0, 0.0};
    if (face.look == FaceLook::kSky) {
        pixel.flags = kSkyPixel;
        return;
    }
    if (face.look == FaceLook::kPlainGrey) {
        pixel.colour = PLAIN_GREY;
        return;
    }
    if (face.look == FaceLook::kUnlit) {
        return;  // the background colour, without a texel to find
    }
    const std::array<double, 2> st = TextureCoordinates(face, origin, direction);
    const std::array<std::uint8_t, 3> texel = TexelAt(scene, face, st);
    if (face.look == FaceLook::kFullBright) {
        pixel.colour = texel;
        return;
    }
    const LightAxis u = AxisAt(st[0], face.light_mins[0], face.samples_wide);
    const LightAxis v = AxisAt(st[1], face.light_mins[1], face.samples_high);
    pixel.colour = texel;
    pixel.flags = static_cast<std::uint8_t>(
        kLitPixel | (u.upper != u.lower ? kUpperS : 0) | (v.upper != v.lower ? kUpperT : 0) |
        (u.nearest != u.lower ? kNearestS : 0) | (v.nearest != v.lower ? kNearestT : 0));
    pixel.sample = static_cast<std::uint32_t>(SampleOffset(face, u.lower, v.lower));
    weights = {u.weight, v.weight};
}

// The drawing's records, written by each band of rows.
struct Records {
    std::int32_t width;
    const std::int32_t* face;
    RecordedPixel* pixels;
    std::array<double, 2>* weights;
};

void RecordRows(const PreviewScene& scene, const RayFrame& frame, std::int32_t row_begin,
                std::int32_t row_end, const Records& records) {
    for (std::int32_t y = row_begin; y < row_end; ++y) {
        const double py = static_cast<double>(y) + 0.5;
        for (std::int32_t x = 0; x < records.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(records.width) +
                                   static_cast<std::size_t>(x);
            const std::int32_t index = records.face[at];
            if (index < 0 || static_cast<std::size_t>(index) >= scene.faces.size()) {
                records.pixels[at] = {BACKGROUND_COLOUR, 0, 0};
                continue;
            }
            const double px = static_cast<double>(x) + 0.5;
            RecordPixel(scene, scene.faces[static_cast<std::size_t>(index)], frame.OriginAt(px, py),
                        frame.DirectionAt(px, py), records.pixels[at], records.weights[at]);
        }
    }
}

// The four samples around a lit pixel: offsets from the lower one in each block.
struct SampleSteps {
    std::size_t s;
    std::size_t t;
};

SampleSteps StepsOf(const PreviewFace& face, const RecordedPixel& pixel) {
    return {(pixel.flags & kUpperS) != 0 ? std::size_t{3} : 0,
            (pixel.flags & kUpperT) != 0 ? static_cast<std::size_t>(face.samples_wide) * 3 : 0};
}

// The shown light of one sample: each lit style's block through the save's
// table, added up and clamped as the game adds styles, then the light curve.
std::array<std::uint8_t, 3> SampleLight(const PreviewScene& scene, const PreviewFace& face,
                                        const ShadeTables& tables, std::size_t at) {
    if (face.light_block_count == 1) {
        const std::uint8_t* sample = scene.lighting.data() + face.light_blocks[0] + at;
        return {tables.one_style[sample[0]], tables.one_style[sample[1]], tables.one_style[sample[2]]};
    }
    std::array<std::uint32_t, 3> sum{};
    for (std::int32_t k = 0; k < face.light_block_count; ++k) {
        const std::uint8_t* sample =
            scene.lighting.data() + face.light_blocks[static_cast<std::size_t>(k)] + at;
        for (std::size_t c = 0; c < 3; ++c) {
            sum[c] += tables.scaled[sample[c]];
        }
    }
    std::array<std::uint8_t, 3> shown{};
    for (std::size_t c = 0; c < 3; ++c) {
        shown[c] = tables.light[std::min<std::uint32_t>(sum[c], 255)];
    }
    return shown;
}

// True when the factor clips a byte of any lit block of the sample nearest
// the pixel.
bool ClipsNearest(const PreviewScene& scene, const PreviewFace& face, const ShadeTables& tables,
                  const RecordedPixel& pixel, const SampleSteps& steps) {
    const std::size_t at = pixel.sample + ((pixel.flags & kNearestS) != 0 ? steps.s : 0) +
                           ((pixel.flags & kNearestT) != 0 ? steps.t : 0);
    for (std::int32_t k = 0; k < face.light_block_count; ++k) {
        const std::uint8_t* nearest =
            scene.lighting.data() + face.light_blocks[static_cast<std::size_t>(k)] + at;
        if (tables.clips[nearest[0]] || tables.clips[nearest[1]] || tables.clips[nearest[2]]) {
            return true;
        }
    }
    return false;
}

// std::lround of a light, which is never negative, without its library
// call: taking the whole part off a double is exact.
std::uint32_t RoundedLight(double light) {
    const auto whole = static_cast<std::uint32_t>(light);
    return light - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// The shown light of the four samples around a lit pixel, lower first.
using CornerLights = std::array<std::array<std::uint8_t, 3>, 4>;

CornerLights CornerLightsOf(const PreviewScene& scene, const PreviewFace& face, const ShadeTables& tables,
                            const RecordedPixel& pixel, const SampleSteps& steps) {
    const std::size_t at = pixel.sample;
    return {SampleLight(scene, face, tables, at), SampleLight(scene, face, tables, at + steps.s),
            SampleLight(scene, face, tables, at + steps.t),
            SampleLight(scene, face, tables, at + steps.s + steps.t)};
}

// The texel times one light. Between four samples alike the weighted sum
// is within 1e-12 of their light and rounds to it, whatever the weights.
std::array<std::uint8_t, 3> TimesLight(const RecordedPixel& pixel, const std::array<std::uint8_t, 3>& light) {
    return {Mix(pixel.colour[0], light[0]), Mix(pixel.colour[1], light[1]), Mix(pixel.colour[2], light[2])};
}

// The same lights as doubles, converted once for the pixels that share them.
using CornerValues = std::array<std::array<double, 3>, 4>;

CornerValues ValuesOf(const CornerLights& corners) {
    CornerValues values{};
    for (std::size_t k = 0; k < corners.size(); ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            values[k][c] = static_cast<double>(corners[k][c]);
        }
    }
    return values;
}

// The texel times the light between the four samples around the pixel.
std::array<std::uint8_t, 3> Lit(const CornerValues& corners, const RecordedPixel& pixel,
                                const std::array<double, 2>& weights) {
    const double ws = weights[0];
    const double wt = weights[1];
    std::array<std::uint8_t, 3> colour{};
    for (std::size_t c = 0; c < 3; ++c) {
        const double top = corners[0][c] * (1.0 - ws) + corners[1][c] * ws;
        const double bottom = corners[2][c] * (1.0 - ws) + corners[3][c] * ws;
        const std::uint32_t shown = RoundedLight(top * (1.0 - wt) + bottom * wt);
        colour[c] = Mix(pixel.colour[c], std::min<std::uint32_t>(shown, 255));
    }
    return colour;
}

// The sky seen along a ray: the cube's image it points into, or the flat colour.
std::array<std::uint8_t, 3> SkyColour(const ShadeTables& tables, const Vec3& direction) {
    return tables.sky != nullptr ? SkyColourToward(*tables.sky, direction) : SKY_COLOUR;
}

// A blended face over the colour already at out: colour and texture mix by
// the amount, additive adds the texture times the amount; all full bright.
void BlendLayer(const PreviewScene& scene, const PreviewFace& face, const ShadeTables& tables,
                const Vec3& origin, const Vec3& direction, std::uint8_t* out) {
    std::array<std::uint8_t, 3> source = face.rendering.colour;
    if (face.rendering.mode != RenderMode::kColour) {
        source = face.look == FaceLook::kSky
                     ? SkyColour(tables, direction)
                     : TexelAt(scene, face, TextureCoordinates(face, origin, direction));
    }
    const std::uint32_t amount = face.rendering.amount;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t behind = out[c];
        if (face.rendering.mode == RenderMode::kAdditive) {
            out[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, behind + Mix(source[c], amount)));
        } else {
            out[c] = static_cast<std::uint8_t>((source[c] * amount + behind * (255 - amount) + 127) / 255);
        }
    }
}

// Shades opaque pixels from their records. Neighbouring pixels mostly lie
// between the same four samples, so the last four looked up are kept.
class RecordShader {
  public:
    RecordShader(const PreviewScene& scene, const ShadeTables& tables, bool show_clipping,
                 const RayFrame& frame)
        : scene_(scene), tables_(tables), show_clipping_(show_clipping), frame_(frame) {}

    void Shade(std::int32_t face, const RecordedPixel& pixel, const std::array<double, 2>& weights, double px,
               double py, std::uint8_t* out) {
        if ((pixel.flags & kSkyPixel) != 0) {
            Put(out, SkyColour(tables_, frame_.DirectionAt(px, py)));
            return;
        }
        if ((pixel.flags & kLitPixel) == 0) {
            Put(out, pixel.colour);
            return;
        }
        const PreviewFace& lit = scene_.faces[static_cast<std::size_t>(face)];
        const SampleSteps steps = StepsOf(lit, pixel);
        if (show_clipping_ && ClipsNearest(scene_, lit, tables_, pixel, steps)) {
            Put(out, CLIPPING_COLOUR);
            return;
        }
        const auto corner_flags = static_cast<std::uint8_t>(pixel.flags & (kUpperS | kUpperT));
        if (face != last_face_ || pixel.sample != last_sample_ || corner_flags != last_flags_) {
            corners_ = CornerLightsOf(scene_, lit, tables_, pixel, steps);
            even_ = corners_[1] == corners_[0] && corners_[2] == corners_[0] && corners_[3] == corners_[0];
            if (!even_) {
                values_ = ValuesOf(corners_);
            }
            last_face_ = face;
            last_sample_ = pixel.sample;
            last_flags_ = corner_flags;
        }
        Put(out, even_ ? TimesLight(pixel, corners_[0]) : Lit(values_, pixel, weights));
    }

  private:
    const PreviewScene& scene_;
    const ShadeTables& tables_;
    bool show_clipping_;
    const RayFrame& frame_;
    std::int32_t last_face_ = -1;
    std::uint32_t last_sample_ = 0;
    std::uint8_t last_flags_ = 0;
    CornerLights corners_{};
    CornerValues values_{};  // of corners_, where they differ
    bool even_ = false;      // the four alike
};

// The row's layers over its opaque pixels, in the order they were drawn.
// A layer laid as often as its face repeats: each lay moves every byte
// toward a fixed point and never back, so once a lay changes nothing the rest
// would not either.
void BlendRepeatedLayer(const PreviewScene& scene, const PreviewFace& face, std::int32_t repeats,
                        const ShadeTables& tables, const Vec3& origin, const Vec3& direction,
                        std::uint8_t* out) {
    for (std::int32_t k = 0; k < repeats; ++k) {
        const std::array<std::uint8_t, 3> before = {out[0], out[1], out[2]};
        BlendLayer(scene, face, tables, origin, direction, out);
        if (before[0] == out[0] && before[1] == out[1] && before[2] == out[2]) {
            return;
        }
    }
}

// repeats: for each face, how many times its layer is laid; empty: once.
// Only the layers over pixels in [x_begin, x_end).
void ShadeLayers(const PreviewScene& scene, const ShadeTables& tables, const RayFrame& frame,
                 const std::vector<PreviewLayer>& layers, const std::vector<std::int32_t>& repeats,
                 std::int32_t y, std::int32_t x_begin, std::int32_t x_end, RgbImage& image) {
    const double py = static_cast<double>(y) + 0.5;
    for (const PreviewLayer& layer : layers) {
        if (layer.x < x_begin || layer.x >= x_end) {
            continue;
        }
        const double px = static_cast<double>(layer.x) + 0.5;
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(layer.x);
        const auto face = static_cast<std::size_t>(layer.face);
        BlendRepeatedLayer(scene, scene.faces[face], repeats.empty() ? 1 : repeats[face], tables,
                           frame.OriginAt(px, py), frame.DirectionAt(px, py), image.pixels.data() + at * 3);
    }
}

}  // namespace

void PreviewFrame::Draw(const PreviewScene& scene, const PreviewCamera& camera, std::int32_t width,
                        std::int32_t height, std::int32_t threads, FaceCulling culling, StopFlag stop) {
    camera_ = camera;
    width_ = std::clamp(width, MIN_PICTURE_SIDE, MAX_PICTURE_SIDE);
    height_ = std::clamp(height, MIN_PICTURE_SIDE, MAX_PICTURE_SIDE);
    const auto pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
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
    std::array<std::vector<std::int32_t>, 2> order = DrawingOrder(scene, frame);
    const bool culled = culling == FaceCulling::kHidden;
    if (culled) {
        order[0] = WithoutRepeats(scene, order[0]);
        order[1] = WithoutRepeatedLayers(scene, order[1], layer_repeats_);
    } else {
        layer_repeats_.clear();
    }
    const Projection projection = ProjectAll(scene, frame, width_, height_, threads, order);
    if (culled) {
        order[0] = NearestFirst(projection, frame, std::move(order[0]));
    }
    const DepthBuffer buffer{width_, face_.get(), nearness_.get()};
    const Records records{width_, face_.get(), recorded_.get(), weights_.get()};
    std::atomic<std::int64_t> rasterised{0};
    // Bands a strip of tiles high, taken in turn: the rows of a floor cost
    // many times those of the sky above it.
    SplitInto(CeilDiv(height_, kTileSide), height_, threads,
              [&](std::int32_t row_begin, std::int32_t row_end) {
                  ClearRows(row_begin, row_end);
                  OcclusionTiles tiles(buffer, row_begin, row_end);
                  const auto hidden = [&](const ProjectedFace& face, std::int32_t first, std::int32_t last) {
                      return culled && tiles.Hides(face, frame, first, last);
                  };
                  rasterised += DrawOpaqueRows(scene, frame, projection, order[0], row_begin, row_end, buffer,
                                               stop, tiles, hidden);
                  rasterised += LayerRows(scene, frame, projection, order[1], row_begin, row_end, buffer,
                                          stop, tiles, hidden, layers_);
                  if (!StopRequested(stop)) {
                      RecordRows(scene, frame, row_begin, row_end, records);
                  }
              });
    rasterised_faces_ = rasterised;
}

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
    RgbImage image = BlankImage();
    ShadeColumns(scene, scene.sky, factor, curve, show_clipping, threads, 0, width_, image, stop);
    return image;
}

RgbImage PreviewFrame::BlankImage() const {
    RgbImage image;
    image.width = width_;
    image.height = height_;
    image.pixels.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3, 0);
    return image;
}

void PreviewFrame::ShadeColumns(const PreviewScene& scene, const std::optional<SkyCube>& sky, float factor,
                                const LightingCurve& curve, bool show_clipping, std::int32_t threads,
                                std::int32_t x_begin, std::int32_t x_end, RgbImage& image,
                                StopFlag stop) const {
    const ShadeTables tables = TablesFor(factor, curve, sky);
    const RayFrame frame = FrameOf(camera_, width_, height_);
    // Rows cost what they show (sky is cheap, a lit floor is not), so each
    // thread takes many short bands in turn rather than one long one.
    SplitInto(CeilDiv(height_, kShadeBandRows), height_, threads,
              [&](std::int32_t row_begin, std::int32_t row_end) {
                  RecordShader shader(scene, tables, show_clipping, frame);
                  for (std::int32_t y = row_begin; y < row_end && !StopRequested(stop); ++y) {
                      const double py = static_cast<double>(y) + 0.5;
                      for (std::int32_t x = x_begin; x < x_end; ++x) {
                          const std::size_t at =
                              static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                              static_cast<std::size_t>(x);
                          shader.Shade(face_[at], recorded_[at], weights_[at], static_cast<double>(x) + 0.5,
                                       py, image.pixels.data() + at * 3);
                      }
                      ShadeLayers(scene, tables, frame, layers_[static_cast<std::size_t>(y)], layer_repeats_,
                                  y, x_begin, x_end, image);
                  }
              });
}

RgbImage PreviewFrame::ShadeSplit(const PreviewScene& scene, float factor, const LightingCurve& curve,
                                  bool show_clipping, std::int32_t threads, StopFlag stop) const {
    // Each half is shaded only where it is shown.
    RgbImage image = BlankImage();
    const std::int32_t line = width_ / 2;
    ShadeColumns(scene, scene.loaded_sky, FactorOfPosition(DEFAULT_SLIDER_POSITION), LightingCurve{},
                 show_clipping, threads, 0, line, image, stop);
    ShadeColumns(scene, scene.sky, factor, curve, show_clipping, threads, line + 1, width_, image, stop);
    const auto row_bytes = static_cast<std::size_t>(width_) * 3;
    for (std::size_t row = 0; row < static_cast<std::size_t>(height_); ++row) {
        Put(image.pixels.data() + row * row_bytes + static_cast<std::size_t>(line) * 3, SPLIT_LINE_COLOUR);
    }
    return image;
}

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
    PreviewFrame frame;
    frame.Draw(scene, camera, width, height, threads);
    return split ? frame.ShadeSplit(scene, factor, curve, show_clipping, threads)
                 : frame.Shade(scene, factor, curve, show_clipping, threads);
}

}  // namespace lumivex
