// The map open for editing: load it, and save adjusted copies that each
// start from the map as loaded and leave it so afterwards.
#include "adjust/map_edit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "adjust/adjustments.h"
#include "adjust/lighting_selection.h"
#include "adjust/trailer_lighting.h"
#include "bsp/face_blocks.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "entities/game_entity_reader.h"
#include "support/fatal_error.h"
#include "support/invariant.h"
#include "support/large_block.h"
#include "support/path_text.h"

namespace lumivex {

std::string loaded_path;
std::string loaded_title;
std::string sky_text;
EntityReading entity_reading = EntityReading::kByTheRules;
std::string entity_refusal;

namespace {

std::array<char, MAX_ENTITY_TEXT> entity_text_backup{};
std::int32_t entity_text_backup_size = 0;
std::vector<char> long_entity_text_backup;
LargeArray<std::uint8_t> lightmap_backup;

// At most the first MAX_SKY_TEXT bytes, ending at a NUL if one comes first.
std::string SkyTextOf(const std::string& text) {
    return text.substr(0, std::min(text.find('\0'), MAX_SKY_TEXT));
}

// "skyname", or when that is empty a one-word "message". A longer value is
// cut to what the sky text holds; the space test sees the whole message.
std::string OfferedSkyText() {
    const std::int32_t world = FindEntityByClass(-1, "worldspawn");
    if (world == -1) {
        return std::string();
    }
    const Entity& entity = entity_table[static_cast<std::size_t>(world)];
    const std::string& sky_name = ValueOfKey(entity, "skyname");
    if (!sky_name.empty()) {
        return SkyTextOf(sky_name);
    }
    const std::string& message = ValueOfKey(entity, "message");
    if (message.find(' ') != std::string::npos) {
        return std::string();
    }
    return SkyTextOf(message);
}

void BackUpAdjustedParts() {
    entity_text_backup_size = 0;
    if (entity_reading != EntityReading::kKeptAsIs) {
        entity_text_backup_size = bsp_data.entity_text_size;
        if (bsp_data.long_entity_text.empty()) {
            std::memcpy(entity_text_backup.data(), bsp_data.entity_text.data(),
                        static_cast<std::size_t>(entity_text_backup_size));
        } else {
            long_entity_text_backup = bsp_data.long_entity_text;
        }
    }
    if (bsp_data.lighting_size > 0) {
        const auto size = static_cast<std::size_t>(bsp_data.lighting_size);
        lightmap_backup = AllocateLargeArray<std::uint8_t>(size);
        if (!lightmap_backup) {
            FatalError("Error allocating memory for the lighting backup");
        }
        std::memcpy(lightmap_backup.get(), bsp_data.lighting.get(), size);
    }
}

// The entity text as loaded, read again the way the load read it.
void ReadLoadedEntitiesAgain() {
    FreeAllEntities();
    if (entity_reading == EntityReading::kAsTheGame) {
        ReadEntitiesAsGame(EntityTextOf(bsp_data), bsp_data.entity_text_size);
    } else {
        ParseAllEntities();
    }
}

void RestoreAdjustedParts() {
    if (lightmap_backup) {
        std::memcpy(bsp_data.lighting.get(), lightmap_backup.get(),
                    static_cast<std::size_t>(bsp_data.lighting_size));
        lightmap_backup.reset();
    }
    if (entity_reading == EntityReading::kKeptAsIs) {
        return;
    }
    if (long_entity_text_backup.empty()) {
        std::memcpy(bsp_data.entity_text.data(), entity_text_backup.data(),
                    static_cast<std::size_t>(entity_text_backup_size));
    } else {
        bsp_data.long_entity_text = std::move(long_entity_text_backup);
        long_entity_text_backup = std::vector<char>{};
    }
    bsp_data.entity_text_size = entity_text_backup_size;
    // The rebuild drops the sky edit and the light scaling of the list.
    ReadLoadedEntitiesAgain();
}

bool EntityTextKept() { return entity_reading == EntityReading::kKeptAsIs; }

// The entity edits of a save, made on the loaded map itself; none to a text
// kept as it is.
void AdjustLoadedEntities(const AdjustmentSettings& settings, const std::string& sky_name) {
    if (EntityTextKept()) {
        return;
    }
    SetBrightnessFactor(settings.slider_position);
    sky_text = SkyTextOf(sky_name);
    ApplySkyName(sky_text.c_str());
    ScaleSelectedLights(settings);
    WriteEntityText();
}

// The lighting the map holds, through the transform of a save.
void TransformHeldLighting(const LightingTransform& transform) {
    if (transform.apply && bsp_data.lighting && bsp_data.lighting_size > 0) {
        transform.apply({bsp_data.lighting.get(), static_cast<std::size_t>(bsp_data.lighting_size)});
    }
}

// The transform of a save at the settings, from the faces the map holds.
// The lump may be left in the map's file, so the blocks are not cut at its
// end here: the transform cuts them at the lump it is given.
std::vector<ByteRange> SwitchableBytesOfSave(const AdjustmentSettings& settings) {
    if (settings.curve.IsNeutral()) {
        return {};
    }
    // A map loaded for one save without the curve holds no faces to find
    // the blocks in.
    LUMIVEX_ASSERT(bsp_data.faces);
    return SwitchableOnlyBytes(bsp_data, std::numeric_limits<std::int64_t>::max());
}

LightingTransform SaveTransformOf(const AdjustmentSettings& settings) {
    return SelectedLightingTransformOf(settings, SwitchableBytesOfSave(settings));
}

// The BSPX lumps' filters of the same save: RGBLIGHTING shares the
// lighting lump's blocks, so it takes the same bytes' rules.
TrailerTransform SaveTrailerTransformOf(const AdjustmentSettings& settings) {
    return SelectedTrailerTransformOf(settings, SwitchableBytesOfSave(settings));
}

}  // namespace

namespace {

// A message of the rules without the line feed some end with.
std::string RefusalText(std::string message) {
    if (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    return message;
}

// The entity text a lenient load holds: by the rules when they take it whole
// and could write it back, else (a lump longer than the rules allow too) as
// the game reads it, and kept as it is when that fails as well. False when
// the question was asked and answered no: the entities are then left unread.
bool ReadEntitiesLeniently(const LenientLoadQuestion& ask) {
    const bool too_long = !bsp_data.long_entity_text.empty();
    const std::optional<std::string> refusal = FatalErrorOf([] {
        ParseAllEntities();
        CheckEntitiesWritable();
    });
    if (!refusal && !too_long) {
        return true;
    }
    entity_refusal = RefusalText(too_long ? LongEntityLumpMessage() : *refusal);
    if (ask && !ask(entity_refusal)) {
        return false;
    }
    entity_reading = ReadEntitiesAsGame(EntityTextOf(bsp_data), bsp_data.entity_text_size)
                         ? EntityReading::kAsTheGame
                         : EntityReading::kKeptAsIs;
    return true;
}

// False when the question was answered no: then nothing is loaded.
template <typename Read>
bool LoadMap(const char* path, const char* title, EntityTextRules rules, Read&& read,
             const LenientLoadQuestion& ask = {}) {
    ReleaseMap();
    loaded_title = title;
    loaded_path = path;
    entity_reading = EntityReading::kByTheRules;
    entity_refusal.clear();
    if (rules == EntityTextRules::kStrict) {
        read(loaded_path.c_str(), EntityLumpLimit::kRules);
        ParseAllEntities();
    } else {
        read(loaded_path.c_str(), EntityLumpLimit::kLifted);
        if (!ReadEntitiesLeniently(ask)) {
            ReleaseMap();
            ResetMapEdit();
            return false;
        }
    }
    sky_text = OfferedSkyText();
    return true;
}

}  // namespace

void LoadMapForEditing(const char* path, const char* title, EntityTextRules rules) {
    LoadMap(path, title, rules, ReadBspFile);
}

void LoadMapForOneSave(const char* path, const char* title, const LightingCurve& curve,
                       EntityTextRules rules) {
    // Of what a save changes, only the entity text is held: the save hands
    // the store its lighting transform, which the store applies to the lump
    // it reads from this file, and every other lump goes there unchanged.
    // A curve applies to the base light's blocks only, so it needs the
    // faces' blocks too.
    const bool hold_face_blocks = !curve.IsNeutral();
    LoadMap(path, title, rules, [hold_face_blocks](const char* loaded, EntityLumpLimit limit) {
        ReadBspFileForOneStore(loaded, hold_face_blocks, limit);
    });
}

bool LoadMapForEditingAsking(const char* path, const char* title, const LenientLoadQuestion& ask) {
    return LoadMap(path, title, EntityTextRules::kLenient, ReadBspFile, ask);
}

std::optional<std::string> SkyNameLockedReason() {
    if (!EntityTextKept()) {
        return std::nullopt;
    }
    return "the entity text is kept as it is (" + entity_refusal + "), so its sky name cannot be changed";
}

bool IsMapLoaded() { return !loaded_title.empty(); }

std::filesystem::path LoadedMapFolder() {
    if (loaded_path.empty()) {
        return {};
    }
    std::error_code error;
    return std::filesystem::absolute(PathOfText(loaded_path), error).parent_path();
}

bool SaveAdjustedMap(std::int32_t slider_position, const std::string& sky_name,
                     const OutputPathRequest& request_output_path, const LightingCurve& curve) {
    AdjustmentSettings settings;
    settings.slider_position = slider_position;
    settings.curve = curve;
    return SaveAdjustedMap(settings, sky_name, request_output_path);
}

bool SaveAdjustedMap(const AdjustmentSettings& settings, const std::string& sky_name,
                     const OutputPathRequest& request_output_path) {
    // The sky edit changes the entity list only, so the text backed up
    // first is the text as loaded. A text kept as it is stays unchanged.
    BackUpAdjustedParts();
    const std::string loaded_sky = sky_text;
    AdjustLoadedEntities(settings, sky_name);
    TransformHeldLighting(SaveTransformOf(settings));

    std::optional<std::string> output_path;
    try {
        output_path = request_output_path();
        if (output_path) {
            // The held lighting is adjusted already; the BSPX lumps go through the store.
            StoreBspFile(output_path->c_str(), {}, SaveTrailerTransformOf(settings));
        }
    } catch (...) {
        // A window that goes on after a failed save keeps the map as loaded.
        RestoreAdjustedParts();
        sky_text = loaded_sky;
        throw;
    }
    RestoreAdjustedParts();
    return output_path.has_value();
}

void SaveAdjustedMapAndRelease(std::int32_t slider_position, const std::string& sky_name,
                               const std::string& output_path, const LightingCurve& curve) {
    AdjustmentSettings settings;
    settings.slider_position = slider_position;
    settings.curve = curve;
    SaveAdjustedMapAndRelease(settings, sky_name, output_path);
}

void SaveAdjustedMapAndRelease(const AdjustmentSettings& settings, const std::string& sky_name,
                               const std::string& output_path) {
    AdjustLoadedEntities(settings, sky_name);
    StoreBspFile(output_path.c_str(), SaveTransformOf(settings), SaveTrailerTransformOf(settings));
    ReleaseMap();
    loaded_title.clear();
    loaded_path.clear();
}

std::vector<std::uint8_t> SavedLightingOfLoadedMap(const AdjustmentSettings& settings) {
    if (!bsp_data.lighting || bsp_data.lighting_size <= 0) {
        return {};
    }
    std::vector<std::uint8_t> lighting(bsp_data.lighting.get(),
                                       bsp_data.lighting.get() + bsp_data.lighting_size);
    if (const LightingTransform transform = SaveTransformOf(settings); transform.apply) {
        transform.apply(lighting);
    }
    return lighting;
}

std::optional<std::string> SkyNameRefusal(const std::string& sky_name) {
    const char* reason = UnwritableTextReason(SkyTextOf(sky_name));
    if (reason == nullptr) {
        return std::nullopt;
    }
    return std::string("the sky name ") + reason;
}

void ReleaseMap() {
    FreeAllEntities();
    FreeBspData();
}

void ResetMapEdit() {
    entity_reading = EntityReading::kByTheRules;
    entity_refusal.clear();
    loaded_path.clear();
    loaded_title.clear();
    sky_text.clear();
    entity_text_backup_size = 0;
    long_entity_text_backup = std::vector<char>{};
    lightmap_backup.reset();
}

}  // namespace lumivex
