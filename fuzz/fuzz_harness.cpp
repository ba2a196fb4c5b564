#include "fuzz_harness.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "module_reset.h"
#include "support/fatal_error.h"

namespace lumivex::fuzz {

namespace {

void ThrowingSink(const std::string& message) { throw Refused{message}; }

std::string scratch_folder;

void RemoveScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_folder, ignored);
}

template <typename T>
Bytes BytesOf(const std::unique_ptr<T[]>& array, std::int64_t length) {
    if (array == nullptr) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(array.get());
    return Bytes(bytes, bytes + length);
}

template <typename T>
Bytes RecordsOf(const std::unique_ptr<T[]>& array, std::int32_t count) {
    return BytesOf(array, std::int64_t{count} * std::int64_t{sizeof(T)});
}

}  // namespace

void ResetCoreState() {
    lumivex::testing::ReleaseAllModuleState();
    SetFatalErrorSink(&ThrowingSink);
}

void Finding(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("FINDING: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

const std::string& ScratchFolder() {
    if (scratch_folder.empty()) {
        const std::filesystem::path shm = "/dev/shm";
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
        std::string pattern = (base / "lumivex-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            Finding("cannot make a scratch folder under %s", base.c_str());
        }
        scratch_folder = pattern;
        std::atexit(&RemoveScratchFolder);
    }
    return scratch_folder;
}

Bytes StoreLumpBytes(int lump) {
    const BspData& map = bsp_data;
    switch (lump) {
        case LUMP_ENTITIES:
            return Bytes(map.entity_text.begin(), map.entity_text.begin() + map.entity_text_size);
        case LUMP_PLANES: return RecordsOf(map.planes, map.num_planes);
        case LUMP_TEXTURES: return BytesOf(map.texture_data, map.texture_data_size);
        case LUMP_VERTICES: return RecordsOf(map.vertices, map.num_vertices);
        case LUMP_VISIBILITY: return BytesOf(map.visibility, map.visibility_size);
        case LUMP_NODES: return RecordsOf(map.nodes, map.num_nodes);
        case LUMP_TEXTURE_INFO: return RecordsOf(map.texture_infos, map.num_texture_infos);
        case LUMP_FACES: return RecordsOf(map.faces, map.num_faces);
        case LUMP_LIGHTING: return BytesOf(map.lighting, map.lighting_size);
        case LUMP_CLIP_NODES: return RecordsOf(map.clip_nodes, map.num_clip_nodes);
        case LUMP_LEAVES: return RecordsOf(map.leaves, map.num_leaves);
        case LUMP_MARK_SURFACES: return RecordsOf(map.mark_surfaces, map.num_mark_surfaces);
        case LUMP_EDGES: return RecordsOf(map.edges, map.num_edges);
        case LUMP_SURFACE_EDGES: return RecordsOf(map.surface_edges, map.num_surface_edges);
        case LUMP_MODELS: return RecordsOf(map.models, map.num_models);
        default: Finding("no lump %d", lump);
    }
}

bool StoreIsEmpty() {
    const BspData& map = bsp_data;
    return !map.models && !map.vertices && !map.planes && !map.leaves && !map.nodes && !map.texture_infos &&
           !map.clip_nodes && !map.faces && !map.mark_surfaces && !map.surface_edges && !map.edges &&
           !map.texture_data && !map.visibility && !map.lighting;
}

BspHeader HeaderOfImage(const std::uint8_t* image, std::size_t size) {
    if (size < static_cast<std::size_t>(BSP_HEADER_SIZE)) {
        Finding("an image of %zu bytes has no header", size);
    }
    const auto word = [image](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value |= static_cast<std::uint32_t>(image[at + i]) << (8 * i);
        }
        return static_cast<std::int32_t>(value);
    };
    BspHeader header{};
    header.version = word(0);
    for (std::size_t lump = 0; lump < LUMP_COUNT; ++lump) {
        header.lumps[lump].offset = word(4 + 8 * lump);
        header.lumps[lump].length = word(8 + 8 * lump);
    }
    return header;
}

bool AnyPairHoldsQuote() {
    for (std::int32_t i = 0; i < num_entities; ++i) {
        for (const EntityPair& pair : entity_table[static_cast<std::size_t>(i)].pairs) {
            if (pair.key.find('"') != std::string::npos || pair.value.find('"') != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

std::string SkyNameFrom(const std::uint8_t* data, std::size_t size) {
    std::string sky;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '"') {
            sky += static_cast<char>(data[i]);
        }
    }
    return sky;
}

bool SkyTextReadsBack(const std::string& sky_name) {
    return std::string(sky_name.c_str()).substr(0, MAX_SKY_TEXT) != "$include";
}

Bytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Finding("cannot read %s", path.c_str());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
        Finding("cannot write %s", path.c_str());
    }
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace lumivex::fuzz
