// Textures in the form version-30 maps and WAD3 files hold them: a 40-byte
// header (name, width, height, four mip offsets from the record's start),
// the four mip levels of palette indices, then a 16-bit colour count and
// that many RGB colours. Every number is little-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/preview_scene.h"

namespace lumivex {

inline constexpr std::int64_t MIP_HEADER_SIZE = 40;
inline constexpr std::int32_t MAX_TEXTURE_SIDE = 4096;

// The name in a record's header, up to its first NUL; empty when the record
// is shorter than a header.
std::string MipTextureName(const std::uint8_t* record, std::int64_t size);

// True when the record carries its pixels (a map may only name a texture
// that a WAD file holds).
bool HasMipPixels(const std::uint8_t* record, std::int64_t size);

// Mip level 0 through the record's palette; nothing when any part lies
// outside the record.
std::optional<PreviewTexture> DecodeMipTexture(const std::uint8_t* record, std::int64_t size);

// A WAD3 file: its bytes and the lumps that hold textures.
class WadFile {
  public:
    // Reads and checks the file; nothing when it is missing or malformed.
    static std::optional<WadFile> Open(const std::filesystem::path& path);

    // The texture of that name (letter case ignored), decoded, if present.
    std::optional<PreviewTexture> Find(const std::string& name) const;

  private:
    struct Entry {
        std::string name;
        std::int64_t offset;
        std::int64_t size;
    };
    std::vector<std::uint8_t> bytes_;
    std::vector<Entry> entries_;
};

}  // namespace lumivex
