#include "bsp/map_store.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "bsp/face_blocks.h"
#include "bsp/map_trailer.h"
#include "support/fatal_error.h"
#include "support/file_access.h"
#include "support/file_identity.h"
#include "support/large_block.h"
#include "support/little_endian.h"

namespace lumivex {

BspData bsp_data;

namespace {

using LumpSet = std::bitset<LUMP_COUNT>;

// The file being read, in memory (data) or open (stream): its size and its
// header in host order.
struct FileImage {
    const char* data = nullptr;
    std::FILE* stream = nullptr;
    std::int64_t size = 0;
    BspHeader header{};
};

// length bytes of the file from offset on, a stretch already checked to lie
// inside it, straight into destination.
void CopyFileBytes(const FileImage& image, std::int64_t offset, void* destination, std::int32_t length) {
    if (length <= 0) {
        return;
    }
    if (image.data != nullptr) {
        std::memcpy(destination, image.data + offset, static_cast<std::size_t>(length));
        return;
    }
    if (std::fseek(image.stream, static_cast<long>(offset), SEEK_SET) != 0) {
        FatalError("File read failure");
    }
    MustRead(image.stream, destination, length);
}

BspHeader output_header{};
std::FILE* output_file = nullptr;
std::int64_t output_position = 0;

// The file of a map read for one store, and where the lumps it left there
// lie: open from that load until the store has copied them.
struct MapFileLeftOpen {
    std::FILE* stream = nullptr;
    std::array<bool, LUMP_COUNT> left{};
    std::array<LumpEntry, LUMP_COUNT> lumps{};
    // The file as the load found it, for the store to see that it still is.
    std::string path;
    std::optional<FileVersion> loaded;
};
MapFileLeftOpen map_file;

void CloseMapFile() {
    if (map_file.stream != nullptr) {
        std::fclose(map_file.stream);
        map_file.stream = nullptr;
    }
}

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

// Byte lumps have no byte order; the textures lump's directory is reversed
// on its own.
template <typename T>
void ReverseRecords(LargeArray<T>& records, std::int32_t count) {
    if constexpr (!std::is_same_v<T, std::uint8_t>) {
        for (std::int32_t i = 0; i < count; ++i) {
            ReverseRecord(records[static_cast<std::size_t>(i)]);
        }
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

// A lump must lie inside the file; checked before anything of it is copied.
void CheckLumpRange(const FileImage& image, int lump) {
    const LumpEntry& entry = image.header.lumps[static_cast<std::size_t>(lump)];
    if (entry.offset < 0 || entry.length < 0) {
        FatalError("CopyLump: %s lump has a negative offset or length",
                   lump_table[static_cast<std::size_t>(lump)].name);
    }
    if (static_cast<std::int64_t>(entry.offset) + entry.length > image.size) {
        FatalError("CopyLump: %s lump reaches past the end of the file",
                   lump_table[static_cast<std::size_t>(lump)].name);
    }
}

// The lump's place and size pass; its record count.
std::int32_t CheckLump(const FileImage& image, int lump) {
    CheckLumpRange(image, lump);
    const LumpEntry& entry = image.header.lumps[static_cast<std::size_t>(lump)];
    const std::int32_t record_size = lump_table[static_cast<std::size_t>(lump)].record_size;
    if (entry.length % record_size != 0) {
        FatalError("CopyLump: odd lump size");
    }
    return entry.length / record_size;
}

// An array for count records of a lump about to be filled.
template <typename T>
LargeArray<T> AllocateLump(std::int32_t count) {
    LargeArray<T> array = AllocateLargeArray<T>(static_cast<std::size_t>(count));
    if (array == nullptr) {
        FatalError("Error allocating memory for BSP file lump!\n");
    }
    return array;
}

template <typename T>
std::int32_t CopyLump(const FileImage& image, int lump, LargeArray<T>& array) {
    const std::int32_t count = CheckLump(image, lump);
    const LumpEntry& entry = image.header.lumps[static_cast<std::size_t>(lump)];
    array = AllocateLump<T>(count);
    CopyFileBytes(image, entry.offset, array.get(), entry.length);
    return count;
}

// Every bad directory is refused on every host, before conversion reads it:
// size is the lump's, count_word its first four bytes as in the file.
void CheckTextureDirectory(std::int32_t size, const std::uint8_t* count_word) {
    if (size == 0) {
        return;
    }
    if (size < 4) {
        FatalError("CopyLump: textures lump too short for its directory");
    }
    const std::int32_t count = ReadLittleEndian<std::int32_t>(count_word);
    if (count > 0 && 4 + 4 * static_cast<std::int64_t>(count) > size) {
        FatalError("CopyLump: textures lump too short for its directory");
    }
}

void CheckTextureDirectoryInFile(const FileImage& image) {
    const LumpEntry& entry = image.header.lumps[LUMP_TEXTURES];
    std::uint8_t count_word[4] = {};
    if (entry.length >= 4) {
        CopyFileBytes(image, entry.offset, count_word, sizeof count_word);
    }
    CheckTextureDirectory(entry.length, count_word);
}

// Enters a lump of length bytes at the current end of the output.
void EnterLump(int lump, std::int32_t length) {
    if (output_position > std::numeric_limits<std::int32_t>::max() - length) {
        FatalError("Map too large to write");
    }
    LumpEntry& entry = output_header.lumps[static_cast<std::size_t>(lump)];
    entry.offset = static_cast<std::int32_t>(output_position);
    entry.length = length;
}

// Zero bytes up to the next multiple of 4 of the output.
void PadOutput() {
    static constexpr char zeros[4] = {0, 0, 0, 0};
    const auto padding = static_cast<std::int32_t>((4 - (output_position & 3)) & 3);
    MustWrite(output_file, zeros, padding);
    output_position += padding;
}

// Pads the lump just written to a multiple of 4 bytes.
void EndLump(std::int32_t length) {
    output_position += length;
    PadOutput();
}

void AppendLump(int lump, const void* bytes, std::int32_t length) {
    EnterLump(lump, length);
    MustWrite(output_file, bytes, length);
    EndLump(length);
}

// A lump the load left in the map's file, copied from there as it is or
// through a filter: its records are in file order already.
void AppendLumpFromMapFile(int lump, const ByteFilter& filter = {}, std::int64_t piece = 1) {
    const LumpEntry& source = map_file.lumps[static_cast<std::size_t>(lump)];
    EnterLump(lump, source.length);
    MustCopyRange(map_file.stream, source.offset, source.length, output_file, filter, piece);
    EndLump(source.length);
}

// The lumps left in the map's file were copied from it just now, the header
// and entities at the load: the copy is one map only if the file the load
// opened is the one copied from and is still at its name, unwritten since.
void CheckMapFileUnchanged() {
    if (map_file.stream == nullptr) {
        return;
    }
    if (!map_file.loaded || VersionOfOpenFile(map_file.stream) != map_file.loaded ||
        VersionOfFile(map_file.path) != map_file.loaded) {
        FatalError("%s changed while it was being saved; nothing was written", map_file.path.c_str());
    }
}

// True when the lighting goes through the transform on its way from the
// map's file to the copy.
bool TransformsLightingOnItsWay(const LightingTransform& transform) {
    return transform.apply && (transform.bytewise || transform.samplewise) && map_file.left[LUMP_LIGHTING];
}

// The lighting lump a store writes, when its caller gave it a transform.
struct TransformedLighting {
    LargeArray<std::uint8_t> bytes;
    std::int32_t size = 0;
};

// The whole lighting lump, held or left in the map's file, through the
// transform. An empty lump is written as it is.
TransformedLighting TransformLighting(const LightingTransform& transform) {
    const bool in_file = map_file.left[LUMP_LIGHTING];
    TransformedLighting lighting;
    lighting.size = in_file ? map_file.lumps[LUMP_LIGHTING].length : bsp_data.lighting_size;
    if (lighting.size <= 0) {
        return lighting;
    }
    lighting.bytes = AllocateLump<std::uint8_t>(lighting.size);
    if (in_file) {
        FileImage image;
        image.stream = map_file.stream;
        CopyFileBytes(image, map_file.lumps[LUMP_LIGHTING].offset, lighting.bytes.get(), lighting.size);
    } else {
        std::memcpy(lighting.bytes.get(), bsp_data.lighting.get(), static_cast<std::size_t>(lighting.size));
    }
    transform.apply({lighting.bytes.get(), static_cast<std::size_t>(lighting.size)});
    return lighting;
}

// length bytes of the trailer from offset in the map's file on, from the
// block a whole load holds them in or from the file itself.
void CopyTrailerBytes(std::int64_t offset, void* destination, std::int64_t length) {
    const MapTrailer& trailer = bsp_data.trailer;
    if (trailer.bytes != nullptr) {
        std::memcpy(destination, trailer.bytes.get() + (offset - trailer.offset),
                    static_cast<std::size_t>(length));
        return;
    }
    LUMIVEX_ASSERT(map_file.stream != nullptr);
    FileImage image;
    image.stream = map_file.stream;
    CopyFileBytes(image, offset, destination, static_cast<std::int32_t>(length));
}

// The same bytes appended to the output as they are.
void AppendTrailerBytes(std::int64_t offset, std::int64_t length) {
    const MapTrailer& trailer = bsp_data.trailer;
    if (trailer.bytes != nullptr) {
        MustWrite(output_file, trailer.bytes.get() + (offset - trailer.offset),
                  static_cast<std::int32_t>(length));
    } else {
        LUMIVEX_ASSERT(map_file.stream != nullptr);
        MustCopyRange(map_file.stream, offset, length, output_file);
    }
    output_position += length;
}

// The BSPX lumps a filter changes, by their place in the directory (null
// where none does), each read whole and filtered before the output exists.
std::vector<LargeArray<std::uint8_t>> FilterTrailerLumps(const TrailerTransform& transform) {
    const MapTrailer& trailer = bsp_data.trailer;
    std::vector<LargeArray<std::uint8_t>> filtered(trailer.lumps.size());
    for (std::size_t i = 0; i < trailer.lumps.size(); ++i) {
        const TrailerLump& lump = trailer.lumps[i];
        const ByteFilter* filter = FilterOfTrailerLump(transform, lump);
        if (filter == nullptr || lump.length <= 0) {
            continue;
        }
        filtered[i] = AllocateLump<std::uint8_t>(static_cast<std::int32_t>(lump.length));
        CopyTrailerBytes(lump.offset, filtered[i].get(), lump.length);
        (*filter)({filtered[i].get(), static_cast<std::size_t>(lump.length)});
    }
    return filtered;
}

// The BSPX directory again at the end of the output, then its lumps, each
// as filtered or as the map holds it, padded to 4.
void AppendBspx(const std::vector<LargeArray<std::uint8_t>>& filtered) {
    const MapTrailer& trailer = bsp_data.trailer;
    const BspxLayout layout = LayOutBspx(trailer, output_position);
    if (layout.end > std::numeric_limits<std::int32_t>::max()) {
        FatalError("Map too large to write");
    }
    MustWrite(output_file, layout.directory.data(), static_cast<std::int32_t>(layout.directory.size()));
    output_position += static_cast<std::int64_t>(layout.directory.size());
    for (std::size_t i = 0; i < trailer.lumps.size(); ++i) {
        const TrailerLump& lump = trailer.lumps[i];
        LUMIVEX_ASSERT(layout.offsets[i] == output_position);
        if (filtered[i] != nullptr) {
            MustWrite(output_file, filtered[i].get(), static_cast<std::int32_t>(lump.length));
            output_position += lump.length;
        } else {
            AppendTrailerBytes(lump.offset, lump.length);
        }
        PadOutput();
    }
}

// What followed the lumps in the map's file, after the lumps again.
void AppendTrailer(const std::vector<LargeArray<std::uint8_t>>& filtered) {
    const MapTrailer& trailer = bsp_data.trailer;
    if (trailer.kind == TrailerKind::kBspx) {
        AppendBspx(filtered);
        return;
    }
    if (trailer.size <= 0) {
        return;
    }
    if (output_position > std::numeric_limits<std::int32_t>::max() - trailer.size) {
        FatalError("Map too large to write");
    }
    AppendTrailerBytes(trailer.offset, trailer.size);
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
    ReverseTextureDirectory(to_file);
}

void ConvertBspByteOrder([[maybe_unused]] bool to_file) {
    if constexpr (!kHostIsLittleEndian) {
        ReverseBspByteOrder(to_file);
    }
}

namespace {

// The trailer's bytes read into a block of their own.
void HoldTrailerBytes(const FileImage& image, MapTrailer& trailer) {
    if (trailer.size <= 0) {
        return;
    }
    trailer.bytes = AllocateLump<std::uint8_t>(static_cast<std::int32_t>(trailer.size));
    CopyFileBytes(image, trailer.offset, trailer.bytes.get(), static_cast<std::int32_t>(trailer.size));
}

// The checks and copies of a load, in the same order whether the file is in
// memory or read lump by lump, and whether a lump is held or left in the
// file: a lump left there passes every check a held one does.
void ReadMap(const char* path, FileImage& image, const LumpSet& held, EntityLumpLimit limit) {
    if (image.size < BSP_HEADER_SIZE) {
        FatalError("%s is too short to be a BSP file (%lld bytes, the header alone takes %i)", path,
                   static_cast<long long>(image.size), BSP_HEADER_SIZE);
    }
    CopyFileBytes(image, 0, &image.header, sizeof image.header);
    ConvertHeaderByteOrder(image.header);
    if (image.header.version != BSP_VERSION) {
        FatalError("%s is version %i, not %i", path, image.header.version, BSP_VERSION);
    }

    // Filled aside and taken over only once the whole file has passed, so a
    // refused file leaves nothing half-read behind.
    auto map = std::make_unique<BspData>();
    for (const LumpNumber lump : lump_load_order) {
        if (lump == LUMP_ENTITIES) {
            CheckLumpRange(image, LUMP_ENTITIES);
            const LumpEntry& entities = image.header.lumps[LUMP_ENTITIES];
            if (entities.length > MAX_ENTITY_TEXT) {
                if (limit == EntityLumpLimit::kRules) {
                    FatalError("%s", LongEntityLumpMessage().c_str());
                }
                map->long_entity_text.resize(static_cast<std::size_t>(entities.length));
            }
            char* const text =
                map->long_entity_text.empty() ? map->entity_text.data() : map->long_entity_text.data();
            CopyFileBytes(image, entities.offset, text, entities.length);
            map->entity_text_size = entities.length;
            continue;
        }
        if (!held[static_cast<std::size_t>(lump)]) {
            CheckLump(image, lump);
            if (lump == LUMP_TEXTURES) {
                CheckTextureDirectoryInFile(image);
            }
            continue;
        }
        VisitLumpArray(*map, lump,
                       [&](auto& array, std::int32_t& count) { count = CopyLump(image, lump, array); });
        if (lump == LUMP_TEXTURES) {
            CheckTextureDirectory(map->texture_data_size, map->texture_data.get());
        }
    }

    map->trailer = FindMapTrailer(image.header, image.size,
                                  [&image](std::int64_t offset, void* destination, std::int32_t length) {
                                      CopyFileBytes(image, offset, destination, length);
                                  });
    if (held.all()) {
        HoldTrailerBytes(image, map->trailer);
    }

    bsp_data = std::move(*map);
    ConvertBspByteOrder(false);
}

struct CloseStream {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using OpenFile = std::unique_ptr<std::FILE, CloseStream>;

const LumpSet kEveryLump = LumpSet().set();

// Reads the map's file into the store, holding the lumps named; the file is
// returned still open, with the lumps' places in it.
OpenFile ReadMapFile(const char* path, const LumpSet& held, EntityLumpLimit limit, BspHeader& header) {
    std::FILE* opened = MustOpenRead(path);
    FileImage image;
    image.size = MustReadableLength(opened, path);
    OpenFile stream(opened);
    image.stream = stream.get();
    // Each lump goes from the file straight into its array, with no copy of
    // the whole file in memory and none through the stream's buffer.
    std::setvbuf(stream.get(), nullptr, _IONBF, 0);
    FreeBspData();
    ReadMap(path, image, held, limit);
    header = image.header;
    return stream;
}

// The arrays in file order while a store writes them, and in host order
// again however it ends: a window goes on after a failed save.
struct FileOrderWhileStoring {
    FileOrderWhileStoring() { ConvertBspByteOrder(true); }
    ~FileOrderWhileStoring() { ConvertBspByteOrder(false); }
};

}  // namespace

void ReadBspImage(const char* path, const char* data, std::int64_t size, EntityLumpLimit limit) {
    FileImage image;
    image.data = data;
    image.size = size;
    ReadMap(path, image, kEveryLump, limit);
}

void ReadBspFile(const char* path, EntityLumpLimit limit) {
    BspHeader header;
    ReadMapFile(path, kEveryLump, limit, header);
}

void ReadBspFileForOneStore(const char* path, bool hold_face_blocks, EntityLumpLimit limit) {
    LumpSet held = LumpSet().set(LUMP_ENTITIES);
    if (hold_face_blocks) {
        for (const LumpNumber lump : face_block_lumps) {
            held.set(static_cast<std::size_t>(lump));
        }
    }
    BspHeader header;
    // Looked at before it is opened: any write from here on shows.
    const std::optional<FileVersion> loaded = VersionOfFile(path);
    map_file.stream = ReadMapFile(path, held, limit, header).release();
    map_file.path = path;
    map_file.loaded = loaded;
    map_file.lumps = header.lumps;
    for (std::size_t lump = 0; lump < LUMP_COUNT; ++lump) {
        map_file.left[lump] = !held[lump];
    }
}

void StoreBspFile(const char* path, const LightingTransform& transform,
                  const TrailerTransform& trailer_transform) {
    // Lumps left in a file that the last store closed are gone.
    if (map_file.stream == nullptr &&
        std::find(map_file.left.begin(), map_file.left.end(), true) != map_file.left.end()) {
        FatalError("StoreBspFile: a map read for one store is stored once");
    }
    // Before the output exists, so that a lump the file no longer holds or
    // a block memory cannot give leaves nothing behind.
    const bool on_its_way = TransformsLightingOnItsWay(transform);
    const bool whole = transform.apply && !on_its_way;
    const TransformedLighting lighting = whole ? TransformLighting(transform) : TransformedLighting{};
    const std::vector<LargeArray<std::uint8_t>> trailer_lumps = FilterTrailerLumps(trailer_transform);
    output_header = BspHeader{};
    const FileOrderWhileStoring file_order;
    output_header.version = BSP_VERSION;
    ConvertHeaderByteOrder(output_header);

    // 64 KB gathers the small lumps into a few writes (bench/README.md, the
    // store's output buffer); one store runs at a time, so one buffer serves.
    output_file = MustBeginReplace(path);
    static char output_buffer[64 << 10];
    std::setvbuf(output_file, output_buffer, _IOFBF, sizeof output_buffer);
    output_position = 0;
    MustWrite(output_file, &output_header, sizeof output_header);
    output_position = sizeof output_header;

    for (const LumpNumber lump : lump_write_order) {
        if (lump == LUMP_LIGHTING && on_its_way) {
            // Each piece starts at a sample, whole samples but the lump's tail.
            AppendLumpFromMapFile(lump, transform.apply, transform.bytewise ? 1 : 3);
            continue;
        }
        if (lump == LUMP_LIGHTING && whole) {
            AppendLump(lump, lighting.bytes.get(), lighting.size);
            continue;
        }
        if (map_file.left[static_cast<std::size_t>(lump)]) {
            AppendLumpFromMapFile(lump);
            continue;
        }
        const LumpBytes bytes = LumpBytesOf(bsp_data, lump);
        if (bytes.size > std::numeric_limits<std::int32_t>::max()) {
            FatalError("Map too large to write");
        }
        AppendLump(lump, bytes.data, static_cast<std::int32_t>(bytes.size));
    }
    AppendTrailer(trailer_lumps);

    // The entries are known only now; the header is written again over the placeholder.
    for (LumpEntry& entry : output_header.lumps) {
        if constexpr (!kHostIsLittleEndian) {
            Reverse(entry.offset);
            Reverse(entry.length);
        }
    }
    MustRewindWrite(output_file);
    MustWrite(output_file, &output_header, sizeof output_header);
    CheckMapFileUnchanged();
    // Nothing more is read from the map's file, which may be the target
    // itself; and on Windows a file held open cannot be replaced.
    CloseMapFile();
    MustFinishReplace(output_file);
    output_file = nullptr;
}

LumpBytes LumpBytesOf(const BspData& map, int lump) {
    if (lump == LUMP_ENTITIES) {
        return {reinterpret_cast<const std::uint8_t*>(EntityTextOf(map)), map.entity_text_size};
    }
    LumpBytes bytes;
    VisitLumpArray(map, lump, [&bytes](const auto& array, std::int32_t count) {
        using Record = typename std::remove_reference_t<decltype(array)>::element_type;
        bytes.data = reinterpret_cast<const std::uint8_t*>(array.get());
        bytes.size = std::int64_t{count} * std::int64_t{sizeof(Record)};
    });
    return bytes;
}

std::string LongEntityLumpMessage() {
    return "CopyLump: entities lump longer than " + std::to_string(MAX_ENTITY_TEXT) + " bytes";
}

const char* EntityTextOf(const BspData& map) {
    return map.long_entity_text.empty() ? map.entity_text.data() : map.long_entity_text.data();
}

void FreeBspData() {
    for (const LumpInfo& info : lump_table) {
        VisitLumpArray(bsp_data, info.number, [](auto& array, std::int32_t) { array.reset(); });
    }
    CloseMapFile();
    map_file = MapFileLeftOpen{};
    bsp_data.trailer = MapTrailer{};
}

void ResetMapStore() {
    FreeBspData();
    bsp_data = BspData{};
}

}  // namespace lumivex
