// Decoding of embedded and WAD3 textures, every offset checked against the
// record in 64 bits before it is read.
#include "render/mip_texture.h"

#include <cstddef>
#include <fstream>

#include "support/ascii_case.h"

namespace lumivex {

namespace {

constexpr std::int64_t kNameSize = 16;
constexpr std::int64_t kPaletteMax = 256;
// Beyond any WAD a map maker keeps; a bigger file is not read at all.
constexpr std::int64_t kMaxWadSize = std::int64_t{1} << 30;
constexpr std::int64_t kWadHeaderSize = 12;
constexpr std::int64_t kWadEntrySize = 32;
constexpr std::uint8_t kWadMipTextureType = 0x43;

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::int32_t ReadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32(p)); }

std::string NameOf(const std::uint8_t* bytes, std::int64_t size) {
    std::string name;
    for (std::int64_t i = 0; i < size && bytes[i] != 0; ++i) {
        name.push_back(static_cast<char>(bytes[i]));
    }
    return name;
}

bool Inside(std::int64_t offset, std::int64_t length, std::int64_t size) {
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

}  // namespace

std::string MipTextureName(const std::uint8_t* record, std::int64_t size) {
    if (size < MIP_HEADER_SIZE) {
        return {};
    }
    return NameOf(record, kNameSize);
}

bool HasMipPixels(const std::uint8_t* record, std::int64_t size) {
    return size >= MIP_HEADER_SIZE && ReadU32(record + 24) != 0;
}

std::optional<PreviewTexture> DecodeMipTexture(const std::uint8_t* record, std::int64_t size) {
    if (!HasMipPixels(record, size)) {
        return std::nullopt;
    }
    const std::int64_t width = ReadU32(record + 16);
    const std::int64_t height = ReadU32(record + 20);
    if (width < 1 || height < 1 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) {
        return std::nullopt;
    }
    const std::int64_t level0 = ReadU32(record + 24);
    const std::int64_t level3 = ReadU32(record + 36);
    const std::int64_t palette_at = level3 + (width / 8) * (height / 8);
    if (!Inside(level0, width * height, size) || !Inside(palette_at, 2, size)) {
        return std::nullopt;
    }
    const std::int64_t colours =
        std::int64_t{record[palette_at]} | (std::int64_t{record[palette_at + 1]} << 8);
    if (colours < 1 || colours > kPaletteMax || !Inside(palette_at + 2, colours * 3, size)) {
        return std::nullopt;
    }
    const std::uint8_t* palette = record + palette_at + 2;
    PreviewTexture texture;
    texture.name = NameOf(record, kNameSize);
    texture.width = static_cast<std::int32_t>(width);
    texture.height = static_cast<std::int32_t>(height);
    texture.rgb.resize(static_cast<std::size_t>(width * height * 3));
    const std::uint8_t* indices = record + level0;
    for (std::int64_t i = 0; i < width * height; ++i) {
        // An index past a short palette shows its last colour.
        const std::int64_t colour = indices[i] < colours ? indices[i] : colours - 1;
        for (std::int64_t c = 0; c < 3; ++c) {
            texture.rgb[static_cast<std::size_t>(i * 3 + c)] = palette[colour * 3 + c];
        }
    }
    return texture;
}

std::optional<WadFile> WadFile::Open(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const auto file_size = std::filesystem::file_size(path, error);
    if (error || file_size > static_cast<std::uintmax_t>(kMaxWadSize) ||
        file_size < static_cast<std::uintmax_t>(kWadHeaderSize)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    WadFile wad;
    wad.bytes_.resize(static_cast<std::size_t>(file_size));
    in.read(reinterpret_cast<char*>(wad.bytes_.data()), static_cast<std::streamsize>(file_size));
    if (in.gcount() != static_cast<std::streamsize>(file_size)) {
        return std::nullopt;
    }
    const std::uint8_t* bytes = wad.bytes_.data();
    const auto size = static_cast<std::int64_t>(file_size);
    if (bytes[0] != 'W' || bytes[1] != 'A' || bytes[2] != 'D' || bytes[3] != '3') {
        return std::nullopt;
    }
    const std::int64_t count = ReadI32(bytes + 4);
    const std::int64_t table = ReadI32(bytes + 8);
    if (count < 0 || !Inside(table, count * kWadEntrySize, size)) {
        return std::nullopt;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = bytes + table + i * kWadEntrySize;
        const std::int64_t offset = ReadI32(entry);
        const std::int64_t length = ReadI32(entry + 4);
        // Compressed lumps never occur in practice; they are left out.
        if (entry[12] != kWadMipTextureType || entry[13] != 0 || !Inside(offset, length, size)) {
            continue;
        }
        wad.entries_.push_back(Entry{NameOf(entry + 16, kNameSize), offset, length});
    }
    return wad;
}

std::optional<PreviewTexture> WadFile::Find(const std::string& name) const {
    for (const Entry& entry : entries_) {
        if (EqualsFoldingAscii(entry.name, name.c_str())) {
            std::optional<PreviewTexture> texture =
                DecodeMipTexture(bytes_.data() + entry.offset, entry.size);
            if (texture) {
                texture->name = name;
            }
            return texture;
        }
    }
    return std::nullopt;
}

}  // namespace lumivex
