// Any bytes as the picture that --import-lightmaps reads into the sample
// map: the importer either refuses it with one of its own reasons, leaving
// every lighting byte as loaded, or takes it, changing only bytes that a
// block covers; what it took, drawn again and read again, changes nothing.
#include <string>
#include <vector>

#include "bsp/map_store.h"
#include "cli/lightmap_commands.h"
#include "fuzz_harness.h"
#include "render/lightmap_atlas.h"

using namespace lumivex;
using namespace lumivex::fuzz;

namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

bool IsImportRefusal(const std::string& message, const std::string& picture) {
    return StartsWith(message, picture + " is ") ||
           StartsWith(message, picture + " cannot be read as a PNG picture: ") ||
           StartsWith(message, picture + " has 16 bits a channel");
}

// Every byte that some block of the atlas holds.
std::vector<bool> CoveredBytes(const LightmapAtlas& atlas) {
    std::vector<bool> covered(static_cast<std::size_t>(bsp_data.lighting_size), false);
    for (const LightmapBlock& block : atlas.blocks) {
        const std::int64_t size = std::int64_t{block.samples_wide} * block.samples_high * 3;
        for (std::int64_t i = 0; i < size; ++i) {
            covered[static_cast<std::size_t>(block.light_offset + i)] = true;
        }
    }
    return covered;
}

Bytes HeldLighting() { return StoreLumpBytes(LUMP_LIGHTING); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Bytes sample = fixtures::ReadFileBytes(LUMIVEX_SAMPLE_MAP);
    fixtures::ResetAllModuleState(&ThrowRefused);
    ReadBspImage("sample.bsp", reinterpret_cast<const char*>(sample.data()),
                 static_cast<std::int64_t>(sample.size()));
    const std::string picture = ScratchFolder() + "/in.png";
    fixtures::WriteFileBytes(picture, Bytes(data, data + size));

    const Bytes loaded = HeldLighting();
    std::string message;
    if (!Accepted([&] { cli::ImportLightmapsIntoLoadedMap(picture, "sample.bsp"); }, &message)) {
        if (!IsImportRefusal(message, picture)) {
            Finding("the picture was refused for no reason of the importer's: %s", message.c_str());
        }
        if (HeldLighting() != loaded) {
            Finding("a refused picture changed the lighting");
        }
        fixtures::ResetAllModuleState(&ThrowRefused);
        return 0;
    }
    const LightmapAtlas atlas = LightmapAtlasOfLoadedMap();
    const Bytes imported = HeldLighting();
    const std::vector<bool> covered = CoveredBytes(atlas);
    for (std::size_t i = 0; i < imported.size(); ++i) {
        if (!covered[i] && imported[i] != loaded[i]) {
            Finding("lighting byte %zu, which no block covers, changed", i);
        }
    }
    Bytes again = imported;
    ReadLightmapAtlas(atlas, DrawLightmapAtlas(atlas, imported), again);
    if (again != imported) {
        Finding("the imported lighting does not come back through its own picture");
    }
    fixtures::ResetAllModuleState(&ThrowRefused);
    return 0;
}
