// The trailer of a map's file (bsp/map_store.h's MapTrailer): found at a
// load from the header and the file's bytes, and laid out again for a store.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "bsp/bsp_format.h"
#include "bsp/map_store.h"

namespace lumivex {

// Copies length bytes of the map's file from offset on, a stretch that lies
// inside the file, into destination.
using FileBytesReader = std::function<void(std::int64_t offset, void* destination, std::int32_t length)>;

// What follows the lumps the header (in host order, every lump inside the
// file) places in a file of file_size bytes; its bytes are not read in.
// Every read stays inside the file.
MapTrailer FindMapTrailer(const BspHeader& header, std::int64_t file_size, const FileBytesReader& read);

// The filter of the transform that names the lump, when one does and has
// something to apply; null otherwise.
const ByteFilter* FilterOfTrailerLump(const TrailerTransform& transform, const TrailerLump& lump);

// A BSPX trailer written from start on (a multiple of 4): the directory's
// bytes with each lump's offset relocated, where each lump goes (each
// aligned to 4 after the directory), and the end of the last one's padding.
struct BspxLayout {
    std::vector<std::uint8_t> directory;
    std::vector<std::int64_t> offsets;
    std::int64_t end = 0;
};
BspxLayout LayOutBspx(const MapTrailer& trailer, std::int64_t start);

}  // namespace lumivex
