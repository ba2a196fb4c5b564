// How many bytes a sky image's pixels take, from its header alone, so that
// a file too short for the pixels it declares is refused before they are
// decoded (the decoder would read zeros past its end); and whether a BMP's
// pixels all have a colour.
//
// TGA: an 18-byte header (numbers little-endian): at 0 the length of an id
// that follows it, at 1 whether a colour map follows the id (then at 3 its
// first entry, at 5 its length in entries, at 7 the bits an entry), at 2
// the image type (1 colour-mapped, 2 true colour, 3 grey; 8 more when run-
// length coded), at 12 and 14 the width and height, at 16 the bits a pixel.
// The pixels follow the colour map. A run-length coded image is packets:
// a count byte, then one pixel repeated (count bit 7 set) or count + 1
// pixels, up to 128 pixels a packet.
//
// BMP: a 14-byte file header ("BM", at 10 the offset of the pixels), then
// an info header, its size at 14: of 12 bytes, the width and height at 18
// and 20 (16 bits) and the bits a pixel at 24; larger, the width and height
// at 18 and 22 (32 bits, a negative height for rows from the top) and the
// bits a pixel at 28. Rows are padded to 4 bytes; the last one's padding
// may be left out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace lumivex {

// The fewest bytes a file can hold, counted from its start, for the pixels
// its header declares: for a TGA where the decoder reads them, the packets
// walked when run-length coded; for a BMP from its offset, or the headers'
// end if that is later. Past any file's size for a BMP side over 65535;
// nothing when the header itself is cut short. Whether the decoder then
// asks for more is for it to tell.
std::optional<std::int64_t> ImageBytesNeeded(std::span<const std::uint8_t> file);

// False for a BMP of 1, 4 or 8 bits a pixel with an index past the colours
// before its pixels, or with none: the decoder would take that colour from
// memory it never set. A TGA's index past its map is drawn as entry 0.
bool ImageIndicesInPalette(std::span<const std::uint8_t> file);

}  // namespace lumivex
