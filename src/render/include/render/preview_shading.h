// What the shading of a drawing needs and does: while drawing, each opaque
// pixel's record (its texel and its place among the lightmap's samples);
// for a picture, its colours at a factor from the records and the rows'
// layers. For the renderer's own files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "adjust/adjustments.h"
#include "render/preview_rays.h"
#include "render/preview_render.h"

namespace lumivex::detail {

// What a picture's shading looks its bytes up in, made once for the
// settings and a sky. The tables of bytes come twice, indexed by whether
// the byte is one that only switchable styles' blocks cover
// (PreviewScene::switchable_only).
struct ShadeTables {
    // With the hue kept or a colour, the lump a save at the settings writes,
    // which the light is read from instead of the scene's (scaled then keeps
    // each byte).
    std::vector<std::uint8_t> hued;
    // With a colour, each byte's product, in place of the product tables.
    std::vector<std::uint16_t> products;
    std::array<ByteTable, 2> scaled{};     // lighting byte -> the byte a save at the factor writes
    ByteTable light{};                     // a style sum, clamped at the limit -> shown light
    std::array<ByteTable, 2> one_style{};  // lighting byte -> shown light, for a face of one lit style
    // Lighting byte as loaded -> its product, which the clip marks add up
    // over a sample's styles and hold against the limit.
    std::array<ProductTable, 2> product{};
    std::int32_t limit = FULL_RANGE_LIMIT;
    const SkyCube* sky = nullptr;  // nothing: the flat SKY_COLOUR

    // The bytes the light is read from.
    const std::uint8_t* Lighting(const PreviewScene& scene) const {
        return hued.empty() ? scene.lighting.data() : hued.data();
    }
};

ShadeTables TablesFor(const PreviewScene& scene, const ShadeSettings& settings,
                      const std::optional<SkyCube>& sky);

// The colour's three bytes at out.
inline void Put(std::uint8_t* out, const std::array<std::uint8_t, 3>& colour) {
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
}

// The drawing's records, written by each band of rows and read by the shading.
struct Records {
    std::int32_t width;
    const std::int32_t* face;
    RecordedPixel* pixels;
    std::array<double, 2>* weights;
};

// Records each pixel of rows [row_begin, row_end) from the face the
// drawing left there: what its shading needs at any factor.
void RecordRows(const PreviewScene& scene, const RayFrame& frame, std::int32_t row_begin,
                std::int32_t row_end, const Records& records);

// Shades columns [x_begin, x_end) of rows [row_begin, row_end) into image
// from the records, then lays each row's layers over them (repeats: for each
// face, how many times its layer is laid; empty: once). No more rows once
// stop is asked.
void ShadeRows(const PreviewScene& scene, const ShadeTables& tables, bool show_clipping,
               const RayFrame& frame, const Records& records,
               const std::vector<std::vector<PreviewLayer>>& layers, const std::vector<std::int32_t>& repeats,
               std::int32_t row_begin, std::int32_t row_end, std::int32_t x_begin, std::int32_t x_end,
               RgbImage& image, StopFlag stop);

}  // namespace lumivex::detail
