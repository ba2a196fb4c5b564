// The ray through each pixel of a picture and where it meets a face: its
// distance along the ray and the texture's s and t there. The drawing and the
// shading of render/preview_render.h share these; nothing else should need
// them. Small and called for every pixel, so they are defined here, where
// each of the renderer's files can inline them.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "render/preview_scene.h"

namespace lumivex::detail {

using Vec3 = std::array<double, 3>;

inline double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

inline Vec3 Scaled(const Vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }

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

// The rays of the camera's picture of width x height pixels.
RayFrame FrameOf(const PreviewCamera& camera, std::int32_t width, std::int32_t height);

// The face's plane in world terms (a brush entity's faces are moved by its origin).
inline double WorldDistance(const PreviewFace& face) { return face.distance + Dot(face.normal, face.offset); }

// The ray parameter where the pixel's ray meets the face's plane, or NaN.
inline double HitDistance(const PreviewFace& face, const Vec3& origin, const Vec3& direction) {
    const double along = Dot(face.normal, direction);
    return (WorldDistance(face) - Dot(face.normal, origin)) / along;
}

// The texel of a coordinate on a texture that repeats; exact for any finite
// coordinate, however far out.
inline std::int64_t Wrap(double coordinate, std::int32_t size) {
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
inline std::array<double, 2> TextureCoordinates(const PreviewFace& face, const Vec3& origin,
                                                const Vec3& direction) {
    const double t = HitDistance(face, origin, direction);
    const Vec3 world = Add(origin, Scaled(direction, std::isfinite(t) ? t : 0.0));
    const Vec3 local = {world[0] - face.offset[0], world[1] - face.offset[1], world[2] - face.offset[2]};
    return {Dot(local, {face.s_axis[0], face.s_axis[1], face.s_axis[2]}) + face.s_axis[3],
            Dot(local, {face.t_axis[0], face.t_axis[1], face.t_axis[2]}) + face.t_axis[3]};
}

// The face's texture; nothing where it has no pixels to show.
inline const PreviewTexture* TextureOf(const PreviewScene& scene, const PreviewFace& face) {
    if (face.texture < 0) {
        return nullptr;
    }
    const PreviewTexture& texture = scene.textures[static_cast<std::size_t>(face.texture)];
    return texture.rgb.empty() ? nullptr : &texture;
}

// The texel at s, t of a texture with pixels; nothing where s or t is not finite.
inline std::optional<std::size_t> TexelIndex(const PreviewTexture& texture, const std::array<double, 2>& st) {
    if (!std::isfinite(st[0]) || !std::isfinite(st[1])) {
        return std::nullopt;
    }
    const std::int64_t x = Wrap(st[0], texture.width);
    const std::int64_t y = Wrap(st[1], texture.height);
    return static_cast<std::size_t>(y * texture.width + x);
}

}  // namespace lumivex::detail
