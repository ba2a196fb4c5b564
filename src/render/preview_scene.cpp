// The preview's copy of the loaded map: faces resolved through surface
// edges, texture info and planes, lightmaps placed as the game places them,
// textures from the map itself or from its WAD files.
#include "render/preview_scene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "adjust/pre_factor.h"
#include "bsp/face_blocks.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "render/asset_folders.h"
#include "render/mip_texture.h"
#include "render/preview_visibility.h"
#include "render/scene_source.h"
#include "render/sky_cube.h"
#include "render/world_wads.h"
#include "support/ascii_case.h"
#include "support/work_pool.h"

namespace lumivex {

namespace {

// Styles from this one up belong to lights the game can switch; below it
// they are on (0) or animated, at their normal value when the map starts.
constexpr std::int32_t kFirstSwitchableStyle = 32;
// The light entity's spawnflags bit that keeps it dark until triggered.
constexpr std::int64_t kStartsDarkFlag = 1;

// Textures the game never draws.
constexpr const char* kToolTextures[] = {"aaatrigger", "clip", "null", "origin", "skip", "hint", "bevel"};
constexpr const char* kSkyTexture = "sky";
// Water textures start with this.
constexpr char kSpecialTexturePrefix = '!';

// Indexed by style number.
using StyleSwitches = std::array<bool, 256>;

// A model's faces are added this many at a time between looks at the stop flag.
constexpr std::int32_t kFacesBetweenStops = 4096;

// What a build reads: the store and the module state, or a copy of them.
struct SceneInput {
    const BspData& map;
    const Entity* entities;
    std::int32_t entity_count;
    const std::string& sky_name;
    const std::vector<std::filesystem::path>& folders;

    std::int32_t Find(std::int32_t after, const char* class_name) const {
        return FindEntityByClass(entities, entity_count, after, class_name);
    }
    const Entity& At(std::int32_t index) const { return entities[index]; }
};

bool Stopped(StopFlag stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

bool IsToolTexture(const std::string& name) {
    return std::any_of(std::begin(kToolTextures), std::end(kToolTextures),
                       [&name](const char* tool) { return EqualsFoldingAscii(name, tool); });
}

// A whole number, blanks around it allowed; nothing for any other text.
std::optional<std::int64_t> ReadInteger(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    const std::from_chars_result result = std::from_chars(begin, end, value);
    if (result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

// Up to three numbers separated by blanks, read the same in every locale.
std::array<double, 3> ReadVector(const std::string& text) {
    std::array<double, 3> values{};
    const char* p = text.c_str();
    const char* end = p + text.size();
    for (double& value : values) {
        while (p < end && (*p == ' ' || *p == '\t')) {
            ++p;
        }
        double number = 0.0;
        const std::from_chars_result result = std::from_chars(p, end, number);
        if (result.ec != std::errc() || !std::isfinite(number)) {
            break;
        }
        value = number;
        p = result.ptr;
    }
    return values;
}

// Whether each style is lit when the map starts: every style but those of
// switchable lights whose entity starts dark, found by its "style" key.
StyleSwitches StylesLitAtStart(const SceneInput& input) {
    StyleSwitches lit;
    lit.fill(true);
    for (const char* class_name : light_class_names) {
        for (std::int32_t i = input.Find(-1, class_name); i != -1; i = input.Find(i, class_name)) {
            const Entity& entity = input.At(i);
            const std::optional<std::int64_t> style = ReadInteger(ValueOfKey(entity, "style"));
            const std::optional<std::int64_t> flags = ReadInteger(ValueOfKey(entity, "spawnflags"));
            if (style && *style >= kFirstSwitchableStyle && *style < NO_STYLE && flags &&
                (*flags & kStartsDarkFlag) != 0) {
                lit[static_cast<std::size_t>(*style)] = false;
            }
        }
    }
    return lit;
}

// The WAD files the world's "wad" key names.
std::vector<WadFile> WadsOfWorld(const SceneInput& input, StopFlag stop) {
    const std::int32_t world = input.Find(-1, "worldspawn");
    if (world == -1) {
        return {};
    }
    return OpenWorldWads(ValueOfKey(input.At(world), "wad"), input.folders, MAX_WORLD_WADS_SIZE, stop);
}

// Where an entry of the map's texture directory is: its record, or none.
struct TextureRecord {
    const std::uint8_t* bytes = nullptr;
    std::int64_t size = 0;  // to the lump's end
};

// Whether a texture the map names but does not hold is looked for in WAD files.
bool LookedUpInWads(const std::string& name) {
    return !name.empty() && !IsToolTexture(name) && !EqualsFoldingAscii(name, kSkyTexture);
}

// The texture with the record's name: its own pixels, else the first WAD's
// of that name, else none.
void FillTexture(const TextureRecord& record, const std::vector<WadFile>& wads, PreviewTexture& texture) {
    texture.name = MipTextureName(record.bytes, record.size);
    if (HasMipPixels(record.bytes, record.size)) {
        if (std::optional<PreviewTexture> decoded = DecodeMipTexture(record.bytes, record.size)) {
            texture = std::move(*decoded);
        }
        return;
    }
    if (!LookedUpInWads(texture.name)) {
        return;
    }
    for (const WadFile& wad : wads) {
        if (std::optional<PreviewTexture> found = wad.Find(texture.name)) {
            texture = std::move(*found);
            return;
        }
    }
}

// One scene texture per entry of the map's texture directory, decoded by
// several threads (each into its own entry); the WAD files are opened first,
// and only when an entry needs them. Stopped part way once stop reads true.
std::vector<PreviewTexture> ReadTextures(const SceneInput& input, StopFlag stop) {
    std::vector<PreviewTexture> textures;
    const std::uint8_t* lump = input.map.texture_data.get();
    const std::int64_t lump_size = input.map.texture_data_size;
    if (lump == nullptr || lump_size < 4) {
        return textures;
    }
    std::int32_t count = 0;
    std::memcpy(&count, lump, sizeof count);  // the directory is in host order
    if (count <= 0 || std::int64_t{count} > (lump_size - 4) / 4) {
        return textures;
    }
    std::vector<TextureRecord> records(static_cast<std::size_t>(count));
    bool wads_needed = false;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t offset = 0;
        std::memcpy(&offset, lump + 4 + 4 * static_cast<std::size_t>(i), sizeof offset);
        if (offset < 0 || offset >= lump_size) {
            continue;
        }
        TextureRecord& record = records[static_cast<std::size_t>(i)];
        record = {lump + offset, lump_size - offset};
        wads_needed = wads_needed || (!HasMipPixels(record.bytes, record.size) &&
                                      LookedUpInWads(MipTextureName(record.bytes, record.size)));
    }
    const std::vector<WadFile> wads = wads_needed ? WadsOfWorld(input, stop) : std::vector<WadFile>{};
    textures.resize(static_cast<std::size_t>(count));
    RunParts(count, 0, [&](std::int32_t i) {
        const TextureRecord& record = records[static_cast<std::size_t>(i)];
        if (record.bytes != nullptr && !Stopped(stop)) {
            FillTexture(record, wads, textures[static_cast<std::size_t>(i)]);
        }
    });
    return textures;
}

// A model to draw, the origin its brush entity moves it to and how the
// entity has it drawn.
struct PlacedModel {
    std::int32_t model;
    std::array<double, 3> offset;
    FaceRendering rendering;
};

// The render modes by their "rendermode" number.
constexpr RenderMode kRenderModes[] = {RenderMode::kNormal,   RenderMode::kColour, RenderMode::kTexture,
                                       RenderMode::kAdditive, RenderMode::kSolid,  RenderMode::kAdditive};

std::uint8_t ClampedByte(double value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)); }

// The entity's render keys; an unknown mode draws as normal, and a missing
// amount is 0, as the game takes it.
FaceRendering RenderingOf(const Entity& entity) {
    FaceRendering rendering;
    const std::optional<std::int64_t> mode = ReadInteger(ValueOfKey(entity, "rendermode"));
    if (mode && *mode >= 0 && *mode < static_cast<std::int64_t>(std::size(kRenderModes))) {
        rendering.mode = kRenderModes[static_cast<std::size_t>(*mode)];
    }
    const std::optional<std::int64_t> amount = ReadInteger(ValueOfKey(entity, "renderamt"));
    rendering.amount = ClampedByte(amount ? static_cast<double>(*amount) : 0.0);
    const std::array<double, 3> colour = ReadVector(ValueOfKey(entity, "rendercolor"));
    for (std::size_t c = 0; c < 3; ++c) {
        rendering.colour[c] = ClampedByte(colour[c]);
    }
    return rendering;
}

// True when the game draws nothing of the entity: a mode other than normal
// with no amount.
bool Hidden(const FaceRendering& rendering) {
    return rendering.mode != RenderMode::kNormal && rendering.amount == 0;
}

std::vector<PlacedModel> ModelsToDraw(const SceneInput& input) {
    std::vector<PlacedModel> models;
    const std::int32_t model_count = input.map.num_models;
    if (model_count <= 0) {
        return models;
    }
    models.push_back({0, {}, {}});
    for (std::int32_t i = 0; i < input.entity_count; ++i) {
        const Entity& entity = input.At(i);
        const std::string& model = ValueOfKey(entity, "model");
        // Triggers are invisible in the game.
        if (model.size() < 2 || model[0] != '*' ||
            StartsWithFoldingAscii(ValueOfKey(entity, "classname"), "trigger_")) {
            continue;
        }
        std::int32_t number = 0;
        const std::from_chars_result result =
            std::from_chars(model.data() + 1, model.data() + model.size(), number);
        if (result.ec != std::errc() || result.ptr != model.data() + model.size() || number <= 0 ||
            number >= model_count) {
            continue;
        }
        const FaceRendering rendering = RenderingOf(entity);
        if (!Hidden(rendering)) {
            models.push_back({number, ReadVector(ValueOfKey(entity, "origin")), rendering});
        }
    }
    return models;
}

// Places the face's lightmap as the game does and decides how it is drawn.
void PlaceLightmap(const Face& face, const std::vector<std::array<double, 3>>& corners,
                   const TextureInfo& info, const StyleSwitches& lit_styles, std::int64_t lighting_size,
                   PreviewFace& out) {
    const std::optional<LightmapExtents> extents = LightmapExtentsOf(corners, info);
    if (!extents) {
        out.look = FaceLook::kPlainGrey;
        return;
    }
    out.light_mins = extents->mins;
    out.samples_wide = extents->samples_wide;
    out.samples_high = extents->samples_high;
    if (face.light_offset == -1) {
        out.look = FaceLook::kFullBright;
        return;
    }
    if (!StyleBlocksFitLump(face, *extents, lighting_size)) {
        out.look = FaceLook::kPlainGrey;
        return;
    }
    const std::int32_t styles = StyleCount(face);
    out.light_block_count = 0;
    for (std::int32_t k = 0; k < styles; ++k) {
        if (lit_styles[face.styles[k]]) {
            out.light_blocks[static_cast<std::size_t>(out.light_block_count)] =
                static_cast<std::int32_t>(face.light_offset + k * extents->BlockBytes());
            ++out.light_block_count;
        }
    }
    out.look = out.light_block_count > 0 ? FaceLook::kLit : FaceLook::kUnlit;
}

// Water and the other special textures are not lightmapped: the game draws
// them at full brightness, as it draws every face of a map without lighting.
bool DrawnFullBright(const TextureInfo& info, const std::string& name, std::int64_t lighting_size) {
    return (info.flags & TEXTURE_INFO_SPECIAL) != 0 || (!name.empty() && name[0] == kSpecialTexturePrefix) ||
           lighting_size <= 0;
}

// Where the corners of each run of surface edges (first edge, edge count)
// went in the scene's vertices: faces of one run share its corners, so a
// faces lump that repeats a face holds no more corners than the face has.
using CornerRuns = std::unordered_map<std::uint64_t, std::int32_t>;

void AddFace(const BspData& map, const Face& face, const PlacedModel& placed, const StyleSwitches& lit_styles,
             PreviewScene& scene, std::vector<std::array<double, 3>>& corners, CornerRuns& runs) {
    const std::int64_t texinfo_index = static_cast<std::uint16_t>(face.texture_info);
    const std::int64_t plane_index = static_cast<std::uint16_t>(face.plane);
    if (texinfo_index >= map.num_texture_infos || plane_index >= map.num_planes) {
        return;
    }
    const TextureInfo& info = map.texture_infos[static_cast<std::size_t>(texinfo_index)];
    PreviewFace out;
    std::string name;
    if (info.texture >= 0 && static_cast<std::size_t>(info.texture) < scene.textures.size()) {
        out.texture = info.texture;
        name = scene.textures[static_cast<std::size_t>(info.texture)].name;
        if (IsToolTexture(name)) {
            return;
        }
        if (EqualsFoldingAscii(name, kSkyTexture)) {
            out.look = FaceLook::kSky;
        }
    }
    corners.clear();
    if (!CollectFaceCorners(map, face, corners)) {
        return;
    }
    const Plane& plane = map.planes[static_cast<std::size_t>(plane_index)];
    const double sign = face.side != 0 ? -1.0 : 1.0;
    for (std::size_t i = 0; i < 3; ++i) {
        out.normal[i] = sign * static_cast<double>(plane.normal[i]);
    }
    out.distance = sign * static_cast<double>(plane.distance);
    if (!std::isfinite(out.normal[0] + out.normal[1] + out.normal[2] + out.distance)) {
        return;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        out.s_axis[i] = static_cast<double>(info.vectors[i]);
        out.t_axis[i] = static_cast<double>(info.vectors[4 + i]);
    }
    out.offset = placed.offset;
    out.rendering = placed.rendering;
    out.model = static_cast<std::int32_t>(scene.model_centres.size()) - 1;
    if (out.look != FaceLook::kSky) {
        if (DrawnFullBright(info, name, map.lighting_size)) {
            out.look = FaceLook::kFullBright;
        } else {
            PlaceLightmap(face, corners, info, lit_styles, map.lighting_size, out);
        }
    }
    const std::uint64_t run = (std::uint64_t{static_cast<std::uint32_t>(face.first_edge)} << 16) |
                              static_cast<std::uint16_t>(face.edge_count);
    const auto [at, added] = runs.try_emplace(run, static_cast<std::int32_t>(scene.vertices.size()));
    if (added) {
        scene.vertices.insert(scene.vertices.end(), corners.begin(), corners.end());
    }
    out.first_vertex = at->second;
    out.vertex_count = static_cast<std::int32_t>(corners.size());
    scene.faces.push_back(out);
}

PreviewCamera StartCamera(const SceneInput& input, const PreviewScene& scene) {
    PreviewCamera camera;
    std::int32_t start = input.Find(-1, "info_player_start");
    if (start == -1) {
        start = input.Find(-1, "info_player_deathmatch");
    }
    if (start == -1) {
        // No start: the middle of the world, looking along +x.
        for (std::size_t i = 0; i < 3; ++i) {
            camera.position[i] = (scene.world_mins[i] + scene.world_maxs[i]) / 2.0;
        }
        return camera;
    }
    const Entity& entity = input.At(start);
    camera.position = ReadVector(ValueOfKey(entity, "origin"));
    camera.position[2] += EYE_HEIGHT;
    const std::string& angles = ValueOfKey(entity, "angles");
    if (!angles.empty()) {
        const std::array<double, 3> values = ReadVector(angles);
        camera.pitch = values[0];
        camera.yaw = values[1];
    } else {
        // The older single angle: a yaw, or -1 and -2 for straight up and down.
        const double angle = ReadVector(ValueOfKey(entity, "angle"))[0];
        if (angle == -1.0) {
            camera.pitch = -90.0;
        } else if (angle == -2.0) {
            camera.pitch = 90.0;
        } else {
            camera.yaw = angle;
        }
    }
    return camera;
}

// The faces of every model drawn, into the scene; false when stop read true first.
bool AddModels(const SceneInput& input, PreviewScene& scene, StopFlag stop) {
    const BspData& map = input.map;
    const StyleSwitches lit_styles = StylesLitAtStart(input);
    std::vector<std::array<double, 3>> corners;
    CornerRuns runs;
    std::vector<std::int32_t> face_numbers;
    std::vector<std::int32_t> face_models;
    std::vector<PlacedBounds> bounds;
    for (const PlacedModel& placed : ModelsToDraw(input)) {
        const Model& model = map.models[static_cast<std::size_t>(placed.model)];
        if (model.first_face < 0 || model.face_count < 0 ||
            std::int64_t{model.first_face} + model.face_count > map.num_faces) {
            continue;
        }
        std::array<double, 3> centre{};
        for (std::size_t axis = 0; axis < 3; ++axis) {
            centre[axis] =
                (static_cast<double>(model.mins[axis]) + static_cast<double>(model.maxs[axis])) / 2.0 +
                placed.offset[axis];
        }
        scene.model_centres.push_back(centre);
        PlacedBounds& placed_bounds = bounds.emplace_back();
        placed_bounds.world = placed.model == 0;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            placed_bounds.mins[axis] = static_cast<double>(model.mins[axis]) + placed.offset[axis];
            placed_bounds.maxs[axis] = static_cast<double>(model.maxs[axis]) + placed.offset[axis];
        }
        for (std::int32_t i = 0; i < model.face_count; ++i) {
            if (i % kFacesBetweenStops == 0 && Stopped(stop)) {
                return false;
            }
            const std::int32_t number = model.first_face + i;
            AddFace(map, map.faces[static_cast<std::size_t>(number)], placed, lit_styles, scene, corners,
                    runs);
            if (scene.faces.size() > face_numbers.size()) {
                scene.faces.back().map_face = number;
                face_numbers.push_back(placed_bounds.world ? number : -1);
                face_models.push_back(scene.faces.back().model);
            }
        }
    }
    scene.visibility = VisibilityOf(map, face_numbers, std::move(face_models), bounds);
    return true;
}

// The bytes a save's curve leaves to the factor, as the save finds them.
void MarkSwitchableOnly(const BspData& map, PreviewScene& scene) {
    scene.switchable_ranges = SwitchableOnlyBytes(map, static_cast<std::int64_t>(scene.lighting.size()));
    if (scene.switchable_ranges.empty()) {
        return;
    }
    scene.switchable_only.assign(scene.lighting.size(), 0);
    for (const ByteRange& range : scene.switchable_ranges) {
        std::fill(scene.switchable_only.begin() + static_cast<std::ptrdiff_t>(range.begin),
                  scene.switchable_only.begin() + static_cast<std::ptrdiff_t>(range.end), std::uint8_t{1});
    }
}

// A copy of the input's folders. Not inlined: in the scene's build GCC 12
// for s390x takes the copy for a null dereference.
[[gnu::noinline]] std::vector<std::filesystem::path> FoldersOf(const SceneInput& input) {
    return input.folders;
}

// The scene of the input, its lighting bytes handed over; nothing once
// stop reads true.
std::optional<PreviewScene> BuildScene(const SceneInput& input, std::vector<std::uint8_t> lighting,
                                       StopFlag stop) {
    PreviewScene scene;
    scene.asset_folders = FoldersOf(input);
    scene.textures = ReadTextures(input, stop);
    if (Stopped(stop)) {
        return std::nullopt;
    }
    scene.loaded_sky = LoadSkyCube(scene.asset_folders, input.sky_name);
    scene.sky = scene.loaded_sky;
    scene.lighting = std::move(lighting);
    if (!scene.lighting.empty()) {
        scene.lighting_histogram = HistogramOf(scene.lighting.data(), scene.lighting.size());
        MarkSwitchableOnly(input.map, scene);
    }
    if (!AddModels(input, scene, stop)) {
        return std::nullopt;
    }
    if (input.map.num_models > 0) {
        for (std::size_t i = 0; i < 3; ++i) {
            scene.world_mins[i] = static_cast<double>(input.map.models[0].mins[i]);
            scene.world_maxs[i] = static_cast<double>(input.map.models[0].maxs[i]);
        }
    }
    scene.start = StartCamera(input, scene);
    return scene;
}

}  // namespace

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

PreviewScene BuildPreviewScene(const std::filesystem::path& map_folder,
                               const std::vector<std::filesystem::path>& extra_folders) {
    const std::vector<std::filesystem::path> folders = AssetFolders(map_folder, extra_folders);
    std::vector<std::uint8_t> lighting;
    if (bsp_data.lighting && bsp_data.lighting_size > 0) {
        lighting.assign(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size);
    }
    const SceneInput input{bsp_data, entity_table.data(), num_entities, sky_text, folders};
    return *BuildScene(input, std::move(lighting), nullptr);
}

std::optional<PreviewScene> BuildPreviewScene(SceneSource&& source, StopFlag stop) {
    const SceneInput input{source.map, source.entities.data(),
                           static_cast<std::int32_t>(source.entities.size()), source.sky_name,
                           source.asset_folders};
    return BuildScene(input, std::move(source.lighting), stop);
}

std::string NotEnoughMemoryToDraw(const std::string& title) { return NOT_ENOUGH_MEMORY_TO_DRAW + title; }

PreviewCamera TopCamera(const PreviewScene& scene, std::int32_t width, std::int32_t height) {
    PreviewCamera camera;
    camera.orthographic = true;
    camera.position = {(scene.world_mins[0] + scene.world_maxs[0]) / 2.0,
                       (scene.world_mins[1] + scene.world_maxs[1]) / 2.0, scene.world_maxs[2]};
    const double across = (scene.world_maxs[0] - scene.world_mins[0]) / static_cast<double>(width);
    const double down = (scene.world_maxs[1] - scene.world_mins[1]) / static_cast<double>(height);
    // A small margin, so the outermost walls are not cut at the picture's edge.
    const double fitted = std::max(across, down) * 1.04;
    camera.units_per_pixel = std::isfinite(fitted) && fitted > 1e-3 ? fitted : 1.0;
    return camera;
}

std::optional<PreviewView> ParseViewName(const std::string& name) {
    if (name == "start") {
        return PreviewView::kStart;
    }
    if (name == "top") {
        return PreviewView::kTop;
    }
    return std::nullopt;
}

PreviewCamera CameraFor(const PreviewScene& scene, PreviewView view, std::int32_t width,
                        std::int32_t height) {
    return view == PreviewView::kTop ? TopCamera(scene, width, height) : scene.start;
}

std::string ClippedShareText(double share) {
    if (share > 0.0 && share < 0.00005) {
        return "under 0.01%";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2f%%", share * 100.0);
    return text;
}

namespace {

// The scene's lighting counted before the factor, as a save at the curve
// and colour takes each byte. Where every byte takes the curve alone, the
// loaded histogram through the curve gives the same counts without a pass
// over the lump, as each slider step asks for them.
PreFactorHistogram PreFactorBytesOf(const PreviewScene& scene, const LightingCurve& curve,
                                    const LightingColour& colour) {
    if (colour.IsNeutral() && (curve.IsNeutral() || scene.switchable_ranges.empty())) {
        return PreFactorHistogramOf(scene.lighting_histogram, curve);
    }
    return PreFactorCountsOf(scene.lighting, PreFactorRule(curve, colour, scene.switchable_ranges)).bytes;
}

}  // namespace

double ClippedLightingShare(const PreviewScene& scene, float factor, const LightingCurve& curve) {
    if (scene.lighting.empty()) {
        return 0.0;
    }
    const std::int64_t clipped = CountClamped(PreFactorBytesOf(scene, curve, {}), factor);
    return static_cast<double>(clipped) / static_cast<double>(scene.lighting.size());
}

ShadeSettings ShadeSettingsOf(const AdjustmentSettings& settings) {
    return {FactorOfPosition(settings.slider_position), settings.curve, settings.visible_limit,
            settings.keep_hue, settings.colour};
}

ShadeSelection ShadeSelectionOf(const PreviewScene& scene, const SelectedFaces& selected) {
    ShadeSelection selection{selected.bytes, std::vector<std::uint8_t>(scene.faces.size(), 0)};
    const auto size = static_cast<std::int64_t>(scene.lighting.size());
    for (const ByteRange& range : selected.bytes) {
        selection.byte_count +=
            std::max<std::int64_t>(std::min(range.end, size) - std::max<std::int64_t>(range.begin, 0), 0);
    }
    for (std::size_t i = 0; i < scene.faces.size(); ++i) {
        selection.faces[i] =
            std::binary_search(selected.faces.begin(), selected.faces.end(), scene.faces[i].map_face) ? 1 : 0;
    }
    return selection;
}

double AboveLimitLightingShare(const PreviewScene& scene, const ShadeSettings& settings) {
    if (scene.lighting.empty()) {
        return 0.0;
    }
    if (settings.selection) {
        const ShadeSelection& selection = *settings.selection;
        if (selection.byte_count == 0) {
            return 0.0;
        }
        const PreFactorCounts counts = PreFactorCountsOf(
            scene.lighting, PreFactorRule(settings.curve, settings.colour, scene.switchable_ranges),
            selection.bytes);
        return static_cast<double>(CountAboveLimit(counts.bytes, settings.factor, settings.visible_limit)) /
               static_cast<double>(selection.byte_count);
    }
    const std::int64_t above = CountAboveLimit(PreFactorBytesOf(scene, settings.curve, settings.colour),
                                               settings.factor, settings.visible_limit);
    return static_cast<double>(above) / static_cast<double>(scene.lighting.size());
}

}  // namespace lumivex
