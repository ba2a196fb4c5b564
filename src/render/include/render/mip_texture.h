// Textures in the form version-30 maps and WAD3 files hold them: a header
// (MipTextureHeader), the four mip levels of palette indices, then a 16-bit
// colour count and that many RGB colours. A WAD3 file is a WadHeader, the
// lumps, and a directory of WadEntry records wherever the header says.
// Every number is little-endian; the records below are laid out as on disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/images.h"
#include "support/stop_flag.h"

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

// A WAD file larger than this is not read at all: beyond any a map maker keeps.
inline constexpr std::int64_t MAX_WAD_FILE_SIZE = std::int64_t{1} << 30;

// A WAD3 file: its bytes, and its texture lumps in a table by name.
class WadFile {
  public:
    // Reads and checks the file; nothing when it is missing, malformed or
    // larger than largest (at most MAX_WAD_FILE_SIZE) bytes, or once stop
    // reads true.
    static std::optional<WadFile> Open(const std::filesystem::path& path,
                                       std::int64_t largest = MAX_WAD_FILE_SIZE, StopFlag stop = nullptr);

    // The texture of that name (letter case folded in ASCII), decoded, if
    // present: the directory's first entry of the name, as the game takes it.
    std::optional<PreviewTexture> Find(const std::string& name) const;

    // The file's size, all of which it holds.
    std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }

  private:
    // A name as Find compares it: folded, NUL-padded (a name holds no NUL).
    using Key = std::array<char, TEXTURE_NAME_SIZE>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    struct Lump {
        std::int64_t offset;
        std::int64_t size;
    };
    static std::optional<Key> KeyOf(const std::string& name);
    // The directory's texture lumps into lumps_; false when stop read true.
    bool IndexLumps(std::int64_t directory, std::int64_t count, StopFlag stop);

    std::vector<std::uint8_t> bytes_;
    std::unordered_map<Key, Lump, KeyHash> lumps_;
};

}  // namespace lumivex
