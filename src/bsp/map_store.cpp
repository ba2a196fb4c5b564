#include "bsp/map_store.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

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
        FatalError("%s", LumpMemoryMessage());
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

// The output's header in file order, where the output stands.
void WriteOutputHeader() {
    BspHeader header = output_header;
    ConvertHeaderByteOrder(header);
    MustWrite(output_file, &header, sizeof header);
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

// Where a load fills the map before the store takes it over: kept from one
// load to the next, so that its fixed entity buffer is cleared once, at the
// start, and not at every load. Clearing and then copying a fresh 128 KB
// buffer was a third of the page faults of a small map's save.
BspData staged_load;

// The staged load empty again; its entity buffer keeps its bytes, which
// nothing reads past the size.
void ClearStagedLoad() {
    for (const LumpInfo& info : lump_table) {
        VisitLumpArray(staged_load, info.number, [](auto& array, std::int32_t& count) {
            array.reset();
            count = 0;
        });
    }
    staged_load.entity_text_size = 0;
    staged_load.long_entity_text = std::vector<char>{};
    staged_load.trailer = MapTrailer{};
}

// The staged load becomes the store's: its arrays moved over, and of its
// entity buffer only the bytes read copied. The store's bytes past them are
// cleared as far as its last text reached, so that its buffer holds zeros
// past the text as a fresh one does.
void TakeOverStagedLoad() {
    for (const LumpInfo& info : lump_table) {
        VisitLumpArray(staged_load, info.number, [&info](auto& array, std::int32_t& count) {
            VisitLumpArray(bsp_data, info.number, [&array, &count](auto& into, std::int32_t& into_count) {
                if constexpr (std::is_same_v<decltype(&array), decltype(&into)>) {
                    into = std::move(array);
                    into_count = std::exchange(count, 0);
                }
            });
        });
    }
    // A long text is held in a block of its own, and the fixed buffer is empty.
    const auto size = staged_load.long_entity_text.empty()
                          ? static_cast<std::size_t>(staged_load.entity_text_size)
                          : std::size_t{0};
    const auto reached = static_cast<std::size_t>(std::clamp(bsp_data.entity_text_size, 0, MAX_ENTITY_TEXT));
    std::memcpy(bsp_data.entity_text.data(), staged_load.entity_text.data(), size);
    if (reached > size) {
        std::memset(bsp_data.entity_text.data() + size, 0, reached - size);
    }
    bsp_data.entity_text_size = staged_load.entity_text_size;
    bsp_data.long_entity_text = std::move(staged_load.long_entity_text);
    bsp_data.trailer = std::move(staged_load.trailer);
}

// Empties the staged load when the load starts and however it ends, so that
// a refused map holds no memory.
struct StagedLoadCleared {
    StagedLoadCleared() { ClearStagedLoad(); }
    ~StagedLoadCleared() { ClearStagedLoad(); }
    StagedLoadCleared(const StagedLoadCleared&) = delete;
    StagedLoadCleared& operator=(const StagedLoadCleared&) = delete;
};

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
    BspData* const map = &staged_load;
    const StagedLoadCleared cleared;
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

    TakeOverStagedLoad();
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

    // 64 KB gathers the small lumps into a few writes (bench/README.md, the
    // store's output buffer); one store runs at a time, so one buffer serves.
    output_file = MustBeginReplace(path);
    static char output_buffer[64 << 10];
    std::setvbuf(output_file, output_buffer, _IOFBF, sizeof output_buffer);
    output_position = 0;
    WriteOutputHeader();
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
    MustRewindWrite(output_file);
    WriteOutputHeader();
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

const char* LumpMemoryMessage() { return "Error allocating memory for BSP file lump!\n"; }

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
