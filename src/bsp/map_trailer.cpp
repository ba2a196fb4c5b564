// Finding what a map's file holds after its lumps, and the BSPX directory a
// store writes for it.
#include "bsp/map_trailer.h"

#include <algorithm>
#include <cstring>

#include "support/invariant.h"
#include "support/little_endian.h"

namespace lumivex {

namespace {

std::int64_t RoundUpTo4(std::int64_t value) { return (value + 3) & ~std::int64_t{3}; }

// The end of the lump that ends last; the header at least.
std::int64_t EndOfLumps(const BspHeader& header) {
    std::int64_t end = BSP_HEADER_SIZE;
    for (const LumpEntry& entry : header.lumps) {
        end = std::max(end, std::int64_t{entry.offset} + entry.length);
    }
    return end;
}

// Where the trailer starts: past the last lump's padding when that padding
// is zero bytes, as a writer that aligns every lump leaves it; otherwise
// right after the lump, so that no byte of other data is dropped.
std::int64_t TrailerStart(std::int64_t lumps_end, std::int64_t file_size, const FileBytesReader& read) {
    const std::int64_t padded = std::min(RoundUpTo4(lumps_end), file_size);
    if (padded <= lumps_end) {
        return lumps_end;
    }
    std::uint8_t padding[4] = {};
    read(lumps_end, padding, static_cast<std::int32_t>(padded - lumps_end));
    const bool zero =
        std::all_of(padding, padding + (padded - lumps_end), [](std::uint8_t b) { return b == 0; });
    return zero ? padded : lumps_end;
}

// The directory at at, when the file holds all of it and every lump lies
// after it inside the file; nothing otherwise.
bool ReadBspxDirectory(std::int64_t at, std::int64_t file_size, const FileBytesReader& read,
                       std::vector<TrailerLump>& lumps) {
    std::uint8_t header[sizeof(BspxHeader)];
    read(at, header, sizeof header);
    const std::int64_t count = ReadLittleEndian<std::uint32_t>(header + offsetof(BspxHeader, lump_count));
    const std::int64_t directory_end =
        at + std::int64_t{sizeof(BspxHeader)} + count * std::int64_t{sizeof(BspxLumpEntry)};
    if (directory_end > file_size) {
        return false;
    }
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(count) * sizeof(BspxLumpEntry));
    if (!entries.empty()) {
        read(at + std::int64_t{sizeof(BspxHeader)}, entries.data(),
             static_cast<std::int32_t>(entries.size()));
    }
    lumps.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < lumps.size(); ++i) {
        const std::uint8_t* entry = entries.data() + i * sizeof(BspxLumpEntry);
        TrailerLump& lump = lumps[i];
        std::memcpy(lump.name.data(), entry + offsetof(BspxLumpEntry, name), BSPX_NAME_SIZE);
        lump.offset = ReadLittleEndian<std::uint32_t>(entry + offsetof(BspxLumpEntry, offset));
        lump.length = ReadLittleEndian<std::uint32_t>(entry + offsetof(BspxLumpEntry, length));
        if (lump.offset < directory_end || lump.offset + lump.length > file_size) {
            lumps.clear();
            return false;
        }
    }
    return true;
}

}  // namespace

std::string TrailerLumpName(const TrailerLump& lump) {
    const auto end = std::find(lump.name.begin(), lump.name.end(), '\0');
    return std::string(lump.name.begin(), end);
}

const ByteFilter* FilterOfTrailerLump(const TrailerTransform& transform, const TrailerLump& lump) {
    const std::string name = TrailerLumpName(lump);
    for (const TrailerFilter& filter : transform) {
        if (filter.apply && filter.lump_name == name) {
            return &filter.apply;
        }
    }
    return nullptr;
}

MapTrailer FindMapTrailer(const BspHeader& header, std::int64_t file_size, const FileBytesReader& read) {
    MapTrailer trailer;
    const std::int64_t lumps_end = EndOfLumps(header);
    LUMIVEX_ASSERT(lumps_end <= file_size);
    trailer.offset = TrailerStart(lumps_end, file_size, read);
    trailer.size = file_size - trailer.offset;
    if (trailer.size == 0) {
        return trailer;
    }
    trailer.kind = TrailerKind::kOther;
    const std::int64_t directory = RoundUpTo4(lumps_end);
    if (directory + std::int64_t{sizeof(BspxHeader)} > file_size) {
        return trailer;
    }
    std::array<char, BSPX_MAGIC.size()> magic{};
    read(directory, magic.data(), static_cast<std::int32_t>(magic.size()));
    if (magic != BSPX_MAGIC) {
        return trailer;
    }
    trailer.kind = ReadBspxDirectory(directory, file_size, read, trailer.lumps) ? TrailerKind::kBspx
                                                                                : TrailerKind::kFalseBspx;
    return trailer;
}

BspxLayout LayOutBspx(const MapTrailer& trailer, std::int64_t start) {
    LUMIVEX_ASSERT(trailer.kind == TrailerKind::kBspx && start % 4 == 0);
    BspxLayout layout;
    const std::size_t count = trailer.lumps.size();
    layout.directory.resize(sizeof(BspxHeader) + count * sizeof(BspxLumpEntry));
    std::memcpy(layout.directory.data(), BSPX_MAGIC.data(), BSPX_MAGIC.size());
    WriteLittleEndian(layout.directory.data() + offsetof(BspxHeader, lump_count),
                      static_cast<std::uint32_t>(count));
    std::int64_t place = start + static_cast<std::int64_t>(layout.directory.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TrailerLump& lump = trailer.lumps[i];
        std::uint8_t* entry = layout.directory.data() + sizeof(BspxHeader) + i * sizeof(BspxLumpEntry);
        std::memcpy(entry + offsetof(BspxLumpEntry, name), lump.name.data(), BSPX_NAME_SIZE);
        // Past 4 GB the caller refuses the map before anything is written.
        WriteLittleEndian(entry + offsetof(BspxLumpEntry, offset), static_cast<std::uint32_t>(place));
        WriteLittleEndian(entry + offsetof(BspxLumpEntry, length), static_cast<std::uint32_t>(lump.length));
        layout.offsets.push_back(place);
        place = RoundUpTo4(place + lump.length);
    }
    layout.end = place;
    return layout;
}

}  // namespace lumivex
