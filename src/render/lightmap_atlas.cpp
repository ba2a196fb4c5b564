// The lightmap atlas: its blocks from the map store, their packing, and the
// copies between the lighting bytes and the picture.
#include "render/lightmap_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "bsp/face_blocks.h"
#include "bsp/map_store.h"

namespace lumivex {

namespace {

std::int64_t CellWidth(const LightmapBlock& block) { return block.samples_wide + 2 * ATLAS_GUTTER; }
std::int64_t CellHeight(const LightmapBlock& block) { return block.samples_high + 2 * ATLAS_GUTTER; }

// The smallest whole number whose square is at least n, without trusting
// the floating square root's last bit.
std::int64_t CeilSquareRoot(std::int64_t n) {
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
    while (root * root < n) {
        ++root;
    }
    while (root > 0 && (root - 1) * (root - 1) >= n) {
        --root;
    }
    return root;
}

std::int64_t ShelfWidth(const std::vector<LightmapBlock>& blocks) {
    std::int64_t widest = 0;
    std::int64_t area = 0;
    for (const LightmapBlock& block : blocks) {
        widest = std::max(widest, CellWidth(block));
        area += CellWidth(block) * CellHeight(block);
    }
    return std::max(widest, CeilSquareRoot(area));
}

// Tallest first; ties by face, then style slot.
std::vector<std::size_t> PackingOrder(const std::vector<LightmapBlock>& blocks) {
    std::vector<std::size_t> order(blocks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&blocks](std::size_t a, std::size_t b) {
        const LightmapBlock& first = blocks[a];
        const LightmapBlock& second = blocks[b];
        if (first.samples_high != second.samples_high) {
            return first.samples_high > second.samples_high;
        }
        if (first.face != second.face) {
            return first.face < second.face;
        }
        return first.style_slot < second.style_slot;
    });
    return order;
}

std::size_t PixelIndex(const RgbImage& image, std::int64_t x, std::int64_t y) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
            static_cast<std::size_t>(x)) *
           LIGHTMAP_SAMPLE_BYTES;
}

std::size_t SampleIndex(const LightmapBlock& block, std::int64_t s, std::int64_t t) {
    return static_cast<std::size_t>(block.light_offset +
                                    (t * block.samples_wide + s) * LIGHTMAP_SAMPLE_BYTES);
}

}  // namespace

std::vector<LightmapBlock> LightmapBlocksOfLoadedMap() {
    std::vector<LightmapBlock> blocks;
    for (std::int32_t i = 0; i < bsp_data.num_faces; ++i) {
        const Face& face = bsp_data.faces[static_cast<std::size_t>(i)];
        if (face.light_offset == -1) {
            continue;
        }
        const std::optional<LightmapExtents> extents = FaceLightmapExtents(bsp_data, face);
        if (!extents || !StyleBlocksFitLump(face, *extents, bsp_data.lighting_size)) {
            continue;
        }
        for (std::int32_t slot = 0; slot < StyleCount(face); ++slot) {
            LightmapBlock block;
            block.face = i;
            block.style_slot = slot;
            block.light_offset = face.light_offset + slot * extents->BlockBytes();
            block.samples_wide = extents->samples_wide;
            block.samples_high = extents->samples_high;
            blocks.push_back(block);
        }
    }
    return blocks;
}

LightmapAtlas PackLightmapAtlas(std::vector<LightmapBlock> blocks) {
    LightmapAtlas atlas;
    atlas.width = ShelfWidth(blocks);
    std::int64_t x = 0;
    std::int64_t shelf_top = 0;
    std::int64_t shelf_height = 0;
    for (const std::size_t index : PackingOrder(blocks)) {
        LightmapBlock& block = blocks[index];
        if (x > 0 && x + CellWidth(block) > atlas.width) {
            shelf_top += shelf_height;
            x = 0;
            shelf_height = 0;
        }
        block.x = x + ATLAS_GUTTER;
        block.y = shelf_top + ATLAS_GUTTER;
        x += CellWidth(block);
        shelf_height = std::max(shelf_height, CellHeight(block));
    }
    atlas.height = shelf_top + shelf_height;
    atlas.blocks = std::move(blocks);
    return atlas;
}

LightmapAtlas LightmapAtlasOfLoadedMap() { return PackLightmapAtlas(LightmapBlocksOfLoadedMap()); }

bool IsDrawableAtlas(const LightmapAtlas& atlas) {
    return !atlas.blocks.empty() && atlas.width <= MAX_ATLAS_SIDE && atlas.height <= MAX_ATLAS_SIDE;
}

RgbImage DrawLightmapAtlas(const LightmapAtlas& atlas, std::span<const std::uint8_t> lighting) {
    RgbImage image;
    image.width = static_cast<std::int32_t>(atlas.width);
    image.height = static_cast<std::int32_t>(atlas.height);
    image.pixels.assign(PixelIndex(image, 0, atlas.height), 0);
    for (const LightmapBlock& block : atlas.blocks) {
        for (std::int64_t y = -ATLAS_GUTTER; y < block.samples_high + ATLAS_GUTTER; ++y) {
            const std::int64_t t = std::clamp<std::int64_t>(y, 0, block.samples_high - 1);
            for (std::int64_t x = -ATLAS_GUTTER; x < block.samples_wide + ATLAS_GUTTER; ++x) {
                const std::int64_t s = std::clamp<std::int64_t>(x, 0, block.samples_wide - 1);
                const std::uint8_t* sample = lighting.data() + SampleIndex(block, s, t);
                std::copy(sample, sample + LIGHTMAP_SAMPLE_BYTES,
                          image.pixels.begin() +
                              static_cast<std::ptrdiff_t>(PixelIndex(image, block.x + x, block.y + y)));
            }
        }
    }
    return image;
}

void ReadLightmapAtlas(const LightmapAtlas& atlas, const RgbImage& picture,
                       std::span<std::uint8_t> lighting) {
    for (const LightmapBlock& block : atlas.blocks) {
        for (std::int64_t t = 0; t < block.samples_high; ++t) {
            for (std::int64_t s = 0; s < block.samples_wide; ++s) {
                const std::uint8_t* pixel =
                    picture.pixels.data() + PixelIndex(picture, block.x + s, block.y + t);
                std::copy(pixel, pixel + LIGHTMAP_SAMPLE_BYTES,
                          lighting.begin() + static_cast<std::ptrdiff_t>(SampleIndex(block, s, t)));
            }
        }
    }
}

}  // namespace lumivex
