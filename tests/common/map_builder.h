// Builds BSP version-30 images in memory for tests: chosen lump contents,
// placement order, alignment, gaps and hand-made header entries.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bsp/bsp_format.h"

namespace lumivex::testing {

using Bytes = std::vector<std::uint8_t>;

// Deterministic, varied bytes (no long runs), so misplaced copies show.
Bytes PatternBytes(std::size_t count, std::uint32_t seed);

// A textures lump: count, offsets, then the given texture bytes.
Bytes TextureLump(const std::vector<std::int32_t>& offsets, const Bytes& texture_bytes = {});

// Entity text as lump bytes, with the terminating NUL unless told otherwise.
Bytes EntityLump(const std::string& text, bool terminate = true);

class MapBuilder {
  public:
    MapBuilder();

    MapBuilder& Version(std::int32_t version);
    MapBuilder& Lump(int lump, Bytes bytes);
    // count records of the lump's record size, filled with pattern bytes.
    MapBuilder& Records(int lump, std::int32_t count);
    MapBuilder& Entities(const std::string& text, bool terminate = true);
    // The order in which lumps are placed in the file (every lump once).
    MapBuilder& Placement(const std::array<int, LUMP_COUNT>& order);
    // Each lump starts at a multiple of this (1 places them back to back).
    MapBuilder& Alignment(int alignment);
    // Bytes of filler put before each lump.
    MapBuilder& Gap(int bytes);
    // Bytes of filler after the last lump.
    MapBuilder& Trailing(int bytes);
    // Overrides the header entry of one lump after layout.
    MapBuilder& Entry(int lump, std::int32_t offset, std::int32_t length);

    const Bytes& LumpBytes(int lump) const { return lumps_[static_cast<std::size_t>(lump)]; }
    Bytes Build() const;
    void WriteTo(const std::filesystem::path& path) const;

  private:
    std::int32_t version_ = BSP_VERSION;
    std::array<Bytes, LUMP_COUNT> lumps_{};
    std::array<int, LUMP_COUNT> placement_{};
    int alignment_ = 4;
    int gap_ = 0;
    int trailing_ = 0;
    std::array<std::optional<std::pair<std::int32_t, std::int32_t>>, LUMP_COUNT> entries_{};
};

// A small map with something in every lump: the counts of the worked layout
// example (3 planes, 2 leaves, 5 vertices, ...), 9 lighting bytes, no
// visibility, a 4-byte textures lump with no textures.
MapBuilder SmallMap(const std::string& entity_text);

// The header entries of an image, in host order.
BspHeader HeaderOf(const Bytes& image);
// The bytes of one lump of an image, as its header entry locates them.
Bytes LumpOf(const Bytes& image, int lump);

Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace lumivex::testing
