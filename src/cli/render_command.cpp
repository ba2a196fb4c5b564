// One map loaded and drawn from a view into a PNG picture.
#include "cli/render_command.h"

#include <filesystem>
#include <iostream>
#include <new>

#include "adjust/map_edit.h"
#include "cli/png_file.h"
#include "render/preview_render.h"
#include "render/sky_cube.h"
#include "support/fatal_error.h"
#include "support/file_names.h"
#include "support/path_text.h"
#include "support/terminal_text.h"

namespace lumivex::cli {

// Loads one map, works out its brightness position, builds a scene, draws it from the chosen view
// and writes the picture. The load has to come first, because the position, the folder and the
// scene are all taken from the loaded map. The sky, when asked for, is looked up in the scene's
// own asset folders before drawing. One set of shading settings serves both the picture and the
// clipped share in the closing line, so the two describe the same result.
int RunRender(const RenderCommand& command) {
    const PictureSize size = command.size;
    const std::string title = FileNamePart(command.input);
    LoadMapForEditing(command.input.c_str(), title.c_str());
    const std::int32_t position = PositionForLoadedMap(command.factor, command.curve, command.colour);
    std::vector<std::filesystem::path> wad_dirs;
    for (const std::string& dir : command.wad_dirs) {
        wad_dirs.push_back(PathOfText(dir));
    }
    PreviewScene scene;
    RgbImage image;
    const ShadeSettings settings =
        ShadeSettingsOf(SettingsOf(position, command.curve, command.factor.limit, command.colour));
    // The scene and image are declared before this block because later steps still use them.
    // Running out of memory while building, loading the sky or drawing ends in the fatal message.
    try {
        scene = BuildPreviewScene(LoadedMapFolder(), wad_dirs);
        if (command.sky) {
            scene.sky = LoadSkyCube(scene.asset_folders, *command.sky);
        }
        image = RenderPreview(scene, CameraFor(scene, command.view, size.width, size.height), size.width,
                              size.height, settings, command.show_clipping, 0, command.split);
    } catch (const std::bad_alloc&) {
        FatalError("%s", NotEnoughMemoryToDraw(title).c_str());
    }
    WritePngFile(command.picture, image);
    std::cout << "Wrote " << EscapeControlBytes(command.picture) << " (" << command.view_name << " view, "
              << size.width << "x" << size.height << (command.split ? ", left as loaded, right" : "")
              << ", brightness " << FactorText(position)
              << SettingsText(command.factor, command.curve, command.colour) << ", "
              << ClippedShareText(AboveLimitLightingShare(scene, settings)) << " of lighting bytes above "
              << settings.visible_limit << ")\n";
    return 0;
}

}  // namespace lumivex::cli
