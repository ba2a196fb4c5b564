/*
 * Builds entity text in a loop and hands it to the fixture map builder, with pattern-filled lumps
 * sized from the megabyte count.
 */
#include "synthetic_map.h"

#include "fixtures.h"

namespace lumivex::bench {

std::string LightEntities(int count) {
    std::string text = "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n";
    for (int i = 0; i < count; ++i) {
        text += "{\n\"classname\" \"light\"\n\"origin\" \"" + std::to_string(i) +
                " 0 64\"\n\"_light\" \"255 240 200 " + std::to_string(100 + i % 200) + "\"\n}\n";
    }
    return text;
}

void WriteSyntheticMap(const std::filesystem::path& path, std::size_t megabytes) {
    const std::size_t bytes = megabytes << 20;
    // Lighting takes half the bytes, textures and visibility a quarter each: 16 MB gives 8, 4 and
    // 4, plus entities.
    fixtures::SmallMap(LightEntities(200))
        .Lump(LUMP_LIGHTING, fixtures::PatternBytes(bytes / 2, 1))
        .Lump(LUMP_TEXTURES, fixtures::TextureLump({4}, fixtures::PatternBytes(bytes / 4, 2)))
        .Lump(LUMP_VISIBILITY, fixtures::PatternBytes(bytes / 4, 3))
        .WriteTo(path);
}

}  // namespace lumivex::bench
