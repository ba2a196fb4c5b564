// The lightmap atlas: its blocks from the map store, their packing, and the
// copies between the lighting bytes and the picture.
#include "render/lightmap_atlas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "bsp/face_blocks.h"
#include "bsp/map_store.h"
#include "support/work_pool.h"

namespace lumivex {

namespace {

// Heights up to this are ordered by counting; a taller block (a hostile
// map's) sends the packing to a sort.
constexpr std::int32_t kCountedHeights = 4096;
// Faces a part of the search for blocks takes, and blocks a part of a
// drawing or reading copies: enough that a part outweighs handing it out.
constexpr std::int32_t kFacesAPart = 4096;
constexpr std::size_t kBlocksAPart = 4096;

// Gathers one block for each style of each usable face in bsp_data, packs the blocks on shelves
// into a roughly square picture, and copies samples out to that picture and back. Packing sets the
// x and y that drawing and reading share, so a picture must be read with the same atlas it was
// drawn from. The gutter is written but not read back, so an unchanged picture restores the same
// bytes.
std::int64_t CellWidth(const LightmapBlock& block) { return block.samples_wide + 2 * ATLAS_GUTTER; }
std::int64_t CellHeight(const LightmapBlock& block) { return block.samples_high + 2 * ATLAS_GUTTER; }

// The smallest whole number whose square is at least n, without trusting
// the floating square root's last bit.
std::int64_t CeilSquareRoot(std::int64_t n) {
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
    // Corrects the estimate both ways: for 10 a root of 3 is raised to 4, for 9 it stays 3. The
    // root > 0 test below ends the descent when n is 0.
    while (root * root < n) {
        ++root;
    }
    while (root > 0 && (root - 1) * (root - 1) >= n) {
        --root;
    }
    return root;
}

// The side of a square with the area of all cells, but at least the widest cell, so that each
// block fits on a shelf of its own.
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
bool PacksBefore(const LightmapBlock& first, const LightmapBlock& second) {
    if (first.samples_high != second.samples_high) {
        return first.samples_high > second.samples_high;
    }
    if (first.face != second.face) {
        return first.face < second.face;
    }
    return first.style_slot < second.style_slot;
}

bool ByFaceThenSlot(const std::vector<LightmapBlock>& blocks) {
    return std::is_sorted(blocks.begin(), blocks.end(),
                          [](const LightmapBlock& a, const LightmapBlock& b) {
                              return a.face != b.face ? a.face < b.face : a.style_slot <= b.style_slot;
                          }) &&
           std::adjacent_find(blocks.begin(), blocks.end(),
                              [](const LightmapBlock& a, const LightmapBlock& b) {
                                  return a.face == b.face && a.style_slot == b.style_slot;
                              }) == blocks.end();
}

// Blocks of a map come by face, then slot, each once: then one counting
// pass by height gives the order a sort would, far sooner on the half a
// million blocks of a large map.
std::vector<std::size_t> PackingOrder(const std::vector<LightmapBlock>& blocks) {
    std::vector<std::size_t> order(blocks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::int32_t tallest = 0;
    for (const LightmapBlock& block : blocks) {
        tallest = std::max(tallest, block.samples_high);
    }
    if (tallest > kCountedHeights || !ByFaceThenSlot(blocks)) {
        std::sort(order.begin(), order.end(),
                  [&blocks](std::size_t a, std::size_t b) { return PacksBefore(blocks[a], blocks[b]); });
        return order;
    }
    // starts[h]: where the blocks of height tallest - h begin in the order.
    std::vector<std::size_t> starts(static_cast<std::size_t>(tallest) + 2, 0);
    for (const LightmapBlock& block : blocks) {
        ++starts[static_cast<std::size_t>(tallest - block.samples_high) + 1];
    }
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        order[starts[static_cast<std::size_t>(tallest - blocks[i].samples_high)]++] = i;
    }
    return order;
}

// Also gives the size of the whole picture in bytes, when x is 0 and y is the height.
std::size_t PixelIndex(const RgbImage& image, std::int64_t x, std::int64_t y) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
            static_cast<std::size_t>(x)) *
           LIGHTMAP_SAMPLE_BYTES;
}

// Rows follow each other without padding: in a block 6 wide at offset 100, sample (2, 1) starts at
// 100 + (6 + 2) * 3 = 124.
std::size_t SampleIndex(const LightmapBlock& block, std::int64_t s, std::int64_t t) {
    return static_cast<std::size_t>(block.light_offset +
                                    (t * block.samples_wide + s) * LIGHTMAP_SAMPLE_BYTES);
}

std::size_t RowBytes(const LightmapBlock& block) {
    return static_cast<std::size_t>(block.samples_wide) * LIGHTMAP_SAMPLE_BYTES;
}

// One block's cell: each row of samples with its edge samples repeated
// into the gutter, the gutter's rows repeating the edge rows.
void DrawBlock(const LightmapBlock& block, std::span<const std::uint8_t> lighting, RgbImage& image) {
    const std::int64_t last = block.samples_wide - 1;
    for (std::int64_t y = -ATLAS_GUTTER; y < block.samples_high + ATLAS_GUTTER; ++y) {
        const std::int64_t t = std::clamp<std::int64_t>(y, 0, block.samples_high - 1);
        const std::uint8_t* row = lighting.data() + SampleIndex(block, 0, t);
        std::uint8_t* out = image.pixels.data() + PixelIndex(image, block.x - ATLAS_GUTTER, block.y + y);
        for (std::int64_t g = 0; g < ATLAS_GUTTER; ++g) {
            out = std::copy(row, row + LIGHTMAP_SAMPLE_BYTES, out);
        }
        out = std::copy(row, row + RowBytes(block), out);
        for (std::int64_t g = 0; g < ATLAS_GUTTER; ++g) {
            const std::uint8_t* edge = row + last * LIGHTMAP_SAMPLE_BYTES;
            out = std::copy(edge, edge + LIGHTMAP_SAMPLE_BYTES, out);
        }
    }
}

void ReadBlock(const LightmapBlock& block, const RgbImage& picture, std::span<std::uint8_t> lighting) {
    for (std::int64_t t = 0; t < block.samples_high; ++t) {
        const std::uint8_t* row = picture.pixels.data() + PixelIndex(picture, block.x, block.y + t);
        std::copy(row, row + RowBytes(block),
                  lighting.begin() + static_cast<std::ptrdiff_t>(SampleIndex(block, 0, t)));
    }
}

// True when no two blocks share a lighting byte, so that the order in which
// they are read cannot matter. A map's blocks mostly come in the order of
// their bytes; others are put in that order first.
bool BlocksApart(const std::vector<LightmapBlock>& blocks) {
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    ranges.reserve(blocks.size());
    for (const LightmapBlock& block : blocks) {
        ranges.emplace_back(
            block.light_offset,
            block.light_offset + block.samples_high * static_cast<std::int64_t>(RowBytes(block)));
    }
    const auto overlaps = [](const auto& first, const auto& second) { return second.first < first.second; };
    const auto by_start = [](const auto& first, const auto& second) { return first.first < second.first; };
    if (!std::is_sorted(ranges.begin(), ranges.end(), by_start)) {
        std::sort(ranges.begin(), ranges.end(), by_start);
    }
    return std::adjacent_find(ranges.begin(), ranges.end(), overlaps) == ranges.end();
}

// The blocks in parts of kBlocksAPart, each part on whichever thread is free.
template <typename Copy>
void EachPartOfBlocks(const std::vector<LightmapBlock>& blocks, const Copy& copy) {
    const auto parts = static_cast<std::int32_t>((blocks.size() + kBlocksAPart - 1) / kBlocksAPart);
    RunParts(parts, 0, [&blocks, &copy](std::int32_t part) {
        const std::size_t begin = static_cast<std::size_t>(part) * kBlocksAPart;
        const std::size_t end = std::min(blocks.size(), begin + kBlocksAPart);
        std::for_each(blocks.begin() + static_cast<std::ptrdiff_t>(begin),
                      blocks.begin() + static_cast<std::ptrdiff_t>(end), copy);
    });
}

void AppendBlocksOfFace(std::int32_t i, std::vector<std::array<double, 3>>& corners,
                        std::vector<LightmapBlock>& blocks) {
    const Face& face = bsp_data.faces[static_cast<std::size_t>(i)];
    if (face.light_offset == -1) {
        return;
    }
    const std::optional<LightmapExtents> extents = FaceLightmapExtents(bsp_data, face, corners);
    if (!extents || !StyleBlocksFitLump(face, *extents, bsp_data.lighting_size)) {
        return;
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

}  // namespace

std::vector<LightmapBlock> LightmapBlocksOfLoadedMap() {
    const std::int32_t faces = std::max(bsp_data.num_faces, 0);
    const std::int32_t parts = (faces + kFacesAPart - 1) / kFacesAPart;
    std::vector<std::vector<LightmapBlock>> found(static_cast<std::size_t>(parts));
    RunParts(parts, 0, [&found, faces](std::int32_t part) {
        const std::int32_t end = std::min(faces, (part + 1) * kFacesAPart);
        std::vector<std::array<double, 3>> corners;
        for (std::int32_t i = part * kFacesAPart; i < end; ++i) {
            AppendBlocksOfFace(i, corners, found[static_cast<std::size_t>(part)]);
        }
    });
    std::vector<LightmapBlock> blocks;
    std::size_t count = 0;
    for (const std::vector<LightmapBlock>& some : found) {
        count += some.size();
    }
    blocks.reserve(count);
    for (const std::vector<LightmapBlock>& some : found) {
        blocks.insert(blocks.end(), some.begin(), some.end());
    }
    return blocks;
}

LightmapAtlas PackLightmapAtlas(std::vector<LightmapBlock> blocks) {
    LightmapAtlas atlas;
    atlas.width = ShelfWidth(blocks);
    std::int64_t x = 0;
    std::int64_t shelf_top = 0;
    std::int64_t shelf_height = 0;
    // Only the order of placing is sorted; the blocks themselves stay in the order they were
    // given.
    for (const std::size_t index : PackingOrder(blocks)) {
        LightmapBlock& block = blocks[index];
        // In a width of 20, a third cell of 8 would end at 24 and opens a new shelf. The x > 0
        // test keeps an empty shelf from being closed.
        if (x > 0 && x + CellWidth(block) > atlas.width) {
            shelf_top += shelf_height;
            x = 0;
            shelf_height = 0;
        }
        // The position is that of the block's first sample, with the gutter outside it.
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

// To be asked before drawing, which narrows both sides to 32 bits and allocates the whole picture.
// An atlas without blocks is 0 x 0 and is refused here.
bool IsDrawableAtlas(const LightmapAtlas& atlas) {
    return !atlas.blocks.empty() && atlas.width <= MAX_ATLAS_SIDE && atlas.height <= MAX_ATLAS_SIDE;
}

RgbImage DrawLightmapAtlas(const LightmapAtlas& atlas, std::span<const std::uint8_t> lighting) {
    RgbImage image;
    image.width = static_cast<std::int32_t>(atlas.width);
    image.height = static_cast<std::int32_t>(atlas.height);
    image.pixels.assign(PixelIndex(image, 0, atlas.height), 0);
    // Cells never overlap, so the parts write apart.
    EachPartOfBlocks(atlas.blocks, [&](const LightmapBlock& block) { DrawBlock(block, lighting, image); });
    return image;
}

void ReadLightmapAtlas(const LightmapAtlas& atlas, const RgbImage& picture,
                       std::span<std::uint8_t> lighting) {
    const auto read = [&](const LightmapBlock& block) { ReadBlock(block, picture, lighting); };
    if (BlocksApart(atlas.blocks)) {
        EachPartOfBlocks(atlas.blocks, read);
        return;
    }
    std::for_each(atlas.blocks.begin(), atlas.blocks.end(), read);
}

}  // namespace lumivex
