// The map open for editing and the tool's two commands: load it, and save
// any number of adjusted copies, each starting from the map as loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"

namespace lumivex {

inline constexpr std::size_t MAX_SKY_TEXT = 63;

extern std::string loaded_path;
extern std::string loaded_title;  // empty while no map is loaded
extern std::string sky_text;      // at most 63 bytes

// Gives the output path, or nothing when the user cancelled.
using OutputPathRequest = std::function<std::optional<std::string>()>;

void LoadMapForEditing(const char* path, const char* title);

// For a caller that loads a map only to save it once with
// SaveAdjustedMapAndRelease (the command line): the same checks and the
// same sky text as LoadMapForEditing, but only the entity text is held;
// the save scales the lighting as it copies it from the file, and copies
// the rest unchanged.
void LoadMapForOneSave(const char* path, const char* title);
bool IsMapLoaded();

// The absolute folder of loaded_path, where the map's WAD files are looked
// for; empty when no path is loaded or it cannot be made absolute.
std::filesystem::path LoadedMapFolder();

// True when a file was written, false when the path request was cancelled.
// Only the first 63 bytes of sky_name are used. The curve changes the
// lighting bytes only; _light values follow the factor alone.
bool SaveAdjustedMap(std::int32_t slider_position, const std::string& sky_name,
                     const OutputPathRequest& request_output_path, const LightingCurve& curve = {});
// The same at every setting of a save.
bool SaveAdjustedMap(const AdjustmentSettings& settings, const std::string& sky_name,
                     const OutputPathRequest& request_output_path);

// For a caller that saves once and no more (the command line): the same
// file as SaveAdjustedMap, without backing up and restoring the map, which
// is released afterwards. sky_text keeps the name that was written. The map
// may come from either load.
void SaveAdjustedMapAndRelease(std::int32_t slider_position, const std::string& sky_name,
                               const std::string& output_path, const LightingCurve& curve = {});
void SaveAdjustedMapAndRelease(const AdjustmentSettings& settings, const std::string& sky_name,
                               const std::string& output_path);

// The lighting lump a save at the settings would write, from the map
// loaded for editing, which stays as loaded: what the lightmaps of such a
// save look like. Empty when the map has no lighting.
std::vector<std::uint8_t> SavedLightingOfLoadedMap(const AdjustmentSettings& settings);

// Why a sky name cannot be saved ("the sky name holds a double quote, ..."),
// or nothing when it can. Front ends ask before they save, so that a typed
// name is refused before anything is written.
std::optional<std::string> SkyNameRefusal(const std::string& sky_name);

void ReleaseMap();

// No map loaded and no backup held, as at program start. The map's own
// bytes belong to the store and the entity list, which reset their own.
void ResetMapEdit();

}  // namespace lumivex
