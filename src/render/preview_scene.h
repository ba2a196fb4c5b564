// What the preview draws of the loaded map: the visible faces of the world
// and of brush entities with their textures and lightmaps, copied out of the
// map store so that the preview never reads the store while a save edits it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "adjust/adjustments.h"

namespace lumivex {

// An image in 8-bit RGB, rows from the top, three bytes a pixel.
struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Mip level 0 of a texture, in RGB through its own palette.
struct PreviewTexture {
    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb;  // empty: drawn in the neutral grey
};

enum class FaceLook : std::uint8_t {
    kLit,         // texture times the lightmap
    kFullBright,  // no lightmap (lighting offset -1): texture at full brightness
    kUnlit,       // a lightmap without the always-on style: black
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
    // The drawn lightmap: samples_wide x samples_high RGB samples starting at
    // light_offset in PreviewScene::lighting; sample (0, 0) lies at s, t =
    // 16 * light_mins.
    std::int32_t light_offset = 0;
    std::int32_t samples_wide = 0;
    std::int32_t samples_high = 0;
    std::array<std::int32_t, 2> light_mins{};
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
    std::vector<std::uint8_t> lighting;  // the lighting lump as loaded
    LightingHistogram lighting_histogram{};
    std::array<double, 3> world_mins{};
    std::array<double, 3> world_maxs{};
    PreviewCamera start;  // the first player start, or the world's centre
};

// Builds the scene of the map that is loaded for editing (bsp_data and the
// entity table); its WAD files are looked for from map_folder up, and not
// at all when it is empty. Bad records are skipped or drawn grey; nothing
// here ends the process.
PreviewScene BuildPreviewScene(const std::filesystem::path& map_folder);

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

}  // namespace lumivex
