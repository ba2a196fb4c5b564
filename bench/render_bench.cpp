// The preview's costs on the largest real map and on the sample map: a
// whole frame (drawing and shading from the player start, at 1024x768 and
// 1920x1080), a slider step (shading again, alone and split), building the
// scene, and, for scale, loading the map. All in one run, so their ratios
// can be compared.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"

namespace lumivex::bench {
namespace {

// The picture sizes, by index.
constexpr std::array<std::array<std::int32_t, 2>, 2> kSizes = {{{1024, 768}, {1920, 1080}}};

std::array<std::int32_t, 2> SizeOf(std::int64_t which) { return kSizes[static_cast<std::size_t>(which)]; }

// The largest map of ../shared/corpus/real, or nothing when it is absent.
std::string LargestRealMap() {
    std::string largest;
    std::uintmax_t size = 0;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(LUMIVEX_SHARED_DIR) / "corpus" / "real";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".bsp" && entry.file_size() > size) {
            size = entry.file_size();
            largest = entry.path().string();
        }
    }
    return largest;
}

std::string MapPath(std::int64_t which) {
    return which == 0 ? LargestRealMap() : std::string(LUMIVEX_SAMPLE_MAP);
}

bool LoadOrSkip(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("../shared/corpus/real is absent");
        return false;
    }
    state.SetLabel(std::filesystem::path(path).filename().string());
    return true;
}

void BM_LoadMap(benchmark::State& state) {
    const std::string path = MapPath(state.range(0));
    if (!LoadOrSkip(state, path)) {
        return;
    }
    for (auto _ : state) {
        LoadMapForEditing(path.c_str(), "map.bsp");
        ReleaseMap();
    }
}

void BM_BuildScene(benchmark::State& state) {
    const std::string path = MapPath(state.range(0));
    if (!LoadOrSkip(state, path)) {
        return;
    }
    LoadMapForEditing(path.c_str(), "map.bsp");
    for (auto _ : state) {
        benchmark::DoNotOptimize(BuildPreviewScene(LoadedMapFolder()));
    }
    ReleaseMap();
}

// range(1): the size; range(2): threads, 0 for every core.
void BM_Frame(benchmark::State& state) {
    const std::string path = MapPath(state.range(0));
    if (!LoadOrSkip(state, path)) {
        return;
    }
    LoadMapForEditing(path.c_str(), "map.bsp");
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    const auto [width, height] = SizeOf(state.range(1));
    const auto threads = static_cast<std::int32_t>(state.range(2));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RenderPreview(scene, scene.start, width, height, FactorOfPosition(13),
                                               LightingCurve{}, true, threads));
    }
    ReleaseMap();
}

// range(1): the size; range(2): 1 for the split picture.
void BM_SliderStep(benchmark::State& state) {
    const std::string path = MapPath(state.range(0));
    if (!LoadOrSkip(state, path)) {
        return;
    }
    LoadMapForEditing(path.c_str(), "map.bsp");
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    const auto [width, height] = SizeOf(state.range(1));
    const bool split = state.range(2) != 0;
    PreviewFrame frame;
    frame.Draw(scene, scene.start, width, height);
    std::int32_t position = 0;
    for (auto _ : state) {
        const float factor = FactorOfPosition(position);
        benchmark::DoNotOptimize(split ? frame.ShadeSplit(scene, factor, LightingCurve{}, true)
                                       : frame.Shade(scene, factor, LightingCurve{}, true));
        position = (position + 1) % (MAX_SLIDER_POSITION + 1);
    }
    ReleaseMap();
}

// range(0): 0 the largest real map, 1 the sample map.
BENCHMARK(BM_LoadMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Frame)
    ->Args({0, 0, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SliderStep)
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Args({1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lumivex::bench

BENCHMARK_MAIN();
