// Culling, so that the drawing's work follows what can be seen: faces are
// drawn nearest first, and a face is left out of a strip of rows where a
// bound of its nearness shows it behind everything drawn there; a face that
// repeats another's coverage is left out, and a run of blended faces that lay
// the same layer is laid from its first as often. A pixel still goes to the
// nearest face, the first in the scene's order among equals, whatever the
// order of drawing.
#include "render/preview_culling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace lumivex::detail {

namespace {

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

// Colour, texture and additive faces are blended over the opaque picture.
bool IsBlended(const PreviewFace& face) {
    const RenderMode mode = face.rendering.mode;
    return mode == RenderMode::kColour || mode == RenderMode::kTexture || mode == RenderMode::kAdditive;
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

// Whether two blended faces lay the same layer over the same pixels.
bool SameLayer(const PreviewScene& scene, const PreviewFace& a, const PreviewFace& b) {
    return SameCoverage(scene, a, b) && a.texture == b.texture && SameBits(a.s_axis, b.s_axis) &&
           SameBits(a.t_axis, b.t_axis) && a.look == b.look && a.rendering.mode == b.rendering.mode &&
           a.rendering.amount == b.rendering.amount && a.rendering.colour == b.rendering.colour;
}

}  // namespace

OcclusionTiles::OcclusionTiles(const DepthBuffer& buffer, std::int32_t row_begin, std::int32_t row_end)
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

bool OcclusionTiles::Hides(const ProjectedFace& face, const RayFrame& frame, std::int32_t y0,
                           std::int32_t y1) {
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

double OcclusionTiles::Farthest(std::size_t strip, std::int32_t column) {
    const std::size_t tile = strip * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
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

void OcclusionTiles::MeasureStrip(std::size_t strip) {
    if (strip_stale_[strip] != 0) {
        double farthest = std::numeric_limits<double>::infinity();
        for (std::int32_t column = 0; column < columns_; ++column) {
            farthest = std::min(farthest, Farthest(strip, column));
        }
        strip_farthest_[strip] = farthest;
        strip_stale_[strip] = 0;
    }
}

DrawingOrders DrawingOrder(const PreviewScene& scene, const RayFrame& frame,
                           const std::vector<std::uint8_t>& in_sight) {
    std::vector<std::int32_t> opaque;
    std::vector<std::int32_t> blended;
    for (std::size_t i = 0; i < scene.faces.size(); ++i) {
        if ((in_sight.empty() || in_sight[i] != 0) && FacesTheCamera(scene.faces[i], frame)) {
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

// An open table of the kept faces by hash finds the repeats.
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

}  // namespace lumivex::detail
