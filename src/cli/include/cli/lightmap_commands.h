// lumivex-cli --export-lightmaps and --import-lightmaps: a map's lightmaps
// as one PNG picture (the atlas of render/lightmap_atlas.h), and such a
// picture read back into a copy of the map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "adjust/adjustments.h"
#include "cli/factor_choice.h"

namespace lumivex::cli {

// One map's lightmaps out to a picture, at a slider position.
struct ExportLightmapsCommand {
    std::string input;
    std::string picture;
    std::int32_t position = 0;
    LightingCurve curve;  // the lightmaps of a save at the curve, the colour and the limit
    LightingColour colour;
    LimitChoice limit;
};

// One map's copy with the lightmaps of a picture.
struct ImportLightmapsCommand {
    std::string input;
    std::string picture;
    std::optional<std::string> sky;  // nothing: the copy keeps the name the map offers
    std::string output;
};

// Where a batch keeps each map's picture: the folder, then the map's file
// name without its last extension, then ".png".
std::string BatchPicturePath(const std::string& out_dir, const std::string& input);

// Writes the picture of input's lightmaps, as a save at the slider position
// would write them, and says so. A map without lightmaps, or with more than
// a picture holds, ends the process through FatalError.
int RunExportLightmaps(const ExportLightmapsCommand& command);

// The picture's samples written into the loaded map's lighting lump, block
// by block, once the picture is known to be an 8-bit PNG of the loaded
// map's atlas size; map names the map in messages. Any refusal ends the
// process through FatalError before a byte changes.
void ImportLightmapsIntoLoadedMap(const std::string& picture, const std::string& map);

// Saves input at factor 1.0 with the picture's lightmaps, and says so. As a
// save, without sky the map keeps the sky name it offers.
int RunImportLightmaps(const std::string& input, const std::string& picture,
                       const std::optional<std::string>& sky, const std::string& output);

}  // namespace lumivex::cli
