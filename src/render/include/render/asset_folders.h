// Where the preview looks for what a map names but does not hold (its WAD
// files, its sky's images), in the order the game looks: the map's folder
// and each folder above it, the base game's folder beside the mod's, then
// the folders the user names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivex {

// The base game's folder, beside a mod's ("valve" next to "cstrike").
inline constexpr const char* BASE_GAME_FOLDER = "valve";
// The folder of a mod that holds its maps.
inline constexpr const char* MAPS_FOLDER = "maps";

// The folders to search, in order: map_folder and every folder above it;
// when a folder of those is called "maps" (letter case ignored), the base
// game's folder beside the mod that holds it, unless that mod is the base
// game; then extra_folders. Nothing of the map's when map_folder is empty.
std::vector<std::filesystem::path> AssetFolders(const std::filesystem::path& map_folder,
                                                const std::vector<std::filesystem::path>& extra_folders);

// The first folder / relative that is a regular file, if any.
std::optional<std::filesystem::path> FindAsset(const std::vector<std::filesystem::path>& folders,
                                               const std::filesystem::path& relative);

}  // namespace lumivex
