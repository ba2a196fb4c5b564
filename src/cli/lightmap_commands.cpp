// The lightmap atlas as a PNG picture, out of a map and back into a copy.
#include "cli/lightmap_commands.h"

#include <iostream>
#include <span>
#include <vector>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "adjust/map_summary.h"
#include "bsp/map_store.h"
#include "cli/png_file.h"
#include "cli/saved_sky.h"
#include "render/lightmap_atlas.h"
#include "support/fatal_error.h"
#include "support/file_names.h"
#include "support/terminal_text.h"

namespace lumivex::cli {

namespace {

// BatchPicturePath adds this to a stem that has already lost its old extension, so the dot belongs
// here.
constexpr const char* kPictureExtension = ".png";

// Fills the process-wide map in bsp_data, which the atlas, lighting, trailer and save calls below
// all read. It has to come before any of them.
void LoadMap(const std::string& input) {
    const std::string title = FileNamePart(input);
    LoadMapForEditing(input.c_str(), title.c_str());
}

// Width first: 1024 and 512 give "1024x512". Both errors and the export's closing message use it,
// so sizes read alike.
std::string SizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The atlas of the loaded map, or the reason there is no picture of it.
LightmapAtlas PictureAtlasOfLoadedMap(const std::string& map) {
    LightmapAtlas atlas = LightmapAtlasOfLoadedMap();
    // Checked before the size, so that a map without lighting is told so. The code after each
    // check counts on FatalError not coming back.
    if (atlas.blocks.empty()) {
        FatalError("%s has no lightmaps", map.c_str());
    }
    if (!IsDrawableAtlas(atlas)) {
        FatalError("The lightmaps of %s need a %s picture, more than %lld pixels a side", map.c_str(),
                   SizeText(atlas.width, atlas.height).c_str(), static_cast<long long>(MAX_ATLAS_SIDE));
    }
    return atlas;
}

// A view, not a copy: what is written through it changes the loaded map. It must not be used once
// the map is released.
std::span<std::uint8_t> LoadedLighting() {
    return {bsp_data.lighting.get(), static_cast<std::size_t>(bsp_data.lighting_size)};
}

}  // namespace

// Only the last extension goes: "a.b.bsp" into "out" gives "out/a.b.png". A name whose only dot
// comes first, such as ".bsp", is kept whole and becomes ".bsp.png". The slash is left out when
// out_dir already ends in a separator.
std::string BatchPicturePath(const std::string& out_dir, const std::string& input) {
    const std::string name = FileNamePart(input);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const bool separated = !out_dir.empty() && IsPathSeparator(out_dir.back());
    return out_dir + (separated ? "" : "/") + stem + kPictureExtension;
}

int RunExportLightmaps(const ExportLightmapsCommand& command) {
    const std::string& input = command.input;
    const std::string& picture = command.picture;
    const std::int32_t position = command.position;
    LoadMap(input);
    const LightmapAtlas atlas = PictureAtlasOfLoadedMap(input);
    // The lighting of a save at the same settings: the factor, the curve,
    // the colour and the hue rule, when it is kept.
    const AdjustmentSettings settings = SettingsOf(position, command.curve, command.limit, command.colour);
    // The atlas says where blocks lie and how large the picture is; the byte values drawn come
    // from this separate vector.
    const std::vector<std::uint8_t> lighting = SavedLightingOfLoadedMap(settings);
    WritePngFile(picture, DrawLightmapAtlas(atlas, lighting));
    // The message below needs only the atlas, the paths and the settings, so the map can go first.
    ReleaseMap();
    std::cout << "Wrote " << EscapeControlBytes(picture) << " (the lightmaps of " << EscapeControlBytes(input)
              << ", " << SizeText(atlas.width, atlas.height) << ", " << atlas.blocks.size()
              << " blocks, brightness " << FactorText(position)
              << SettingsText(FactorChoice{position, std::nullopt, command.limit}, command.curve,
                              command.colour)
              << ")\n";
    return 0;
}

void ImportLightmapsIntoLoadedMap(const std::string& picture, const std::string& map) {
    const LightmapAtlas atlas = PictureAtlasOfLoadedMap(map);
    const PngFile file = OpenPngFile(picture);
    // The picture's header gives its size, so a picture that does not fit is refused before its
    // pixels are decoded and before any lighting is touched.
    if (file.width != atlas.width || file.height != atlas.height) {
        FatalError("%s is %s; the lightmaps of %s are %s", picture.c_str(),
                   SizeText(file.width, file.height).c_str(), map.c_str(),
                   SizeText(atlas.width, atlas.height).c_str());
    }
    // The pixels go straight into the loaded map's lighting, where the save then finds them.
    ReadLightmapAtlas(atlas, DecodePngFile(file), LoadedLighting());
}

// The import must fall between load and save, since both work on the same loaded map.
int RunImportLightmaps(const std::string& input, const std::string& picture,
                       const std::optional<std::string>& sky, const std::string& output) {
    LoadMap(input);
    ImportLightmapsIntoLoadedMap(picture, input);
    // Without -s the save keeps what the load offers, as the dialog's field does.
    const std::string sky_name = sky.value_or(sky_text);
    const std::string written = WithMapExtension(output);
    // Taken now: the save releases the map.
    const std::string kept = KeptTrailerText(KeptTrailerOfLoadedMap());
    // The default position is factor 1.0, so the save does not brighten or darken the imported
    // lighting.
    SaveAdjustedMapAndRelease(DEFAULT_SLIDER_POSITION, sky_name, written);
    std::cout << "Wrote " << EscapeControlBytes(written) << " (lightmaps from " << EscapeControlBytes(picture)
              << ", " << SavedSkyText() << ")\n";
    if (!kept.empty()) {
        std::cout << kept << "\n";
    }
    return 0;
}

}  // namespace lumivex::cli
