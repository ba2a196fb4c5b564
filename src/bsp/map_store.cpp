#include "bsp/map_store.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "support/fatal_error.h"
#include "support/file_access.h"
#include "support/large_block.h"

namespace lumivex {

const std::array<const char*, LUMP_COUNT> lump_names = {
    "entities", "planes",        "textures", "vertices",      "visibility",
    "nodes",    "texture info",  "faces",    "lighting",      "clip nodes",
    "leaves",   "mark surfaces", "edges",    "surface edges", "models"};

BspData bsp_data;

namespace {

// The file being read: its image and its header in host order.
struct FileImage {
    const char* data = nullptr;
    std::int64_t size = 0;
    BspHeader header{};
};

BspHeader output_header{};
std::FILE* output_file = nullptr;
std::int64_t output_position = 0;

constexpr bool kHostIsLittleEndian = std::endian::native == std::endian::little;

std::uint16_t Reverse16(std::uint16_t value) {
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t Reverse32(std::uint32_t value) {
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8) |
           ((value & 0xFF000000u) >> 24);
}

template <typename T>
void Reverse(T& field) {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    if constexpr (sizeof(T) == 2) {
        field = std::bit_cast<T>(Reverse16(std::bit_cast<std::uint16_t>(field)));
    } else {
        field = std::bit_cast<T>(Reverse32(std::bit_cast<std::uint32_t>(field)));
    }
}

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

template <typename T>
void ReverseRecords(std::unique_ptr<T[]>& records, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        ReverseRecord(records[static_cast<std::size_t>(i)]);
    }
}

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
    if (to_file) {
        WriteWord(bytes, std::bit_cast<std::int32_t>(Reverse32(std::bit_cast<std::uint32_t>(count))));
    } else {
        count = std::bit_cast<std::int32_t>(Reverse32(std::bit_cast<std::uint32_t>(count)));
        WriteWord(bytes, count);
    }
    const std::int32_t room = (bsp_data.texture_data_size - 4) / 4;
    const std::int32_t offsets = count < room ? count : room;
    for (std::int32_t i = 0; i < offsets; ++i) {
        std::uint8_t* word = bytes + 4 + 4 * static_cast<std::size_t>(i);
        WriteWord(word, std::bit_cast<std::int32_t>(Reverse32(std::bit_cast<std::uint32_t>(ReadWord(word)))));
    }
}

std::int32_t LittleEndianWord(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::bit_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

// A lump must lie inside the file; checked before anything of it is copied.
void CheckLumpRange(const FileImage& image, int lump) {
    const LumpEntry& entry = image.header.lumps[static_cast<std::size_t>(lump)];
    if (entry.offset < 0 || entry.length < 0) {
        FatalError("CopyLump: %s lump has a negative offset or length",
                   lump_names[static_cast<std::size_t>(lump)]);
    }
    if (static_cast<std::int64_t>(entry.offset) + entry.length > image.size) {
        FatalError("CopyLump: %s lump reaches past the end of the file",
                   lump_names[static_cast<std::size_t>(lump)]);
    }
}

template <typename T>
std::int32_t CopyLump(const FileImage& image, int lump, std::unique_ptr<T[]>& array,
                      std::int32_t record_size) {
    CheckLumpRange(image, lump);
    const LumpEntry& entry = image.header.lumps[static_cast<std::size_t>(lump)];
    if (entry.length % record_size != 0) {
        FatalError("CopyLump: odd lump size");
    }
    const std::int32_t count = entry.length / record_size;
    try {
        array = std::make_unique_for_overwrite<T[]>(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        FatalError("Error allocating memory for BSP file lump!\n");
    }
    if (entry.length > 0) {
        AdviseLargeBlock(array.get(), static_cast<std::size_t>(entry.length));
        std::memcpy(array.get(), image.data + entry.offset, static_cast<std::size_t>(entry.length));
    }
    return count;
}

// Every bad directory is refused on every host, before conversion reads it.
void CheckTextureDirectory(const BspData& map) {
    const std::int32_t size = map.texture_data_size;
    if (size == 0) {
        return;
    }
    const char* bytes = reinterpret_cast<const char*>(map.texture_data.get());
    if (size < 4) {
        FatalError("CopyLump: textures lump too short for its directory");
    }
    const std::int32_t count = LittleEndianWord(bytes);
    if (count > 0 && 4 + 4 * static_cast<std::int64_t>(count) > size) {
        FatalError("CopyLump: textures lump too short for its directory");
    }
}

void AppendLump(int lump, const void* bytes, std::int32_t length) {
    static constexpr char zeros[4] = {0, 0, 0, 0};
    if (output_position > std::numeric_limits<std::int32_t>::max() - length) {
        FatalError("Map too large to write");
    }
    LumpEntry& entry = output_header.lumps[static_cast<std::size_t>(lump)];
    entry.offset = static_cast<std::int32_t>(output_position);
    entry.length = length;
    MustWrite(output_file, bytes, length);
    const std::int32_t padding = (4 - (length & 3)) & 3;
    MustWrite(output_file, zeros, padding);
    output_position += length + padding;
}

}  // namespace

void ConvertHeaderByteOrder(BspHeader& header) {
    if constexpr (!kHostIsLittleEndian) {
        Reverse(header.version);
        for (LumpEntry& entry : header.lumps) {
            Reverse(entry.offset);
            Reverse(entry.length);
        }
    } else {
        (void)header;
    }
}

void ReverseBspByteOrder(bool to_file) {
    BspData& map = bsp_data;
    ReverseRecords(map.models, map.num_models);
    ReverseRecords(map.vertices, map.num_vertices);
    ReverseRecords(map.planes, map.num_planes);
    ReverseRecords(map.texture_infos, map.num_texture_infos);
    ReverseRecords(map.faces, map.num_faces);
    ReverseRecords(map.nodes, map.num_nodes);
    ReverseRecords(map.leaves, map.num_leaves);
    ReverseRecords(map.clip_nodes, map.num_clip_nodes);
    ReverseRecords(map.mark_surfaces, map.num_mark_surfaces);
    ReverseRecords(map.surface_edges, map.num_surface_edges);
    ReverseRecords(map.edges, map.num_edges);
    ReverseTextureDirectory(to_file);
}

void ConvertBspByteOrder(bool to_file) {
    if constexpr (!kHostIsLittleEndian) {
        ReverseBspByteOrder(to_file);
    } else {
        (void)to_file;
    }
}

void ReadBspImage(const char* path, const char* data, std::int64_t size) {
    FileImage image;
    image.data = data;
    image.size = size;
    if (size < BSP_HEADER_SIZE) {
        FatalError("%s is too short to be a BSP file (%lld bytes, the header alone takes %i)", path,
                   static_cast<long long>(size), BSP_HEADER_SIZE);
    }
    std::memcpy(&image.header, data, sizeof image.header);
    ConvertHeaderByteOrder(image.header);
    if (image.header.version != BSP_VERSION) {
        FatalError("%s is version %i, not %i", path, image.header.version, BSP_VERSION);
    }

    // Filled aside and taken over only once the whole file has passed, so a
    // refused file leaves nothing half-read behind.
    auto map = std::make_unique<BspData>();
    map->num_models = CopyLump(image, LUMP_MODELS, map->models, sizeof(Model));
    map->num_vertices = CopyLump(image, LUMP_VERTICES, map->vertices, sizeof(Vertex));
    map->num_planes = CopyLump(image, LUMP_PLANES, map->planes, sizeof(Plane));
    map->num_leaves = CopyLump(image, LUMP_LEAVES, map->leaves, sizeof(Leaf));
    map->num_nodes = CopyLump(image, LUMP_NODES, map->nodes, sizeof(Node));
    map->num_texture_infos = CopyLump(image, LUMP_TEXTURE_INFO, map->texture_infos, sizeof(TextureInfo));
    map->num_clip_nodes = CopyLump(image, LUMP_CLIP_NODES, map->clip_nodes, sizeof(ClipNode));
    map->num_faces = CopyLump(image, LUMP_FACES, map->faces, sizeof(Face));
    map->num_mark_surfaces = CopyLump(image, LUMP_MARK_SURFACES, map->mark_surfaces, sizeof(MarkSurface));
    map->num_surface_edges = CopyLump(image, LUMP_SURFACE_EDGES, map->surface_edges, sizeof(SurfaceEdge));
    map->num_edges = CopyLump(image, LUMP_EDGES, map->edges, sizeof(Edge));
    map->texture_data_size = CopyLump(image, LUMP_TEXTURES, map->texture_data, 1);
    CheckTextureDirectory(*map);
    map->visibility_size = CopyLump(image, LUMP_VISIBILITY, map->visibility, 1);
    map->lighting_size = CopyLump(image, LUMP_LIGHTING, map->lighting, 1);

    CheckLumpRange(image, LUMP_ENTITIES);
    const LumpEntry& entities = image.header.lumps[LUMP_ENTITIES];
    if (entities.length > MAX_ENTITY_TEXT) {
        FatalError("CopyLump: entities lump longer than %i bytes", MAX_ENTITY_TEXT);
    }
    std::memcpy(map->entity_text.data(), data + entities.offset, static_cast<std::size_t>(entities.length));
    map->entity_text_size = entities.length;

    bsp_data = std::move(*map);
    ConvertBspByteOrder(false);
}

void ReadBspFile(const char* path) {
    std::unique_ptr<char[]> image;
    const std::int32_t size = LoadWholeFile(path, image);
    FreeBspData();
    ReadBspImage(path, image.get(), size);
}

void StoreBspFile(const char* path) {
    output_header = BspHeader{};
    ConvertBspByteOrder(true);
    output_header.version = BSP_VERSION;
    ConvertHeaderByteOrder(output_header);

    // The stream's own buffer gathers the small lumps; large ones go
    // straight to the file without another copy.
    output_file = MustBeginReplace(path);
    output_position = 0;
    MustWrite(output_file, &output_header, sizeof output_header);
    output_position = sizeof output_header;

    const BspData& map = bsp_data;
    AppendLump(LUMP_PLANES, map.planes.get(), map.num_planes * static_cast<std::int32_t>(sizeof(Plane)));
    AppendLump(LUMP_LEAVES, map.leaves.get(), map.num_leaves * static_cast<std::int32_t>(sizeof(Leaf)));
    AppendLump(LUMP_VERTICES, map.vertices.get(),
               map.num_vertices * static_cast<std::int32_t>(sizeof(Vertex)));
    AppendLump(LUMP_NODES, map.nodes.get(), map.num_nodes * static_cast<std::int32_t>(sizeof(Node)));
    AppendLump(LUMP_TEXTURE_INFO, map.texture_infos.get(),
               map.num_texture_infos * static_cast<std::int32_t>(sizeof(TextureInfo)));
    AppendLump(LUMP_FACES, map.faces.get(), map.num_faces * static_cast<std::int32_t>(sizeof(Face)));
    AppendLump(LUMP_CLIP_NODES, map.clip_nodes.get(),
               map.num_clip_nodes * static_cast<std::int32_t>(sizeof(ClipNode)));
    AppendLump(LUMP_MARK_SURFACES, map.mark_surfaces.get(),
               map.num_mark_surfaces * static_cast<std::int32_t>(sizeof(MarkSurface)));
    AppendLump(LUMP_SURFACE_EDGES, map.surface_edges.get(),
               map.num_surface_edges * static_cast<std::int32_t>(sizeof(SurfaceEdge)));
    AppendLump(LUMP_EDGES, map.edges.get(), map.num_edges * static_cast<std::int32_t>(sizeof(Edge)));
    AppendLump(LUMP_MODELS, map.models.get(), map.num_models * static_cast<std::int32_t>(sizeof(Model)));
    AppendLump(LUMP_LIGHTING, map.lighting.get(), map.lighting_size);
    AppendLump(LUMP_VISIBILITY, map.visibility.get(), map.visibility_size);
    AppendLump(LUMP_ENTITIES, map.entity_text.data(), map.entity_text_size);
    AppendLump(LUMP_TEXTURES, map.texture_data.get(), map.texture_data_size);

    // The entries are known only now; the header is written again over the placeholder.
    for (LumpEntry& entry : output_header.lumps) {
        if constexpr (!kHostIsLittleEndian) {
            Reverse(entry.offset);
            Reverse(entry.length);
        }
    }
    if (std::fseek(output_file, 0, SEEK_SET) != 0) {
        FatalError("Error writing %s: cannot return to the header", path);
    }
    MustWrite(output_file, &output_header, sizeof output_header);
    MustFinishReplace(output_file);
    output_file = nullptr;

    ConvertBspByteOrder(false);
}

void FreeBspData() {
    BspData& map = bsp_data;
    map.models.reset();
    map.vertices.reset();
    map.planes.reset();
    map.leaves.reset();
    map.nodes.reset();
    map.texture_infos.reset();
    map.clip_nodes.reset();
    map.faces.reset();
    map.mark_surfaces.reset();
    map.surface_edges.reset();
    map.edges.reset();
    map.texture_data.reset();
    map.visibility.reset();
    map.lighting.reset();
}

}  // namespace lumivex
