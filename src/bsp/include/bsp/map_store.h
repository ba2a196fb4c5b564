// The one loaded map: an array per lump, the entity text in a fixed buffer,
// and reading, writing and byte-order conversion of the whole store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bsp/bsp_format.h"
#include "bsp/bspx_format.h"
#include "support/file_access.h"
#include "support/invariant.h"
#include "support/large_block.h"

namespace lumivex {

// What a map's file holds after its fifteen lumps: from the end of the lump
// that ends last, past the zero bytes that pad it to 4, to the end of the
// file. Gaps between lumps are dropped; these bytes are kept.
enum class TrailerKind {
    kNone,       // the file ends with the lumps
    kBspx,       // a BSPX directory whose lumps all lie after it, inside the file
    kOther,      // bytes that do not begin with "BSPX": kept as they are
    kFalseBspx,  // "BSPX", but the directory or a lump reaches past the file: kept as it is
};

// One lump of a BSPX directory, where the map's file holds it.
struct TrailerLump {
    std::array<char, BSPX_NAME_SIZE> name{};  // as in the file, NUL-padded
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

// The lump's name up to its first NUL.
std::string TrailerLumpName(const TrailerLump& lump);

struct MapTrailer {
    TrailerKind kind = TrailerKind::kNone;
    std::int64_t offset = 0;  // in the map's file
    std::int64_t size = 0;
    std::vector<TrailerLump> lumps;  // kBspx only, in the directory's order
    // The size bytes from offset, for a map read whole; null for a map read
    // for one store, whose file still holds them.
    LargeArray<std::uint8_t> bytes;
};

// A null array is absent (nothing loaded); a lump of length 0 gives a
// present array with count 0. Large blocks, so that a lump of a megabyte or
// more starts on a page, where the kernel reads into it and writes from it
// fastest.
struct BspData {
    LargeArray<Model> models;
    std::int32_t num_models = 0;
    LargeArray<Vertex> vertices;
    std::int32_t num_vertices = 0;
    LargeArray<Plane> planes;
    std::int32_t num_planes = 0;
    LargeArray<Leaf> leaves;
    std::int32_t num_leaves = 0;
    LargeArray<Node> nodes;
    std::int32_t num_nodes = 0;
    LargeArray<TextureInfo> texture_infos;
    std::int32_t num_texture_infos = 0;
    LargeArray<ClipNode> clip_nodes;
    std::int32_t num_clip_nodes = 0;
    LargeArray<Face> faces;
    std::int32_t num_faces = 0;
    LargeArray<MarkSurface> mark_surfaces;
    std::int32_t num_mark_surfaces = 0;
    LargeArray<SurfaceEdge> surface_edges;
    std::int32_t num_surface_edges = 0;
    LargeArray<Edge> edges;
    std::int32_t num_edges = 0;
    LargeArray<std::uint8_t> texture_data;  // directory, then texture bytes
    std::int32_t texture_data_size = 0;
    LargeArray<std::uint8_t> visibility;
    std::int32_t visibility_size = 0;
    LargeArray<std::uint8_t> lighting;
    std::int32_t lighting_size = 0;

    // Held as read: the load adds no terminator. After WriteEntityText the
    // size counts the terminating NUL.
    std::array<char, MAX_ENTITY_TEXT> entity_text{};
    std::int32_t entity_text_size = 0;
    // Only for an entities lump longer than the rules allow, read with the
    // limit lifted: the whole lump, in place of entity_text, which is empty.
    std::vector<char> long_entity_text;

    MapTrailer trailer;
};

// The entity text held, entity_text_size bytes: the long lump when there is one.
const char* EntityTextOf(const BspData& map);

// "CopyLump: entities lump longer than 131072 bytes": why the rules refuse such a lump.
std::string LongEntityLumpMessage();

// "Error allocating memory for BSP file lump!\n": a load that memory cannot
// give a lump's block.
const char* LumpMemoryMessage();

// What a load does with an entities lump longer than MAX_ENTITY_TEXT: refuse
// it (the rules), or hold it whole (a lenient load).
enum class EntityLumpLimit : std::uint8_t { kRules, kLifted };

extern BspData bsp_data;

// Calls visit(array, count) with one lump's array in map and its count:
// records for the record lumps, bytes for lighting, visibility and
// textures. The entities lump is text in a fixed buffer, not an array;
// asking for it visits nothing, and any other number is a programming error.
template <typename Map, typename Visit>
requires std::is_same_v<std::remove_const_t<Map>, BspData>
void VisitLumpArray(Map& map, int lump, Visit&& visit) {
    switch (lump) {
        case LUMP_PLANES: visit(map.planes, map.num_planes); break;
        case LUMP_TEXTURES: visit(map.texture_data, map.texture_data_size); break;
        case LUMP_VERTICES: visit(map.vertices, map.num_vertices); break;
        case LUMP_VISIBILITY: visit(map.visibility, map.visibility_size); break;
        case LUMP_NODES: visit(map.nodes, map.num_nodes); break;
        case LUMP_TEXTURE_INFO: visit(map.texture_infos, map.num_texture_infos); break;
        case LUMP_FACES: visit(map.faces, map.num_faces); break;
        case LUMP_LIGHTING: visit(map.lighting, map.lighting_size); break;
        case LUMP_CLIP_NODES: visit(map.clip_nodes, map.num_clip_nodes); break;
        case LUMP_LEAVES: visit(map.leaves, map.num_leaves); break;
        case LUMP_MARK_SURFACES: visit(map.mark_surfaces, map.num_mark_surfaces); break;
        case LUMP_EDGES: visit(map.edges, map.num_edges); break;
        case LUMP_SURFACE_EDGES: visit(map.surface_edges, map.num_surface_edges); break;
        case LUMP_MODELS: visit(map.models, map.num_models); break;
        default: LUMIVEX_ASSERT(lump == LUMP_ENTITIES); break;
    }
}

// One lump as it is held, the entity text included: its first byte (null
// when absent) and its length in bytes, as the store writes it.
struct LumpBytes {
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
};
LumpBytes LumpBytesOf(const BspData& map, int lump);

// Reads a map file into the empty store. Every bad file ends the process
// through FatalError before anything of it is kept.
void ReadBspFile(const char* path, EntityLumpLimit limit = EntityLumpLimit::kRules);

// For a load whose one use is a store: reads the map as ReadBspFile does,
// with the same checks in the same order, but holds only the entity text.
// Every other lump stays in the file, which stays open (their arrays are
// absent, their counts 0), and the store copies it from there. Such a map
// is stored once; the store closes the file. A file written to or replaced
// between the load and the end of the copy would give a copy of two maps:
// the store then fails with "PATH changed while it was being saved;
// nothing was written" and replaces nothing. hold_face_blocks: the lumps of
// face_block_lumps (bsp/face_blocks.h) are held too, for a transform that
// reads the faces' blocks. limit: the entity lump's, lifted for a lenient load.
void ReadBspFileForOneStore(const char* path, bool hold_face_blocks = false,
                            EntityLumpLimit limit = EntityLumpLimit::kRules);

// The same on a file image already in memory; path is only named in messages.
void ReadBspImage(const char* path, const char* data, std::int64_t size,
                  EntityLumpLimit limit = EntityLumpLimit::kRules);

// What a store writes for the lighting lump. The caller builds it before
// the store starts, from whatever of the map it needs, so the store reads
// no setting of its own.
struct LightingTransform {
    // Given the whole lump as the map holds it (a bytewise one: any piece of
    // it), leaves there the lump to write. Empty: the lump is written as it is.
    ByteFilter apply;
    // True when each byte becomes a function of its own value alone, so that
    // any piece of the lump may go through apply on its own: a lump left in
    // the map's file then goes through it on its way to the copy, a buffer
    // at a time, and is never held whole.
    bool bytewise = false;
    // True when each sample (the lump's byte triples from its start, a
    // shorter tail alike) becomes a function of its own bytes alone, so that
    // any piece of whole samples from a sample on may go through apply on
    // its own: a lump left in the map's file then goes the same way.
    bool samplewise = false;
};

// What a store writes for one BSPX lump, by its name: given the whole lump
// as the map holds it, leaves there the lump to write.
struct TrailerFilter {
    std::string lump_name;
    ByteFilter apply;
};
// A BSPX lump that no filter names is written as it is.
using TrailerTransform = std::vector<TrailerFilter>;

// Writes the whole store in the fixed lump order, each lump aligned to 4
// bytes with zero padding, then the trailer: a BSPX directory written again
// for its lumps, each in the directory's order, aligned to 4 and relocated;
// other bytes as they are. An existing file is replaced only once the new
// one is complete. On return the store holds what it held before. The
// lighting lump is written as the transform leaves it. A bytewise or
// samplewise transform takes a lump left in the map's file a buffer at a
// time on its way (a samplewise one in whole samples); any
// other takes the lump (held, or left in the file) whole, read into a block
// of its own before anything is written, and so does a BSPX lump's filter.
void StoreBspFile(const char* path, const LightingTransform& transform = {},
                  const TrailerTransform& trailer_transform = {});

// Converts every record between host order and little-endian file order.
// The identity on a little-endian host.
void ConvertBspByteOrder(bool to_file);

// The conversion a big-endian host performs: reverses every 16- and 32-bit
// field. Public so that it can be exercised on any host.
void ReverseBspByteOrder(bool to_file);

// Converts the header's 31 words; a big-endian host reverses them.
void ConvertHeaderByteOrder(BspHeader& header);

// Releases the fourteen arrays, the trailer, and the file of a map read for
// one store. Counts, sizes and entity text stay.
void FreeBspData();

// The arrays released and every count, size and entity byte back to zero,
// as at program start.
void ResetMapStore();

}  // namespace lumivex
