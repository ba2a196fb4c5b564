// Textures in the form version-30 maps and WAD3 files hold them: a header
// (MipTextureHeader), the four mip levels of palette indices, then a 16-bit
// colour count and that many RGB colours. A WAD3 file is a WadHeader, the
// lumps, and a directory of WadEntry records wherever the header says.
// Every number is little-endian; the records below are laid out as on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/images.h"

namespace lumivex {

inline constexpr std::size_t TEXTURE_NAME_SIZE = 16;

struct MipTextureHeader {
    char name[TEXTURE_NAME_SIZE];  // NUL-padded
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t mip_offsets[4];  // from the record's start; 0 in a map: the pixels are in a WAD
};

struct WadHeader {
    char magic[4];  // "WAD3"
    std::int32_t entry_count;
    std::int32_t directory_offset;
};

struct WadEntry {
    std::int32_t offset;  // of the lump, from the start of the file
    std::int32_t disk_size;
    std::int32_t size;  // once uncompressed
    std::uint8_t type;
    std::uint8_t compression;
    std::uint8_t padding[2];
    char name[TEXTURE_NAME_SIZE];
};

static_assert(sizeof(MipTextureHeader) == 40 && offsetof(MipTextureHeader, width) == 16 &&
              offsetof(MipTextureHeader, height) == 20 && offsetof(MipTextureHeader, mip_offsets) == 24);
static_assert(sizeof(WadHeader) == 12 && offsetof(WadHeader, entry_count) == 4 &&
              offsetof(WadHeader, directory_offset) == 8);
static_assert(sizeof(WadEntry) == 32 && offsetof(WadEntry, disk_size) == 4 && offsetof(WadEntry, size) == 8 &&
              offsetof(WadEntry, type) == 12 && offsetof(WadEntry, compression) == 13 &&
              offsetof(WadEntry, padding) == 14 && offsetof(WadEntry, name) == 16);

inline constexpr std::int64_t MIP_HEADER_SIZE = sizeof(MipTextureHeader);
inline constexpr std::int32_t MAX_TEXTURE_SIDE = 4096;

// A masked texture's name starts with this; its last palette index is
// see-through, as the game draws it.
inline constexpr char MASKED_TEXTURE_PREFIX = '{';
inline constexpr std::uint8_t SEE_THROUGH_INDEX = 255;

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
