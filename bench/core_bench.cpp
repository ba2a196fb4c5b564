// Benchmarks of the core: the lightmap scaling, reading and storing maps,
// the entity text, and a whole save.
#include <cstring>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "fixtures.h"
#include "synthetic_map.h"

namespace lumivex::bench {
namespace {

std::filesystem::path Scratch() {
    static const std::filesystem::path dir = [] {
        auto path = std::filesystem::temp_directory_path() / "lumivex-bench";
        std::filesystem::create_directories(path);
        return path;
    }();
    return dir;
}

std::string MapOf(std::size_t megabytes) {
    const auto path = Scratch() / ("synthetic-" + std::to_string(megabytes) + ".bsp");
    if (!std::filesystem::exists(path)) {
        WriteSyntheticMap(path, megabytes);
    }
    return path.string();
}

void ResetModules(const benchmark::State&) { fixtures::ResetAllModuleState(nullptr); }

// Each benchmark starts from a freshly started program and leaves one behind,
// whatever order they run in.
void FromProgramStart(benchmark::internal::Benchmark* registered) {
    registered->Setup(ResetModules)->Teardown(ResetModules);
}

// The synthetic maps of 1, 16 and 64 MB, timed by the clock on the wall:
// reads and saves wait on the disk.
void OverMapSizes(benchmark::internal::Benchmark* registered) {
    registered->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_ScaleLightmap(benchmark::State& state) {
    const auto size = static_cast<std::int32_t>(state.range(0));
    bsp_data.lighting = AllocateLargeArray<std::uint8_t>(static_cast<std::size_t>(size));
    bsp_data.lighting_size = size;
    for (std::int32_t i = 0; i < size; ++i) {
        bsp_data.lighting[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    }
    for (auto _ : state) {
        // Alternating factors keep the bytes from settling at 0 or 255.
        SetBrightnessFactor(state.iterations() % 2 == 0 ? 13 : 7);
        ScaleLightmap();
        benchmark::DoNotOptimize(bsp_data.lighting.get());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ScaleLightmap)->Arg(1 << 10)->Arg(1 << 20)->Arg(32 << 20)->Apply(FromProgramStart);

void BM_ReadBspFile(benchmark::State& state) {
    const std::string path = MapOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ReadBspFile(path.c_str());
        FreeBspData();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadBspFile)->Apply(OverMapSizes)->Apply(FromProgramStart);

void StoreInto(benchmark::State& state, const std::filesystem::path& folder) {
    const std::string path = MapOf(static_cast<std::size_t>(state.range(0)));
    const std::string out = (folder / "stored.bsp").string();
    ReadBspFile(path.c_str());
    for (auto _ : state) {
        StoreBspFile(out.c_str());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(out);
}

void BM_StoreBspFile(benchmark::State& state) { StoreInto(state, Scratch()); }
BENCHMARK(BM_StoreBspFile)->Apply(OverMapSizes)->Apply(FromProgramStart);

// The same stores into memory (tmpfs), where the flush to disk before the
// rename costs next to nothing: the difference is the price of durability.
void BM_StoreBspFileToTmpfs(benchmark::State& state) {
    const std::filesystem::path shm = "/dev/shm";
    if (!std::filesystem::is_directory(shm)) {
        state.SkipWithError("no /dev/shm on this system");
        return;
    }
    StoreInto(state, shm);
}
BENCHMARK(BM_StoreBspFileToTmpfs)->Apply(OverMapSizes)->Apply(FromProgramStart);

// An entity text that fills the 131072-byte buffer with as many entities as
// the table holds: each gets an equal share of the room, padded out by a
// "message" value.
void FillEntityText() {
    std::string text = LightEntities(1);
    const auto room = static_cast<std::size_t>(MAX_ENTITY_TEXT) - 1;
    for (int i = 2; i < MAX_MAP_ENTITIES; ++i) {
        std::string entity = "{\n\"classname\" \"info_null\"\n\"targetname\" \"n" + std::to_string(i) +
                             "\"\n\"origin\" \"" + std::to_string(i) + " -16 32\"\n\"message\" \"";
        const std::string closing = "\"\n}\n";
        const std::size_t share = (room - text.size()) / static_cast<std::size_t>(MAX_MAP_ENTITIES - i);
        entity.append(share - entity.size() - closing.size(), 'm');
        text += entity + closing;
    }
    std::memcpy(bsp_data.entity_text.data(), text.c_str(), text.size() + 1);
    bsp_data.entity_text_size = static_cast<std::int32_t>(text.size() + 1);
}

void BM_ParseAllEntities(benchmark::State& state) {
    FillEntityText();
    for (auto _ : state) {
        FreeAllEntities();
        ParseAllEntities();
    }
    state.SetBytesProcessed(state.iterations() * bsp_data.entity_text_size);
}
BENCHMARK(BM_ParseAllEntities)->Unit(benchmark::kMicrosecond)->Apply(FromProgramStart);

void BM_WriteEntityText(benchmark::State& state) {
    FillEntityText();
    ParseAllEntities();
    for (auto _ : state) {
        WriteEntityText();
    }
    state.SetBytesProcessed(state.iterations() * bsp_data.entity_text_size);
}
BENCHMARK(BM_WriteEntityText)->Unit(benchmark::kMicrosecond)->Apply(FromProgramStart);

void BM_SaveAdjustedMap(benchmark::State& state) {
    const std::string path = MapOf(static_cast<std::size_t>(state.range(0)));
    const std::string out = (Scratch() / "saved.bsp").string();
    LoadMapForEditing(path.c_str(), "synthetic.bsp");
    for (auto _ : state) {
        SaveAdjustedMap(13, sky_text, [&] { return std::optional<std::string>(out); });
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_SaveAdjustedMap)->Apply(OverMapSizes)->Apply(FromProgramStart);

}  // namespace
}  // namespace lumivex::bench

BENCHMARK_MAIN();
