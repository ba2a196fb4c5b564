// The copy of the loaded map that a preview scene is built from.
#include "render/scene_source.h"

#include <cstring>
#include <new>

#include "adjust/map_edit.h"
#include "render/asset_folders.h"
#include "support/large_block.h"

namespace lumivex {

namespace {

// One lump's array and count; an absent array stays absent.
template <typename T>
void CopyLump(const LargeArray<T>& from, std::int32_t count, LargeArray<T>& to, std::int32_t& to_count) {
    // The count is copied as it stands, even for an absent array or when it is negative, so a
    // reader of the copy must check the array too.
    to_count = count;
    if (!from) {
        return;
    }
    const auto records = static_cast<std::size_t>(count > 0 ? count : 0);
    to = AllocateLargeArray<T>(records);
    if (!to) {
        throw std::bad_alloc();
    }
    if (records > 0) {
        // A copy byte by byte, so T must be a plain record that owns nothing.
        std::memcpy(to.get(), from.get(), records * sizeof(T));
    }
}

}  // namespace

SceneSource CopySceneSource(const std::filesystem::path& map_folder,
                            const std::vector<std::filesystem::path>& extra_folders) {
    // Everything comes from the global map state, which must not change until the copy is done.
    // Afterwards the source holds its own arrays, and later edits to the globals do not reach
    // them.
    SceneSource source;
    BspData& map = source.map;
    CopyLump(bsp_data.models, bsp_data.num_models, map.models, map.num_models);
    CopyLump(bsp_data.vertices, bsp_data.num_vertices, map.vertices, map.num_vertices);
    CopyLump(bsp_data.planes, bsp_data.num_planes, map.planes, map.num_planes);
    CopyLump(bsp_data.texture_infos, bsp_data.num_texture_infos, map.texture_infos, map.num_texture_infos);
    CopyLump(bsp_data.faces, bsp_data.num_faces, map.faces, map.num_faces);
    CopyLump(bsp_data.surface_edges, bsp_data.num_surface_edges, map.surface_edges, map.num_surface_edges);
    CopyLump(bsp_data.edges, bsp_data.num_edges, map.edges, map.num_edges);
    CopyLump(bsp_data.texture_data, bsp_data.texture_data_size, map.texture_data, map.texture_data_size);
    CopyLump(bsp_data.nodes, bsp_data.num_nodes, map.nodes, map.num_nodes);
    CopyLump(bsp_data.leaves, bsp_data.num_leaves, map.leaves, map.num_leaves);
    CopyLump(bsp_data.mark_surfaces, bsp_data.num_mark_surfaces, map.mark_surfaces, map.num_mark_surfaces);
    CopyLump(bsp_data.visibility, bsp_data.visibility_size, map.visibility, map.visibility_size);
    // Only the size goes into the map copy; the samples themselves go to source.lighting. The size
    // can therefore be nonzero while map.lighting has not been filled here.
    map.lighting_size = bsp_data.lighting_size;
    if (bsp_data.lighting && bsp_data.lighting_size > 0) {
        source.lighting.assign(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size);
    }
    // The table may be longer than the entities in use, so only the first num_entities are taken.
    source.entities.assign(entity_table.begin(), entity_table.begin() + num_entities);
    source.sky_name = sky_text;
    source.asset_folders = AssetFolders(map_folder, extra_folders);
    return source;
}

}  // namespace lumivex
