// The map open for editing: load it, and save adjusted copies that each
// start from the map as loaded and leave it so afterwards.
#include "adjust/map_edit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "adjust/adjustments.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "support/fatal_error.h"
#include "support/large_block.h"
#include "support/path_text.h"

namespace lumivex {

std::string loaded_path;
std::string loaded_title;
std::string sky_text;

namespace {

std::array<char, MAX_ENTITY_TEXT> entity_text_backup{};
std::int32_t entity_text_backup_size = 0;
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
    entity_text_backup_size = bsp_data.entity_text_size;
    std::memcpy(entity_text_backup.data(), bsp_data.entity_text.data(),
                static_cast<std::size_t>(entity_text_backup_size));
    if (bsp_data.lighting_size > 0) {
        const auto size = static_cast<std::size_t>(bsp_data.lighting_size);
        lightmap_backup = AllocateLargeArray<std::uint8_t>(size);
        if (!lightmap_backup) {
            FatalError("Error allocating memory for the lighting backup");
        }
        std::memcpy(lightmap_backup.get(), bsp_data.lighting.get(), size);
    }
}

void RestoreAdjustedParts() {
    std::memcpy(bsp_data.entity_text.data(), entity_text_backup.data(),
                static_cast<std::size_t>(entity_text_backup_size));
    bsp_data.entity_text_size = entity_text_backup_size;
    if (lightmap_backup) {
        std::memcpy(bsp_data.lighting.get(), lightmap_backup.get(),
                    static_cast<std::size_t>(bsp_data.lighting_size));
        lightmap_backup.reset();
    }
    // The rebuild drops the sky edit and the light scaling of the list.
    FreeAllEntities();
    ParseAllEntities();
}

// The entity edits of a save, made on the loaded map itself.
void AdjustLoadedEntities(const AdjustmentSettings& settings, const std::string& sky_name) {
    SetBrightnessFactor(settings.slider_position);
    sky_text = SkyTextOf(sky_name);
    ApplySkyName(sky_text.c_str());
    ScaleAllLights();
    WriteEntityText();
}

// The lighting the map holds, through the transform of a save.
void TransformHeldLighting(const LightingTransform& transform) {
    if (transform.apply && bsp_data.lighting && bsp_data.lighting_size > 0) {
        transform.apply({bsp_data.lighting.get(), static_cast<std::size_t>(bsp_data.lighting_size)});
    }
}

}  // namespace

namespace {

template <typename Read>
void LoadMap(const char* path, const char* title, Read&& read) {
    ReleaseMap();
    loaded_title = title;
    loaded_path = path;
    read(loaded_path.c_str());
    ParseAllEntities();
    sky_text = OfferedSkyText();
}

}  // namespace

void LoadMapForEditing(const char* path, const char* title) { LoadMap(path, title, ReadBspFile); }

void LoadMapForOneSave(const char* path, const char* title) {
    // Of what a save changes, only the entity text is held: the save hands
    // the store its lighting transform, which the store applies to the lump
    // it reads from this file, and every other lump goes there unchanged.
    LoadMap(path, title, ReadBspFileForOneStore);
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
    // The sky edit changes the entity list only, so the text backed up
    // first is the text as loaded.
    BackUpAdjustedParts();
    const std::string loaded_sky = sky_text;
    const AdjustmentSettings settings{slider_position, curve};
    AdjustLoadedEntities(settings, sky_name);
    TransformHeldLighting(LightingTransformOf(settings));

    std::optional<std::string> output_path;
    try {
        output_path = request_output_path();
        if (output_path) {
            StoreBspFile(output_path->c_str());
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
    const AdjustmentSettings settings{slider_position, curve};
    AdjustLoadedEntities(settings, sky_name);
    StoreBspFile(output_path.c_str(), LightingTransformOf(settings));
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
    if (const LightingTransform transform = LightingTransformOf(settings); transform.apply) {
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
    loaded_path.clear();
    loaded_title.clear();
    sky_text.clear();
    entity_text_backup_size = 0;
    lightmap_backup.reset();
}

}  // namespace lumivex
