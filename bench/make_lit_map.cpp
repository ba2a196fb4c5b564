// Writes a large lit map for timing the lightmap atlas: a real map's faces
// and lighting repeated until the file is about the size asked for, each
// copy of the faces pointing at its own copy of the lighting.
// usage: make_lit_map SOURCE PATH MEGABYTES
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fixtures.h"

namespace {

using lumivex::fixtures::Bytes;

// Bytes of every lump but the faces and the lighting, which are repeated.
std::size_t FixedBytes(const Bytes& image) {
    std::size_t bytes = sizeof(lumivex::BspHeader);
    for (int lump = 0; lump < lumivex::LUMP_COUNT; ++lump) {
        if (lump != lumivex::LUMP_FACES && lump != lumivex::LUMP_LIGHTING) {
            bytes += lumivex::fixtures::LumpOf(image, lump).size();
        }
    }
    return bytes;
}

// copies of the faces, copy k's light offsets moved k lighting lumps on.
Bytes RepeatedFaces(const Bytes& faces, std::size_t lighting_bytes, std::size_t copies) {
    const std::size_t count = faces.size() / sizeof(lumivex::Face);
    Bytes out;
    out.reserve(faces.size() * copies);
    for (std::size_t k = 0; k < copies; ++k) {
        for (std::size_t i = 0; i < count; ++i) {
            lumivex::Face face{};
            std::memcpy(&face, faces.data() + i * sizeof face, sizeof face);
            if (face.light_offset != -1) {
                face.light_offset += static_cast<std::int32_t>(k * lighting_bytes);
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&face);
            out.insert(out.end(), bytes, bytes + sizeof face);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_lit_map SOURCE PATH MEGABYTES\n");
        return 2;
    }
    using namespace lumivex;
    const Bytes image = fixtures::ReadFileBytes(argv[1]);
    const Bytes faces = fixtures::LumpOf(image, LUMP_FACES);
    const Bytes lighting = fixtures::LumpOf(image, LUMP_LIGHTING);
    const std::size_t target = std::strtoul(argv[3], nullptr, 10) << 20;
    const std::size_t fixed = FixedBytes(image);
    if (lighting.empty() || target <= fixed + faces.size() + lighting.size()) {
        std::fprintf(stderr, "make_lit_map: %s has no lighting or is larger than asked\n", argv[1]);
        return 1;
    }
    const std::size_t copies = (target - fixed) / (faces.size() + lighting.size());
    fixtures::MapBuilder map;
    for (int lump = 0; lump < LUMP_COUNT; ++lump) {
        map.Lump(lump, fixtures::LumpOf(image, lump));
    }
    Bytes repeated;
    repeated.reserve(lighting.size() * copies);
    for (std::size_t k = 0; k < copies; ++k) {
        repeated.insert(repeated.end(), lighting.begin(), lighting.end());
    }
    map.Lump(LUMP_FACES, RepeatedFaces(faces, lighting.size(), copies));
    map.Lump(LUMP_LIGHTING, std::move(repeated));
    map.WriteTo(argv[2]);
    return 0;
}
