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

// How a load takes a map whose entity text the rules refuse: it refuses the
// map too, or (lenient) reads the text as the game reads it, and keeps it as
// it is where even that fails (docs/lenient.md).
enum class EntityTextRules : std::uint8_t { kStrict, kLenient };

// How the loaded map's entity text was read.
enum class EntityReading : std::uint8_t {
    kByTheRules,  // parsed, edited and written back in its normal form
    kAsTheGame,   // refused by the rules, read as the game reads it, then as kByTheRules
    kKeptAsIs,    // written back byte for byte: the sky name and _light values are left alone
};
extern EntityReading entity_reading;
// Why the rules refused the loaded map's entity text; empty when they did not.
extern std::string entity_refusal;

// What a save's report adds for a map not read by the rules.
inline constexpr const char* KEPT_ENTITY_TEXT_NOTE =
    "entity text kept as it is: sky name and lights unchanged";
inline constexpr const char* GAME_READING_NOTE = "entity text read as the game reads it";

// Why a sky name cannot be given for the loaded map (its entity text is kept
// as it is), or nothing when it can.
std::optional<std::string> SkyNameLockedReason();

// Gives the output path, or nothing when the user cancelled.
using OutputPathRequest = std::function<std::optional<std::string>()>;

// A lenient load refuses a map only for what lies outside its entity text.
void LoadMapForEditing(const char* path, const char* title, EntityTextRules rules = EntityTextRules::kStrict);

// For a caller that loads a map only to save it once with
// SaveAdjustedMapAndRelease (the command line): the same checks and the
// same sky text as LoadMapForEditing, but only the entity text is held;
// the save scales the lighting as it copies it from the file, and copies
// the rest unchanged. A curve that is not neutral (the one the save will
// apply) also holds the lumps of the faces' blocks, which it needs.
void LoadMapForOneSave(const char* path, const char* title, const LightingCurve& curve = {},
                       EntityTextRules rules = EntityTextRules::kStrict);

// Asked when the rules refuse the entity text of the map being loaded, with
// their reason ("Line 4 is incomplete"): true loads it leniently.
using LenientLoadQuestion = std::function<bool(const std::string& reason)>;

// LoadMapForEditing for a window: a map whose entity text the rules refuse
// (or could not write back) is loaded leniently after a yes; after a no
// nothing is loaded and the result is false. Any other refusal is fatal, as
// for LoadMapForEditing.
bool LoadMapForEditingAsking(const char* path, const char* title, const LenientLoadQuestion& ask);
bool IsMapLoaded();

// The absolute folder of loaded_path, where the map's WAD files are looked
// for; empty when no path is loaded or it cannot be made absolute.
std::filesystem::path LoadedMapFolder();

// True when a file was written, false when the path request was cancelled.
// Only the first 63 bytes of sky_name are used, and none while the entity
// text is kept as it is (the sky text then stays as loaded). The curve changes the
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
