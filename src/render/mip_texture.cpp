// Decoding of embedded and WAD3 textures, every offset checked against the
// record in 64 bits before it is read.
#include "render/mip_texture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>

#include "support/ascii_case.h"
#include "support/little_endian.h"

namespace lumivex {

namespace {

constexpr std::int64_t kPaletteMax = 256;
// A WAD is read, and its directory indexed, this much at a time between
// looks at the stop flag.
constexpr std::int64_t kReadPiece = std::int64_t{16} << 20;
constexpr std::int64_t kEntriesBetweenStops = 65536;
constexpr std::uint8_t kWadMipTextureType = 0x43;
constexpr char kWadMagic[] = {'W', 'A', 'D', '3'};
// Signed and 64 bits wide, so that the directory's length, count times this, is worked out in 64
// bits from the 32-bit count of the header.
constexpr std::int64_t kWadEntrySize = sizeof(WadEntry);

// The name up to its first NUL.
std::string NameOf(const char (&bytes)[TEXTURE_NAME_SIZE]) {
    // A name that fills the whole field has no NUL, so the field's size ends the loop too.
    std::string name;
    for (std::size_t i = 0; i < TEXTURE_NAME_SIZE && bytes[i] != 0; ++i) {
        name.push_back(bytes[i]);
    }
    return name;
}

// Each reads a record whose bytes are known to be there, into host order.
MipTextureHeader ReadMipHeader(const std::uint8_t* record) {
    // Fields are read one by one at their offsets instead of through a cast pointer, since a
    // record may start at any byte of its lump and its numbers are little-endian whatever the
    // host.
    MipTextureHeader header{};
    std::memcpy(header.name, record + offsetof(MipTextureHeader, name), sizeof header.name);
    header.width = ReadLittleEndian<std::uint32_t>(record + offsetof(MipTextureHeader, width));
    header.height = ReadLittleEndian<std::uint32_t>(record + offsetof(MipTextureHeader, height));
    for (std::size_t level = 0; level < std::size(header.mip_offsets); ++level) {
        header.mip_offsets[level] = ReadLittleEndian<std::uint32_t>(
            record + offsetof(MipTextureHeader, mip_offsets) + level * sizeof(std::uint32_t));
    }
    return header;
}

// The count and the directory's offset stay signed, so a negative one reaches the checks in
// WadFile::Open as negative and is refused there.
WadHeader ReadWadHeader(const std::uint8_t* file) {
    WadHeader header{};
    std::memcpy(header.magic, file + offsetof(WadHeader, magic), sizeof header.magic);
    header.entry_count = ReadLittleEndian<std::int32_t>(file + offsetof(WadHeader, entry_count));
    header.directory_offset = ReadLittleEndian<std::int32_t>(file + offsetof(WadHeader, directory_offset));
    return header;
}

WadEntry ReadWadEntry(const std::uint8_t* record) {
    WadEntry entry{};
    entry.offset = ReadLittleEndian<std::int32_t>(record + offsetof(WadEntry, offset));
    entry.disk_size = ReadLittleEndian<std::int32_t>(record + offsetof(WadEntry, disk_size));
    entry.size = ReadLittleEndian<std::int32_t>(record + offsetof(WadEntry, size));
    entry.type = record[offsetof(WadEntry, type)];
    entry.compression = record[offsetof(WadEntry, compression)];
    std::memcpy(entry.name, record + offsetof(WadEntry, name), sizeof entry.name);
    return entry;
}

// A null flag never stops anything. Relaxed order is enough because only the flag's own value is
// acted on.
bool Stopped(StopFlag stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

// Whether length bytes from offset lie within size bytes. The subtraction comes after offset <=
// size is known, so no sum can overflow: with size 100 and offset 90, length 10 passes and 11 does
// not. An empty range at the very end passes.
bool Inside(std::int64_t offset, std::int64_t length, std::int64_t size) {
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

// Each palette index of level 0 as its RGB colour.
std::vector<std::uint8_t> ThroughPalette(const std::uint8_t* indices, std::int64_t count,
                                         const std::uint8_t* palette, std::int64_t colours) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(count * 3));
    for (std::int64_t i = 0; i < count; ++i) {
        // An index past a short palette shows its last colour.
        const std::int64_t colour = indices[i] < colours ? indices[i] : colours - 1;
        for (std::int64_t c = 0; c < 3; ++c) {
            // With 4 colours, index 9 becomes colour 3, whose bytes are 9 to 11 of the palette.
            rgb[static_cast<std::size_t>(i * 3 + c)] = palette[colour * 3 + c];
        }
    }
    return rgb;
}

// 1 for each texel of level 0 that a masked texture leaves see-through.
std::vector<std::uint8_t> SeeThroughTexels(const std::uint8_t* indices, std::int64_t count) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        // The raw index is compared, before ThroughPalette's clamp, so an index that merely shows
        // a short palette's last colour does not become see-through by it.
        mask[static_cast<std::size_t>(i)] = indices[i] == SEE_THROUGH_INDEX ? 1 : 0;
    }
    return mask;
}

}  // namespace

// Empty both for a record too short to hold a header and for one whose name starts with a NUL.
std::string MipTextureName(const std::uint8_t* record, std::int64_t size) {
    if (size < MIP_HEADER_SIZE) {
        return {};
    }
    return NameOf(ReadMipHeader(record).name);
}

// The size is tested first, so the header is read only when all of it is there. A zero offset for
// level 0 marks a texture stored by name alone, its pixels being in a WAD.
bool HasMipPixels(const std::uint8_t* record, std::int64_t size) {
    return size >= MIP_HEADER_SIZE && ReadMipHeader(record).mip_offsets[0] != 0;
}

std::optional<PreviewTexture> DecodeMipTexture(const std::uint8_t* record, std::int64_t size) {
    if (!HasMipPixels(record, size)) {
        return std::nullopt;
    }
    const MipTextureHeader header = ReadMipHeader(record);
    const std::int64_t width = header.width;
    const std::int64_t height = header.height;
    // The sides are bounded before they are multiplied, which keeps the pixel count and the three
    // bytes a pixel takes within range below.
    if (width < 1 || height < 1 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) {
        return std::nullopt;
    }
    // The colour count follows the smallest level, an eighth of each side.
    const std::int64_t level0 = header.mip_offsets[0];
    // For a 64 by 32 texture the smallest level is 8 by 4, so the colour count sits 32 bytes past
    // that level's offset.
    const std::int64_t palette_at = std::int64_t{header.mip_offsets[3]} + (width / 8) * (height / 8);
    // Levels 1 and 2 are never read, so their offsets are not checked.
    if (!Inside(level0, width * height, size) || !Inside(palette_at, 2, size)) {
        return std::nullopt;
    }
    const std::int64_t colours = ReadLittleEndian<std::uint16_t>(record + palette_at);
    // At least one colour is required because ThroughPalette falls back on colour number colours -
    // 1. The palette itself begins after the two bytes of the count.
    if (colours < 1 || colours > kPaletteMax || !Inside(palette_at + 2, colours * 3, size)) {
        return std::nullopt;
    }
    PreviewTexture texture;
    texture.name = NameOf(header.name);
    texture.width = static_cast<std::int32_t>(width);
    texture.height = static_cast<std::int32_t>(height);
    texture.rgb = ThroughPalette(record + level0, width * height, record + palette_at + 2, colours);
    if (!texture.name.empty() && texture.name[0] == MASKED_TEXTURE_PREFIX) {
        texture.see_through = SeeThroughTexels(record + level0, width * height);
    }
    return texture;
}

// Hashes the whole key, its zero padding included, which agrees with comparing whole keys because
// KeyOf pads every name the same way.
std::size_t WadFile::KeyHash::operator()(const Key& key) const noexcept {
    return std::hash<std::string_view>()(std::string_view(key.data(), key.size()));
}

// The key is the name with its ASCII case folded, padded with zeros. A longer name gives no key
// instead of a shortened one, which could match a different texture.
std::optional<WadFile::Key> WadFile::KeyOf(const std::string& name) {
    if (name.size() > TEXTURE_NAME_SIZE) {
        return std::nullopt;
    }
    Key key{};
    std::transform(name.begin(), name.end(), key.begin(), FoldAscii);
    return key;
}

std::optional<WadFile> WadFile::Open(const std::filesystem::path& path, std::int64_t largest, StopFlag stop) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    const auto file_size = std::filesystem::file_size(path, error);
    // The error is tested before the size, which means nothing when the call failed. The lower
    // bound is what lets ReadWadHeader read its fields unchecked.
    if (error || file_size > static_cast<std::uintmax_t>(std::min(largest, MAX_WAD_FILE_SIZE)) ||
        file_size < sizeof(WadHeader)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    WadFile wad;
    const auto size = static_cast<std::int64_t>(file_size);
    wad.bytes_.resize(static_cast<std::size_t>(size));
    // A file of 40 MiB is read as 16, 16 and 8 MiB.
    for (std::int64_t done = 0; done < size; done += kReadPiece) {
        const std::int64_t piece = std::min(kReadPiece, size - done);
        in.read(reinterpret_cast<char*>(wad.bytes_.data() + done), static_cast<std::streamsize>(piece));
        // A short read, as when the file shrank after it was measured, drops the whole file, and
        // so does a stop.
        if (in.gcount() != static_cast<std::streamsize>(piece) || Stopped(stop)) {
            return std::nullopt;
        }
    }
    const WadHeader header = ReadWadHeader(wad.bytes_.data());
    const std::int64_t count = header.entry_count;
    const std::int64_t directory = header.directory_offset;
    // The order matters: IndexLumps reads directory entries without checking them, so it runs only
    // once the whole directory is known to lie in the file.
    if (std::memcmp(header.magic, kWadMagic, sizeof kWadMagic) != 0 || count < 0 ||
        !Inside(directory, count * kWadEntrySize, size) || !wad.IndexLumps(directory, count, stop)) {
        return std::nullopt;
    }
    return wad;
}

// False only when stopped; an unusable entry is skipped and the rest still count. The reservation
// is bounded by the file's size, as the caller has checked that count entries fit in it. KeyOf
// always yields a key here, since NameOf gives no more than TEXTURE_NAME_SIZE characters.
bool WadFile::IndexLumps(std::int64_t directory, std::int64_t count, StopFlag stop) {
    const auto size = static_cast<std::int64_t>(bytes_.size());
    lumps_.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        if (i % kEntriesBetweenStops == 0 && Stopped(stop)) {
            return false;
        }
        const WadEntry entry = ReadWadEntry(bytes_.data() + directory + i * kWadEntrySize);
        // Compressed lumps never occur in practice; they are left out.
        if (entry.type != kWadMipTextureType || entry.compression != 0 ||
            !Inside(entry.offset, entry.disk_size, size)) {
            continue;
        }
        // A later entry of a name already there is never found.
        lumps_.try_emplace(*KeyOf(NameOf(entry.name)), Lump{entry.offset, entry.disk_size});
    }
    return true;
}

// Decodes afresh on each call. The lump's range was checked when it was indexed, but its contents
// are first checked here, so a name in the directory can still give nothing.
std::optional<PreviewTexture> WadFile::Find(const std::string& name) const {
    const std::optional<Key> key = KeyOf(name);
    const auto found = key ? lumps_.find(*key) : lumps_.end();
    if (found == lumps_.end()) {
        return std::nullopt;
    }
    std::optional<PreviewTexture> texture =
        DecodeMipTexture(bytes_.data() + found->second.offset, found->second.size);
    if (texture) {
        // The texture carries the name as asked for, which may differ in case from the one in its
        // record.
        texture->name = name;
    }
    return texture;
}

}  // namespace lumivex
