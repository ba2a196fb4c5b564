// The one loaded map: an array per lump, the entity text in a fixed buffer,
// and reading, writing and byte-order conversion of the whole store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "bsp/bsp_format.h"

namespace lumivex {

// A null array is absent (nothing loaded); a lump of length 0 gives a
// present array with count 0.
struct BspData {
    std::unique_ptr<Model[]> models;
    std::int32_t num_models = 0;
    std::unique_ptr<Vertex[]> vertices;
    std::int32_t num_vertices = 0;
    std::unique_ptr<Plane[]> planes;
    std::int32_t num_planes = 0;
    std::unique_ptr<Leaf[]> leaves;
    std::int32_t num_leaves = 0;
    std::unique_ptr<Node[]> nodes;
    std::int32_t num_nodes = 0;
    std::unique_ptr<TextureInfo[]> texture_infos;
    std::int32_t num_texture_infos = 0;
    std::unique_ptr<ClipNode[]> clip_nodes;
    std::int32_t num_clip_nodes = 0;
    std::unique_ptr<Face[]> faces;
    std::int32_t num_faces = 0;
    std::unique_ptr<MarkSurface[]> mark_surfaces;
    std::int32_t num_mark_surfaces = 0;
    std::unique_ptr<SurfaceEdge[]> surface_edges;
    std::int32_t num_surface_edges = 0;
    std::unique_ptr<Edge[]> edges;
    std::int32_t num_edges = 0;
    std::unique_ptr<std::uint8_t[]> texture_data;  // directory, then texture bytes
    std::int32_t texture_data_size = 0;
    std::unique_ptr<std::uint8_t[]> visibility;
    std::int32_t visibility_size = 0;
    std::unique_ptr<std::uint8_t[]> lighting;
    std::int32_t lighting_size = 0;

    // Held as read: the load adds no terminator. After WriteEntityText the
    // size counts the terminating NUL.
    std::array<char, MAX_ENTITY_TEXT> entity_text{};
    std::int32_t entity_text_size = 0;
};

extern BspData bsp_data;

// Reads a map file into the empty store. Every bad file ends the process
// through FatalError before anything of it is kept.
void ReadBspFile(const char* path);

// The same on a file image already in memory; path is only named in messages.
void ReadBspImage(const char* path, const char* image, std::int64_t image_size);

// Writes the whole store in the fixed lump order, each lump aligned to 4
// bytes with zero padding. An existing file is replaced only once the new
// one is complete. On return the store holds what it held before.
void StoreBspFile(const char* path);

// Converts every record between host order and little-endian file order.
// The identity on a little-endian host.
void ConvertBspByteOrder(bool to_file);

// The conversion a big-endian host performs: reverses every 16- and 32-bit
// field. Public so that it can be exercised on any host.
void ReverseBspByteOrder(bool to_file);

// Converts the header's 31 words; a big-endian host reverses them.
void ConvertHeaderByteOrder(BspHeader& header);

// Releases the fourteen arrays. Counts, sizes and entity text stay.
void FreeBspData();

}  // namespace lumivex
