// The preview's costs on the largest real map, on the sample map and on a
// hostile map (one wall filling the picture, its face copied 65,535 times in
// the faces lump): a whole frame (drawing and shading from the player start,
// at 1024x768 and 1920x1080), a slider step (shading again, alone and
// split), building the scene, and, for scale, loading the map. All in one
// run, so their ratios can be compared.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "face_map.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"

namespace lumivex::bench {
namespace {

constexpr std::int32_t kWidth = 1024;
constexpr std::int32_t kHeight = 768;
// The picture sizes of frames and steps, by index.
constexpr std::array<std::array<std::int32_t, 2>, 2> kSizes = {{{kWidth, kHeight}, {1920, 1080}}};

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

// The hostile map with its one face copied copies times, written once into
// the temporary folder.
std::string CopiesMap(std::int32_t copies) {
    const std::string start =
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n\"angles\" \"0 0 0\"\n}\n";
    fixtures::TestTexture plain;
    plain.name = "plain";
    fixtures::FaceMap map;
    map.Entities(start).Texture(plain).Face(fixtures::WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
    map.Lighting(fixtures::PatternBytes(17 * 17 * 3, 7));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("lumivex_bench_copies_" + std::to_string(copies) + ".bsp");
    if (!std::filesystem::exists(file)) {
        fixtures::CopiesOfFirstFace(map, copies).WriteTo(file);
    }
    return file.string();
}

// 0: the largest real map, 1: the sample map, 2: the hostile map (65,535
// copies, what the faces of a leaf can name), 3: the same with 500,000.
std::string MapPath(std::int64_t which) {
    switch (which) {
        case 0: return LargestRealMap();
        case 1: return LUMIVEX_SAMPLE_MAP;
        case 2: return CopiesMap(65535);
        default: return CopiesMap(500000);
    }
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

// range(1): the size; range(2): threads, 0 for every core; range(3): 1 to
// rasterise every face, as before faces were culled.
void BM_Frame(benchmark::State& state) {
    const std::string path = MapPath(state.range(0));
    if (!LoadOrSkip(state, path)) {
        return;
    }
    LoadMapForEditing(path.c_str(), "map.bsp");
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    const auto [width, height] = SizeOf(state.range(1));
    const auto threads = static_cast<std::int32_t>(state.range(2));
    const FaceCulling culling = state.range(3) == 0 ? FaceCulling::kHidden : FaceCulling::kNone;
    PreviewFrame frame;
    for (auto _ : state) {
        frame.Draw(scene, scene.start, width, height, threads, culling);
        benchmark::DoNotOptimize(frame.Shade(scene, FactorOfPosition(13), LightingCurve{}, true, threads));
    }
    state.counters["rasterised"] = static_cast<double>(frame.RasterisedFaces());
    ReleaseMap();
}

// The drawing alone, on one thread; range(1) as range(3) of BM_Frame.
void BM_Draw(benchmark::State& state) {
    const std::string path = MapPath(state.range(0));
    if (!LoadOrSkip(state, path)) {
        return;
    }
    LoadMapForEditing(path.c_str(), "map.bsp");
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    const FaceCulling culling = state.range(1) == 0 ? FaceCulling::kHidden : FaceCulling::kNone;
    PreviewFrame frame;
    for (auto _ : state) {
        frame.Draw(scene, scene.start, kWidth, kHeight, 1, culling);
    }
    state.counters["rasterised"] = static_cast<double>(frame.RasterisedFaces());
    ReleaseMap();
}

// range(1): the size; range(2): 1 for the split picture; range(3): 1 with
// the clipped lighting shown.
void BM_SliderStep(benchmark::State& state) {
    const std::string path = MapPath(state.range(0));
    if (!LoadOrSkip(state, path)) {
        return;
    }
    LoadMapForEditing(path.c_str(), "map.bsp");
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    const auto [width, height] = SizeOf(state.range(1));
    const bool split = state.range(2) != 0;
    const bool clipping = state.range(3) != 0;
    PreviewFrame frame;
    frame.Draw(scene, scene.start, width, height);
    std::int32_t position = 0;
    for (auto _ : state) {
        const float factor = FactorOfPosition(position);
        benchmark::DoNotOptimize(split ? frame.ShadeSplit(scene, factor, LightingCurve{}, clipping)
                                       : frame.Shade(scene, factor, LightingCurve{}, clipping));
        position = (position + 1) % (MAX_SLIDER_POSITION + 1);
    }
    ReleaseMap();
}

BENCHMARK(BM_LoadMap)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildScene)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Frame)
    ->Args({0, 0, 0, 0})
    ->Args({0, 0, 0, 1})
    ->Args({0, 0, 1, 0})
    ->Args({0, 0, 1, 1})
    ->Args({0, 1, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({1, 0, 0, 1})
    ->Args({2, 0, 0, 0})
    ->Args({3, 0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Some 40 s: once, whatever the repetitions asked for.
BENCHMARK(BM_Frame)
    ->Args({2, 0, 0, 1})
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Draw)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SliderStep)
    ->Args({0, 0, 0, 1})
    ->Args({0, 1, 0, 1})
    ->Args({0, 1, 1, 1})
    ->Args({1, 0, 0, 1})
    ->Args({0, 0, 0, 0})
    ->Args({0, 1, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Every real map, both views, drawn with and without culling on one thread.
void DrawRealMap(benchmark::State& state, const fixtures::FilePath& path, PreviewView view,
                 FaceCulling culling) {
    LoadMapForEditing(path.c_str(), "map.bsp");
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    const PreviewCamera camera = CameraFor(scene, view, kWidth, kHeight);
    PreviewFrame frame;
    for (auto _ : state) {
        frame.Draw(scene, camera, kWidth, kHeight, 1, culling);
    }
    state.counters["rasterised"] = static_cast<double>(frame.RasterisedFaces());
    state.counters["faces"] = static_cast<double>(scene.faces.size());
    ReleaseMap();
}

void RegisterRealMaps() {
    for (const fixtures::FilePath& path : fixtures::RealMaps()) {
        for (const PreviewView view : {PreviewView::kStart, PreviewView::kTop}) {
            for (const FaceCulling culling : {FaceCulling::kHidden, FaceCulling::kNone}) {
                const std::string name = "BM_DrawRealMap/" + path.stem().string() +
                                         (view == PreviewView::kTop ? "/top" : "/start") +
                                         (culling == FaceCulling::kHidden ? "/culled" : "/every_face");
                benchmark::RegisterBenchmark(name.c_str(), DrawRealMap, path, view, culling)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
}

}  // namespace
}  // namespace lumivex::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    lumivex::bench::RegisterRealMaps();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
