// What a preview scene is built from, copied out of the loaded map: a
// window copies it on its own thread, and its preview's worker builds the
// scene from the copy while a save goes on editing the store (a save scales
// the loaded lighting in place).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp/map_store.h"
#include "entities/entity_list.h"

namespace lumivex {

struct SceneSource {
    // The lumps a scene reads: models, vertices, planes, texture info,
    // faces, surface edges, edges, textures, and the nodes, leaves, mark
    // surfaces and visibility of what a view sees; the others absent, and the
    // lighting only counted, its bytes being in lighting.
    BspData map;
    std::vector<std::uint8_t> lighting;
    std::vector<Entity> entities;
    std::string sky_name;
    // Where the files the map names are looked for (AssetFolders).
    std::vector<std::filesystem::path> asset_folders;
};

// A copy of the map loaded for editing (bsp_data, the entity table and
// sky_text), its files looked for in the folders AssetFolders gives for
// map_folder and extra_folders. Throws std::bad_alloc when memory runs out.
SceneSource CopySceneSource(const std::filesystem::path& map_folder,
                            const std::vector<std::filesystem::path>& extra_folders = {});

}  // namespace lumivex
