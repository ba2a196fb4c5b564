// Writes seed inputs for the fuzz targets into <folder>/map_image,
// <folder>/entity_text, <folder>/save_path, <folder>/render,
// <folder>/lightmap_import and <folder>/sky_image: the test builder's
// fixtures, a few hand-written entity texts, the entities lump of every map
// given on the command line, small maps of the face builder for the
// renderer (render modes, masked and water textures, light styles, a sky
// wall, no lighting), the sample map's lightmap picture in every 8-bit form,
// with a palette, in chunks of 1 KiB and one size off, and small sky sides
// as TGA, run-length TGA and BMP. The maps themselves are passed
// to the fuzzers as corpus folders of their own, so they are not copied.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp/map_store.h"
#include "face_map.h"
#include "fixtures.h"
#include "render/lightmap_atlas.h"
#include "stb_image_write.h"

using namespace lumivex;
using namespace lumivex::fixtures;
using namespace std::string_literals;

namespace {

const char* const kWorld =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n\"message\" \"Two rooms\"\n}\n"
    "{\n\"classname\" \"light\"\n\"_light\" \"255 200 100 300\"\n\"origin\" \"0 0 64\"\n}\n"
    "{\n\"classname\" \"light_spot\"\n\"_light\" \"180\"\n}\n"
    "{\n\"classname\" \"light_environment\"\n\"_light\" \"+007 -3 2147483648 -1\"\n}\n";

const std::vector<std::string> kEntityTexts = {
    kWorld,
    "{ classname worldspawn message sky1 }\n{ classname Light _light \"1 2 3 4 5\" }",
    "// comment\n{\n\"classname\" \"worldspawn\" ; trailing\n# hash\n\"skyname\" \"\"\n}\n{\n}\n",
    "{\n\"{\" \"}\"\n\"key\" \"value with\nline feed\"\n\"nul\" \"a\0b\"\n}\n"s,
    "{\n\"classname\" \"worldspawn\"\n\"$include\" \"other.txt\"\n}\n",
    "{\n\"_light\" \"  12   34 ,56\"\n\"classname\" \"light\"\n}\n{}\n",
};

void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path, bytes);
}

std::vector<std::pair<std::string, Bytes>> MapFixtures() {
    std::array<int, LUMP_COUNT> reversed{};
    for (int i = 0; i < LUMP_COUNT; ++i) {
        reversed[static_cast<std::size_t>(i)] = LUMP_COUNT - 1 - i;
    }
    return {
        {"small", SmallMap(kWorld).Build()},
        {"small_unaligned", SmallMap(kWorld).Alignment(1).Gap(3).Trailing(5).Build()},
        {"small_reversed", SmallMap(kWorld).Placement(reversed).Build()},
        {"textures", SmallMap(kWorld)
                         .Lump(LUMP_TEXTURES, TextureLump({12, 40, -1}, PatternBytes(64, 7)))
                         .Lump(LUMP_VISIBILITY, PatternBytes(13, 3))
                         .Build()},
        {"empty_lumps", MapBuilder().Entities("{\n\"classname\" \"worldspawn\"\n}\n").Build()},
        {"no_world", SmallMap("{\n\"classname\" \"light\"\n\"_light\" \"99\"\n}\n").Build()},
        {"unterminated_entities", SmallMap(kWorld).Entities(kWorld, false).Build()},
        {"bspx", SmallMap(kWorld)
                     .Bspx({{"RGBLIGHTING", PatternBytes(27, 1), std::nullopt},
                            {"LIGHTING_E5BGR9", PatternBytes(36, 2), std::nullopt},
                            {"LMSHIFT", PatternBytes(5, 3), std::nullopt}})
                     .Build()},
        {"bspx_lying",
         SmallMap(kWorld)
             .Bspx({{"RGBLIGHTING", PatternBytes(27, 1), std::nullopt}, {"LIES", PatternBytes(8, 4), 4096}})
             .Build()},
        {"text_trailer", SmallMap(kWorld).After(Bytes{'B', 'S', 'P', 'Y', 1, 2, 3}).Build()},
    };
}

// ---- Maps for the renderer: faces seen from the start, one for each rule

const char* const kStartAtOrigin = "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n";
constexpr std::size_t kWallBlock = 17 * 17 * 3;  // one style's lightmap of WallFacingCamera(_, 128, 1, 128)

// A texture of 16 x 16 whose left half is palette index 255.
TestTexture HalfMaskedTexture(const std::string& name) {
    TestTexture texture{name, 16, 16, {}, {}};
    for (int i = 0; i < 256; ++i) {
        texture.indices.push_back(static_cast<std::uint8_t>(i % 16 < 8 ? 255 : i));
    }
    for (int i = 0; i < 256; ++i) {
        texture.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 90});
    }
    return texture;
}

// A lit back wall in the world and, nearer, one brush entity a wall in each
// render mode, one of them masked, another of water.
Bytes RenderModesMap() {
    FaceMap map;
    std::string entities = std::string("{\n\"classname\" \"worldspawn\"\n}\n") + kStartAtOrigin;
    map.Texture(HalfMaskedTexture("wall"))
        .Texture(HalfMaskedTexture("{fence"))
        .Texture(HalfMaskedTexture("!water"));
    map.Face(WallFacingCamera(200.0f, 128.0f, 1.0f, 128.0f));
    const char* const kModes[] = {
        "\"rendermode\" \"1\"\n\"renderamt\" \"100\"\n\"rendercolor\" \"0 255 0\"\n",
        "\"rendermode\" \"2\"\n\"renderamt\" \"300\"\n",
        "\"rendermode\" \"3\"\n\"renderamt\" \"60\"\n",
        "\"rendermode\" \"4\"\n\"renderamt\" \"0\"\n",
        "\"rendermode\" \"5\"\n\"renderamt\" \"255\"\n\"origin\" \"-8 0 0\"\n",
        "\"rendermode\" \"9\"\n",
    };
    for (std::size_t i = 0; i < std::size(kModes); ++i) {
        entities += "{\n\"classname\" \"func_wall\"\n\"model\" \"*" + std::to_string(i + 1) + "\"\n" +
                    kModes[i] + "}\n";
        TestFace wall = WallFacingCamera(64.0f + 16.0f * static_cast<float>(i), 96.0f, 1.0f, 128.0f);
        wall.texture = static_cast<std::int32_t>(i % 3);
        wall.flags = i == 5 ? 1 : 0;  // the special flag: not lightmapped
        map.BrushModel().Face(wall);
    }
    return map.Entities(entities).Lighting(PatternBytes(kWallBlock, 11)).Builder().Build();
}

// A wall lit by four styles: the world's, an animated one, a switchable
// light's that starts dark and one that starts lit.
Bytes LightStylesMap() {
    FaceMap map;
    map.Entities(std::string("{\n\"classname\" \"worldspawn\"\n}\n") + kStartAtOrigin +
                 "{\n\"classname\" \"light\"\n\"style\" \"32\"\n\"spawnflags\" \"1\"\n"
                 "\"targetname\" \"lamp\"\n}\n"
                 "{\n\"classname\" \"light_spot\"\n\"style\" \"33\"\n\"spawnflags\" \"0\"\n}\n");
    TestFace wall = WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f);
    wall.styles = {0, 5, 32, 33};
    map.Texture(HalfMaskedTexture("plain")).Face(wall);
    return map.Lighting(PatternBytes(4 * kWallBlock, 13)).Builder().Build();
}

// A sky wall ahead beside a lit one; the target gives it a cube of its own.
Bytes SkyMap() {
    FaceMap map;
    map.Entities(std::string("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n") +
                 kStartAtOrigin);
    TestFace lit = WallFacingCamera(96.0f, 128.0f, 1.0f, 128.0f);
    lit.texture = 1;
    map.Texture({"sky", 16, 16, {}, {}}).Texture(HalfMaskedTexture("plain"));
    map.Face(WallFacingCamera(64.0f, 48.0f, 1.0f, 128.0f)).Face(lit);
    return map.Lighting(PatternBytes(kWallBlock, 17)).Builder().Build();
}

// The same faces with no lighting lump: drawn full bright.
Bytes UnlitMap() {
    FaceMap map;
    map.Entities(std::string("{\n\"classname\" \"worldspawn\"\n}\n") + kStartAtOrigin);
    map.Texture(HalfMaskedTexture("plain")).Face(WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
    return map.Builder().Build();
}

// The render target's maps, each followed by a control byte for it to take:
// 0x40 draws a sky cube, 0x80 shows clipping, the rest picks the factor.
void WriteRenderMaps(const std::filesystem::path& folder) {
    const std::pair<const char*, Bytes> maps[] = {
        {"render_modes", RenderModesMap()},
        {"light_styles", LightStylesMap()},
        {"sky", SkyMap()},
        {"unlit", UnlitMap()},
    };
    for (const auto& [name, image] : maps) {
        for (const int control : {10, 0x40 + 15, 0xC0 + 5}) {
            Bytes with_control = image;
            with_control.push_back(static_cast<std::uint8_t>(control));
            Write(folder / "render" / (std::string(name) + "_" + std::to_string(control) + ".bsp"),
                  with_control);
        }
    }
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// The picture with 1 to 4 channels: grey from red, alpha a pattern.
Bytes PngOf(const RgbImage& image, int channels, std::int32_t width) {
    Bytes pixels;
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        for (int c = 0; c < (channels <= 2 ? 1 : 3); ++c) {
            pixels.push_back(image.pixels[i + static_cast<std::size_t>(c)]);
        }
        if (channels % 2 == 0) {
            pixels.push_back(static_cast<std::uint8_t>(i));
        }
    }
    Bytes png;
    const std::int32_t height = static_cast<std::int32_t>(pixels.size()) / (width * channels);
    stbi_write_png_to_func(AppendBytes, &png, width, height, channels, pixels.data(), width * channels);
    return png;
}

void Put32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

Bytes Chunk(const char* type, const Bytes& data) {
    Bytes out(12 + data.size());
    Put32(out, 0, static_cast<std::uint32_t>(data.size()));
    std::copy(type, type + 4, out.begin() + 4);
    std::copy(data.begin(), data.end(), out.begin() + 8);
    Put32(out, 8 + data.size(),
          static_cast<std::uint32_t>(
              crc32(crc32(0, nullptr, 0), out.data() + 4, static_cast<uInt>(4 + data.size()))));
    return out;
}

// The picture with a palette of 256 greys, each pixel's index its red; the
// palette cut to `colours`, so that higher indices have no colour.
Bytes PalettePngOf(const RgbImage& image, std::size_t colours) {
    Bytes header(13, 0);
    Put32(header, 0, static_cast<std::uint32_t>(image.width));
    Put32(header, 4, static_cast<std::uint32_t>(image.height));
    header[8] = 8;  // bits an index
    header[9] = 3;  // palette
    Bytes palette;
    for (std::size_t i = 0; i < colours; ++i) {
        palette.insert(palette.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                       static_cast<std::uint8_t>(i)});
    }
    Bytes rows;
    for (std::int32_t y = 0; y < image.height; ++y) {
        rows.push_back(0);
        for (std::int32_t x = 0; x < image.width; ++x) {
            rows.push_back(image.pixels[static_cast<std::size_t>((y * image.width + x) * 3)]);
        }
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    Bytes stream(size);
    compress2(stream.data(), &size, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION);
    stream.resize(size);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const Bytes& chunk :
         {Chunk("IHDR", header), Chunk("PLTE", palette), Chunk("IDAT", stream), Chunk("IEND", {})}) {
        png.insert(png.end(), chunk.begin(), chunk.end());
    }
    return png;
}

// The PNG with its IDAT data split into chunks of `piece` bytes.
Bytes InPieces(const Bytes& png, std::size_t piece) {
    Bytes out(png.begin(), png.begin() + 8);
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                                   (std::size_t{png[at + 2]} << 8) | png[at + 3];
        const auto begin = png.begin() + static_cast<std::ptrdiff_t>(at);
        const std::string type(begin + 4, begin + 8);
        if (type != "IDAT") {
            out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(12 + length));
        }
        for (std::size_t from = 0; type == "IDAT" && from < length; from += piece) {
            const auto part = begin + static_cast<std::ptrdiff_t>(8 + from);
            const Bytes chunk = Chunk(
                "IDAT", Bytes(part, part + static_cast<std::ptrdiff_t>(std::min(piece, length - from))));
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
        at += 12 + length;
    }
    return out;
}

void WriteSkySides(const std::filesystem::path& folder) {
    TestImage side{5, 4, {}};
    for (std::uint8_t i = 0; i < 20; ++i) {
        // Runs of two, so that the run-length file has packets of both kinds of length.
        side.pixels.push_back({static_cast<std::uint8_t>(i / 2 * 20), static_cast<std::uint8_t>(i), 7});
    }
    Write(folder / "sky_image" / "side.tga", TgaFile(side));
    Write(folder / "sky_image" / "side_rle.tga", TgaRunLengthFile(side));
    Write(folder / "sky_image" / "side.bmp", BmpFile(side));
}

void WriteLightmapPictures(const std::filesystem::path& folder) {
    const Bytes sample = ReadFileBytes(LUMIVEX_SAMPLE_MAP);
    ReadBspImage("sample.bsp", reinterpret_cast<const char*>(sample.data()),
                 static_cast<std::int64_t>(sample.size()));
    const LightmapAtlas atlas = LightmapAtlasOfLoadedMap();
    const RgbImage image =
        DrawLightmapAtlas(atlas, {bsp_data.lighting.get(), static_cast<std::size_t>(bsp_data.lighting_size)});
    for (int channels = 1; channels <= 4; ++channels) {
        Write(folder / "lightmap_import" / ("sample_" + std::to_string(channels) + ".png"),
              PngOf(image, channels, image.width));
    }
    Write(folder / "lightmap_import" / "sample_palette.png", PalettePngOf(image, 256));
    Write(folder / "lightmap_import" / "sample_short_palette.png", PalettePngOf(image, 16));
    Write(folder / "lightmap_import" / "sample_3_pieces.png", InPieces(PngOf(image, 3, image.width), 1024));
    // The same pixels one column short, as a picture of another map would be.
    RgbImage narrow = image;
    narrow.pixels.resize(static_cast<std::size_t>((image.width - 1) * image.height * 3));
    Write(folder / "lightmap_import" / "narrow.png", PngOf(narrow, 3, image.width - 1));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER [MAP...]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (const auto& [name, image] : MapFixtures()) {
        Write(folder / "map_image" / (name + ".bsp"), image);
        Write(folder / "render" / (name + ".bsp"), image);
        // The save target reads its controls from the last byte; vary them.
        for (const int control : {10, 21 + 7, 42 + 20, 63 + 0, 84 + 14, 105 + 5}) {
            Bytes with_control = image;
            with_control.push_back(static_cast<std::uint8_t>(control));
            Write(folder / "save_path" / (name + "_" + std::to_string(control) + ".bsp"), with_control);
        }
    }
    for (std::size_t i = 0; i < kEntityTexts.size(); ++i) {
        Write(folder / "entity_text" / ("text" + std::to_string(i) + ".txt"),
              Bytes(kEntityTexts[i].begin(), kEntityTexts[i].end()));
    }
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path map = argv[i];
        const Bytes image = ReadFileBytes(map);
        if (image.size() < BSP_HEADER_SIZE) {
            continue;
        }
        Write(folder / "entity_text" / (map.stem().string() + ".txt"), LumpOf(image, LUMP_ENTITIES));
    }
    WriteRenderMaps(folder);
    WriteLightmapPictures(folder);
    WriteSkySides(folder);
    return 0;
}
