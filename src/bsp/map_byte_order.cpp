// Byte order of the store: every record and the header between the host's
// order and the file's little-endian order.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "bsp/map_store.h"

namespace lumivex {

namespace {

// Swaps the bytes of the global store's records, of the textures lump's directory and of a header,
// all in place. The Convert functions are what a load and a store call, and they compile to
// nothing on a little-endian host; ReverseBspByteOrder swaps on any host. It walks the lump table,
// and overloads of ReverseRecord pick out the fields of each record type. A swap undoes itself, so
// the records need no direction; only the texture directory does, because its count steers a loop.
constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;

std::uint16_t Reverse16(std::uint16_t value) {
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t Reverse32(std::uint32_t value) {
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8) |
           ((value & 0xFF000000u) >> 24);
}

// The bits are swapped as an unsigned integer of the same width, so a float's pattern is never
// converted as a number. A field of any other width, such as a single byte, fails to compile.
template <typename T>
void Reverse(T& field) {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    if constexpr (sizeof(T) == 2) {
        field = std::bit_cast<T>(Reverse16(std::bit_cast<std::uint16_t>(field)));
    } else {
        field = std::bit_cast<T>(Reverse32(std::bit_cast<std::uint32_t>(field)));
    }
}

// An element that is itself an array comes back to this overload, so nested arrays are swapped
// down to their scalars.
template <typename T, std::size_t N>
void Reverse(T (&fields)[N]) {
    for (T& field : fields) {
        Reverse(field);
    }
}

void ReverseRecord(Plane& plane) {
    Reverse(plane.normal);
    Reverse(plane.distance);
    Reverse(plane.type);
}
void ReverseRecord(Vertex& vertex) { Reverse(vertex.position); }
void ReverseRecord(Node& node) {
    Reverse(node.plane);
    Reverse(node.children);
    Reverse(node.mins);
    Reverse(node.maxs);
    Reverse(node.first_face);
    Reverse(node.face_count);
}
void ReverseRecord(TextureInfo& info) {
    Reverse(info.vectors);
    Reverse(info.texture);
    Reverse(info.flags);
}
void ReverseRecord(Face& face) {
    Reverse(face.plane);
    Reverse(face.side);
    Reverse(face.first_edge);
    Reverse(face.edge_count);
    Reverse(face.texture_info);
    Reverse(face.light_offset);
}
void ReverseRecord(ClipNode& node) {
    Reverse(node.plane);
    Reverse(node.children);
}
void ReverseRecord(Leaf& leaf) {
    Reverse(leaf.contents);
    Reverse(leaf.visibility_offset);
    Reverse(leaf.mins);
    Reverse(leaf.maxs);
    Reverse(leaf.first_mark_surface);
    Reverse(leaf.mark_surface_count);
}
void ReverseRecord(Edge& edge) { Reverse(edge.vertex_indices); }
void ReverseRecord(Model& model) {
    Reverse(model.mins);
    Reverse(model.maxs);
    Reverse(model.origin);
    Reverse(model.head_nodes);
    Reverse(model.vis_leaf_count);
    Reverse(model.first_face);
    Reverse(model.face_count);
}
void ReverseRecord(MarkSurface& index) { Reverse(index); }
void ReverseRecord(SurfaceEdge& index) { Reverse(index); }

// Byte lumps have no byte order; the textures lump's directory is reversed
// on its own.
template <typename T>
void ReverseRecords(LargeArray<T>& records, std::int32_t count) {
    // The array must be present whenever count is above 0, since the loop does not test for null.
    if constexpr (!std::is_same_v<T, std::uint8_t>) {
        for (std::int32_t i = 0; i < count; ++i) {
            ReverseRecord(records[static_cast<std::size_t>(i)]);
        }
    }
}

// Copied with memcpy because a byte pointer promises no alignment for a 32-bit read.
std::int32_t ReadWord(const std::uint8_t* bytes) {
    std::int32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void WriteWord(std::uint8_t* bytes, std::int32_t value) { std::memcpy(bytes, &value, sizeof value); }

// The directory at the start of the textures lump; the count is converted
// before it is read from file order, and read before it is converted to it.
void ReverseTextureDirectory(bool to_file) {
    if (bsp_data.texture_data_size == 0 || bsp_data.texture_data == nullptr ||
        bsp_data.texture_data_size < 4) {
        return;
    }
    std::uint8_t* bytes = bsp_data.texture_data.get();
    std::int32_t count = ReadWord(bytes);
    // Either way count ends in host order for the loop below: going to the file it was read before
    // the swap, coming from it the swapped value is kept. On a big-endian host the file bytes 02
    // 00 00 00 read as 0x02000000 and become 2.
    if (to_file) {
        WriteWord(bytes, std::bit_cast<std::int32_t>(Reverse32(std::bit_cast<std::uint32_t>(count))));
    } else {
        count = std::bit_cast<std::int32_t>(Reverse32(std::bit_cast<std::uint32_t>(count)));
        WriteWord(bytes, count);
    }
    // Whole offsets that fit after the count word, which keeps the loop inside the lump: 14 bytes
    // leave room for 2, so a count of 5 swaps 2. A negative count swaps none.
    const std::int32_t room = (bsp_data.texture_data_size - 4) / 4;
    const std::int32_t offsets = count < room ? count : room;
    for (std::int32_t i = 0; i < offsets; ++i) {
        std::uint8_t* word = bytes + 4 + 4 * static_cast<std::size_t>(i);
        WriteWord(word, std::bit_cast<std::int32_t>(Reverse32(std::bit_cast<std::uint32_t>(ReadWord(word)))));
    }
}

}  // namespace

void ConvertHeaderByteOrder([[maybe_unused]] BspHeader& header) {
    if constexpr (!kHostIsLittleEndian) {
        Reverse(header.version);
        for (LumpEntry& entry : header.lumps) {
            Reverse(entry.offset);
            Reverse(entry.length);
        }
    }
}

void ReverseBspByteOrder(bool to_file) {
    for (const LumpInfo& info : lump_table) {
        VisitLumpArray(bsp_data, info.number,
                       [](auto& records, std::int32_t count) { ReverseRecords(records, count); });
    }
    // The record pass skips byte lumps, so the directory is swapped here exactly once.
    ReverseTextureDirectory(to_file);
}

// Calls must come in pairs around a store: true puts the arrays in file order, false brings them
// back. A second call in the same direction would undo the first.
void ConvertBspByteOrder([[maybe_unused]] bool to_file) {
    if constexpr (!kHostIsLittleEndian) {
        ReverseBspByteOrder(to_file);
    }
}

}  // namespace lumivex
