// Any bytes as a map for the preview: an accepted map (its entities parsed
// as a load parses them) builds a scene and renders both views without
// reading outside any array; every pixel shows a face of the scene or the
// background, and the picture is the same on one thread as on three, split
// or not. The last byte picks the factor, whether clipping is shown and
// whether the sky is a small cube of the input's own bytes.
#include <cstring>

#include "adjust/adjustments.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "fuzz_harness.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"

using namespace lumivex;
using namespace lumivex::fuzz;

namespace {

constexpr std::int32_t kWidth = 40;
constexpr std::int32_t kHeight = 30;

void CheckView(const PreviewScene& scene, const PreviewCamera& camera, float factor, bool clipping) {
    PreviewFrame frame;
    frame.Draw(scene, camera, kWidth, kHeight, 1);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::int32_t face = frame.FaceAt(x, y);
            if (face < -1 || face >= static_cast<std::int32_t>(scene.faces.size())) {
                Finding("pixel %d, %d shows face %d of %zu", x, y, face, scene.faces.size());
            }
        }
    }
    const RgbImage one = frame.Shade(scene, factor, LightingCurve{}, clipping, 1);
    if (one.width != kWidth || one.height != kHeight ||
        one.pixels.size() != std::size_t{kWidth * kHeight * 3}) {
        Finding("a %dx%d picture of %zu bytes", one.width, one.height, one.pixels.size());
    }
    const RgbImage three =
        RenderPreview(scene, camera, kWidth, kHeight, factor, LightingCurve{}, clipping, 3);
    if (three.pixels != one.pixels) {
        Finding("the picture differs between one thread and three");
    }
    if (frame.ShadeSplit(scene, factor, LightingCurve{}, clipping, 1).pixels !=
        RenderPreview(scene, camera, kWidth, kHeight, factor, LightingCurve{}, clipping, 3, true).pixels) {
        Finding("the split picture differs between one thread and three");
    }
}

// Six sides of 1 to 4 texels a side, their colours the input's first bytes.
SkyCube SkyOfBytes(const std::uint8_t* data, std::size_t size) {
    SkyCube sky;
    std::size_t at = 0;
    for (RgbImage& side : sky.sides) {
        side.width = 1 + static_cast<std::int32_t>(at % 4);
        side.height = 1 + static_cast<std::int32_t>((at / 4) % 4);
        side.pixels.resize(static_cast<std::size_t>(side.width * side.height * 3));
        for (std::uint8_t& byte : side.pixels) {
            byte = size > 0 ? data[at % size] : 0;
            ++at;
        }
    }
    return sky;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fixtures::ResetAllModuleState(&ThrowRefused);
    const auto* image = reinterpret_cast<const char*>(data);
    if (!Accepted([&] { ReadBspImage("fuzz.bsp", image, static_cast<std::int64_t>(size)); }) ||
        !Accepted([] { ParseAllEntities(); })) {
        fixtures::ResetAllModuleState(&ThrowRefused);
        return 0;
    }
    const std::uint8_t last = size > 0 ? data[size - 1] : 0;
    const float factor = FactorOfPosition(last % (MAX_SLIDER_POSITION + 1));
    const bool clipping = (last & 0x80) != 0;
    // An image in memory has no folder, so no WAD file is read.
    PreviewScene scene = BuildPreviewScene({});
    if ((last & 0x40) != 0) {
        scene.sky = SkyOfBytes(data, size);
    }
    CheckView(scene, scene.start, factor, clipping);
    CheckView(scene, TopCamera(scene, kWidth, kHeight), factor, clipping);
    const double share = ClippedLightingShare(scene, factor, LightingCurve{});
    if (!(share >= 0.0 && share <= 1.0)) {
        Finding("a clipped share of %f", share);
    }
    fixtures::ResetAllModuleState(&ThrowRefused);
    return 0;
}
