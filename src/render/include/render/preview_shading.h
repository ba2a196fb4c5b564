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

// Which of the tables a lighting byte takes: a base block's (or no
// face's), one that only switchable styles' blocks cover
// (PreviewScene::switchable_only), or one outside the selection, as loaded.
inline constexpr std::size_t kBaseByte = 0;
inline constexpr std::size_t kSwitchableByte = 1;
inline constexpr std::size_t kUnselectedByte = 2;
inline constexpr std::size_t kByteKinds = 3;

// What a picture's shading looks its bytes up in, made once for the
// settings and a sky. The tables of bytes come once for each kind of byte.
struct ShadeTables {
    // With the hue kept or a colour, the lump a save at the settings writes,
    // which the light is read from instead of the scene's (scaled then keeps
    // each byte).
    std::vector<std::uint8_t> hued;
    // With a colour, each byte's product, in place of the product tables.
    std::vector<std::uint16_t> products;
    std::array<ByteTable, kByteKinds> scaled{};  // lighting byte -> the byte a save at the factor writes
    ByteTable light{};                           // a style sum, clamped at the limit -> shown light
    std::array<ByteTable, kByteKinds>
        one_style{};  // lighting byte -> shown light, for a face of one lit style
    // Lighting byte as loaded -> its product, which the clip marks add up
    // over a sample's styles and hold against the limit.
    std::array<ProductTable, kByteKinds> product{};
    // With a selection, each lighting byte's kind; else the scene's
    // switchable_only gives it.
    std::vector<std::uint8_t> kinds;
    std::int32_t limit = FULL_RANGE_LIMIT;
    const SkyCube* sky = nullptr;  // nothing: the flat SKY_COLOUR

    // The bytes the light is read from.
    const std::uint8_t* Lighting(const PreviewScene& scene) const {
        return hued.empty() ? scene.lighting.data() : hued.data();
    }
    // The kind of the lighting byte at index.
    std::size_t KindOf(const PreviewScene& scene, std::size_t index) const {
        if (!kinds.empty()) {
            return kinds[index];
        }
        return scene.switchable_only.empty() ? kBaseByte : scene.switchable_only[index];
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

// Marks the edge of the selected faces in columns [x_begin, x_end): each
// pixel of a selected face beside one of an unselected face, or at the
// picture's edge, in SELECTION_OUTLINE_COLOUR.
void OutlineSelection(const ShadeSelection& selection, const std::int32_t* face, std::int32_t x_begin,
                      std::int32_t x_end, RgbImage& image);

}  // namespace lumivex::detail
