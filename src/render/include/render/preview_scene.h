// What the preview draws of the loaded map: the visible faces of the world
// and of brush entities with their textures and lightmaps, copied out of the
// map store so that the preview never reads the store while a save edits it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"
#include "bsp/face_blocks.h"
#include "bsp/face_selection.h"
#include "render/images.h"
#include "render/preview_visibility.h"
#include "support/stop_flag.h"

namespace lumivex {

struct SceneSource;

// How a brush entity is drawn (its "rendermode"; glow, meant for sprites,
// draws a brush as additive does).
enum class RenderMode : std::uint8_t {
    kNormal,    // opaque and lit
    kColour,    // "rendercolor" blended by "renderamt", full bright
    kTexture,   // the texture blended by "renderamt", full bright
    kSolid,     // opaque and lit; "renderamt" 0 hides it
    kAdditive,  // the texture times "renderamt" added to what is behind, full bright
};

struct FaceRendering {
    RenderMode mode = RenderMode::kNormal;
    std::uint8_t amount = 255;  // "renderamt", 0..255
    std::array<std::uint8_t, 3> colour{};
};

enum class FaceLook : std::uint8_t {
    kLit,         // texture times the lightmap
    kFullBright,  // no lightmap (lighting offset -1): texture at full brightness
    kUnlit,       // a lightmap with no style lit at map start: black
    kSky,         // flat sky colour, unlit
    kPlainGrey,   // lightmap out of the lump or absurd extents: never read
};

struct PreviewFace {
    std::int32_t first_vertex = 0;  // into PreviewScene::vertices
    std::int32_t vertex_count = 0;
    std::array<double, 3> normal{};  // towards the side the face is seen from
    double distance = 0.0;
    std::array<double, 3> offset{};  // the brush entity's origin; vertices are before it
    std::array<double, 4> s_axis{};  // texture s = dot(position, axis) + axis[3]
    std::array<double, 4> t_axis{};
    std::int32_t texture = -1;  // into PreviewScene::textures, -1: neutral grey
    FaceLook look = FaceLook::kLit;
    FaceRendering rendering;
    // Into PreviewScene::model_centres: blended faces are drawn back to
    // front by the entity they belong to.
    std::int32_t model = 0;
    // The drawn lightmap: the blocks of the styles lit at map start, each
    // samples_wide x samples_high RGB samples starting at its offset in
    // PreviewScene::lighting, added up; sample (0, 0) lies at s, t =
    // 16 * light_mins.
    std::array<std::int32_t, MAX_FACE_STYLES> light_blocks{};
    std::int32_t light_block_count = 0;
    std::int32_t samples_wide = 0;
    std::int32_t samples_high = 0;
    std::array<std::int32_t, 2> light_mins{};
    // The face of the map this one draws: what a click on it picks.
    std::int32_t map_face = -1;
};

struct PreviewCamera {
    bool orthographic = false;
    // The eye; looking from above, the point seen at the picture's centre.
    std::array<double, 3> position{};
    double yaw = 0.0;              // degrees, 0 along +x, growing counterclockwise seen from above
    double pitch = 0.0;            // degrees, positive looks down
    double units_per_pixel = 1.0;  // looking from above only
};

// The camera's degrees in the radians of <cmath>.
double Radians(double degrees);

// Eye height above a player start's origin.
inline constexpr double EYE_HEIGHT = 28.0;
// The horizontal field of view is 90 degrees.

struct PreviewScene {
    std::vector<std::array<double, 3>> vertices;
    std::vector<PreviewFace> faces;
    std::vector<PreviewTexture> textures;
    std::vector<std::array<double, 3>> model_centres;  // of each drawn model, where its entity puts it
    std::vector<std::uint8_t> lighting;                // the lighting lump as loaded
    // For each lighting byte, 1 where only switchable styles' blocks cover
    // it (a save's curve leaves it to the factor), else 0; empty when no
    // byte is such.
    std::vector<std::uint8_t> switchable_only;
    std::vector<ByteRange> switchable_ranges;  // the same bytes as ranges, as a save finds them
    LightingHistogram lighting_histogram{};
    std::array<double, 3> world_mins{};
    std::array<double, 3> world_maxs{};
    PreviewCamera start;           // the first player start, or the world's centre
    PreviewVisibility visibility;  // which faces a view from an eye draws
    // Where files the map names are looked for, in order.
    std::vector<std::filesystem::path> asset_folders;
    // The sky of the map's sky name as loaded, and the one drawn now;
    // nothing: the flat SKY_COLOUR.
    std::optional<SkyCube> loaded_sky;
    std::optional<SkyCube> sky;
};

// Builds the scene of the map that is loaded for editing (bsp_data, the
// entity table and sky_text); its WAD files and sky images are looked for
// in the folders AssetFolders gives for map_folder and extra_folders. Bad records are skipped or drawn
// grey; nothing here ends the process. When memory runs out, on whichever
// of the threads that build it, std::bad_alloc is thrown here.
PreviewScene BuildPreviewScene(const std::filesystem::path& map_folder,
                               const std::vector<std::filesystem::path>& extra_folders = {});

// The same from a copy (render/scene_source.h), on any thread, reading
// nothing else; nothing once stop reads true.
std::optional<PreviewScene> BuildPreviewScene(SceneSource&& source, StopFlag stop);

// What the preview and --render say when memory runs out for a map's scene
// or its picture: "Not enough memory to draw " and the map's file title.
inline constexpr const char* NOT_ENOUGH_MEMORY_TO_DRAW = "Not enough memory to draw ";
std::string NotEnoughMemoryToDraw(const std::string& title);

// The whole world model's bounds seen from above, fitted into the picture.
PreviewCamera TopCamera(const PreviewScene& scene, std::int32_t width, std::int32_t height);

// The two views: from the player start, and from above.
enum class PreviewView : std::uint8_t { kStart, kTop };

// "start" or "top".
std::optional<PreviewView> ParseViewName(const std::string& name);

PreviewCamera CameraFor(const PreviewScene& scene, PreviewView view, std::int32_t width, std::int32_t height);

// A share as a percentage with two decimals ("0.42%"); a share too small to
// show is "under 0.01%", never "0.00%".
std::string ClippedShareText(double share);

// Share (0..1) of the lighting bytes that a save at the factor and curve clips at 255.
double ClippedLightingShare(const PreviewScene& scene, float factor, const LightingCurve& curve);

// The part of the map a picture's settings reach, as a save with the
// selection reaches it: the lighting bytes it adjusts (every other byte is
// drawn as loaded) and the scene faces it holds, which are outlined.
struct ShadeSelection {
    std::vector<ByteRange> bytes;     // ascending and apart, into PreviewScene::lighting
    std::vector<std::uint8_t> faces;  // for each scene face, 1 when selected
    // How many lighting bytes those are: what the share above the limit
    // counts over, as --info counts over a selection.
    std::int64_t byte_count = 0;
};

// The scene faces that draw the selected map faces, and their bytes.
ShadeSelection ShadeSelectionOf(const PreviewScene& scene, const SelectedFaces& selected);

// What a picture is shaded at: the factor after the curve, the visible
// limit the summed light of a face stops at (and the clip marks count
// from), and whether the hue rule of a save applies. The default limit
// draws the whole range, as every picture did before the limit.
struct ShadeSettings {
    float factor = 1.0f;
    LightingCurve curve;
    std::int32_t visible_limit = FULL_RANGE_LIMIT;
    bool keep_hue = false;
    LightingColour colour{};
    // Nothing: the whole map. Shared, as every picture of a selection reads the same.
    std::shared_ptr<const ShadeSelection> selection{};
};

// The picture of a save at the settings.
ShadeSettings ShadeSettingsOf(const AdjustmentSettings& settings);

// Share (0..1) of the lighting bytes above the visible limit at the
// settings' factor, curve and colour, before any hue rule: what --info
// counts, over the settings' selection where there is one.
double AboveLimitLightingShare(const PreviewScene& scene, const ShadeSettings& settings);

}  // namespace lumivex
