// lumivex-cli --export-lightmaps and --import-lightmaps run as a program: the
// picture written, the map written back from a picture, the refusals, and
// the batch forms, on a small map built here.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "child_process.h"
#include "face_map.h"
#include "fixtures.h"
#include "render/lightmap_atlas.h"
#include "stb_image.h"
#include "stb_image_write.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::ChildResult;
using fixtures::LumpOf;
using fixtures::ReadFileBytes;
using fixtures::ScratchDir;
using fixtures::TestFace;
using fixtures::WallFacingCamera;

const std::string kWorld =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n"
    "{\n\"classname\" \"light\"\n\"_light\" \"200\"\n}\n";

TestFace LitWall(float half, std::int32_t offset, std::array<std::uint8_t, 4> styles = {0, 255, 255, 255}) {
    TestFace face = WallFacingCamera(64.0f, half, 1.0f, half);  // s, t 0..2 * half
    face.light_offset = offset;
    face.styles = styles;
    return face;
}

// Three faces: 2 x 2 samples at 0, 3 x 3 with two styles at 12 and 39, and
// a 1 x 1 at 66; bytes 69 to 71 belong to no block. The atlas is 9 x 13:
// the 3 x 3 blocks on two shelves, the 2 x 2 beside the second, the 1 x 1
// on a third.
constexpr std::size_t kLightingSize = 72;
constexpr std::int32_t kAtlasWidth = 9;
constexpr std::int32_t kAtlasHeight = 13;

void WriteLitMap(const std::filesystem::path& path, std::uint32_t seed = 5) {
    fixtures::FaceMap map;
    map.Entities(kWorld);
    map.Face(LitWall(8.0f, 0));
    map.Face(LitWall(16.0f, 12, {0, 3, 255, 255}));
    TestFace single = LitWall(8.0f, 66);
    single.s_axis = {0.0f, 0.0f, 0.0f, 0.0f};
    single.t_axis = {0.0f, 0.0f, 0.0f, 0.0f};
    map.Face(single);
    map.Lighting(fixtures::PatternBytes(kLightingSize, seed));
    map.Builder().WriteTo(path);
}

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes rgb;
};

Picture DecodedPng(const std::filesystem::path& path) {
    const Bytes file = ReadFileBytes(path);
    Picture picture;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &picture.width,
                                            &picture.height, &picture.channels, 3);
    if (pixels != nullptr) {
        picture.rgb.assign(pixels, pixels + 3 * picture.width * picture.height);
        stbi_image_free(pixels);
    }
    return picture;
}

class LightmapsRun : public ::testing::Test {
  protected:
    ScratchDir dir;
    ScratchDir capture;
    ScratchDir batch;
    std::string in = (dir / "in.bsp").string();
    std::string png = (dir / "in.png").string();
    std::string out = (dir / "out.bsp").string();

    ChildResult Cli(const std::vector<std::string>& args) { return fixtures::RunCli(args); }

    // The atlas drawn in this process from the map's lighting as a save at
    // the position would write it.
    Bytes ExpectedAtlas(const std::string& map, std::int32_t position) {
        LoadMapForEditing(map.c_str(), "map.bsp");
        const std::array<std::uint8_t, 256> table = LightingTableFor(FactorOfPosition(position));
        Bytes lighting(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size);
        for (std::uint8_t& byte : lighting) {
            byte = table[byte];
        }
        const RgbImage image = DrawLightmapAtlas(LightmapAtlasOfLoadedMap(), lighting);
        ReleaseMap();
        return image.pixels;
    }

    // The save at 1.0 of the map as the workflow makes it.
    Bytes SaveAtOne(const std::string& map, const std::optional<std::string>& sky = std::nullopt) {
        const std::string path = (capture / "reference.bsp").string();
        LoadMapForEditing(map.c_str(), "map.bsp");
        SaveAdjustedMap(DEFAULT_SLIDER_POSITION, sky.value_or(sky_text),
                        [&] { return std::optional<std::string>(path); });
        ReleaseMap();
        const Bytes image = ReadFileBytes(path);
        std::filesystem::remove(path);
        return image;
    }
};

TEST_F(LightmapsRun, ExportWritesEveryBlockAsASaveAtTheFactorWouldAndSaysSo) {
    WriteLitMap(in);
    const struct {
        std::vector<std::string> options;
        std::int32_t position;
        const char* shown;
    } cases[] = {{{}, 10, "1.0"}, {{"-b", "1.5"}, 15, "1.5"}, {{"-p", "4"}, 4, "0.4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> args = {"--export-lightmaps", png};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in);
        const ChildResult run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "Wrote " + png + " (the lightmaps of " + in + ", 9x13, 4 blocks, brightness " +
                               c.shown + ")\n");
        const Picture picture = DecodedPng(png);
        EXPECT_EQ(picture.width, kAtlasWidth);
        EXPECT_EQ(picture.height, kAtlasHeight);
        EXPECT_EQ(picture.channels, 3);
        EXPECT_TRUE(picture.rgb == ExpectedAtlas(in, c.position));
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "in.png"}));
    }
}

TEST_F(LightmapsRun, ExportRefusesAMapWithoutLightmapsAndWritesNothing) {
    fixtures::SmallMap(kWorld).Lump(LUMP_LIGHTING, {}).WriteTo(in);
    const ChildResult run = Cli({"--export-lightmaps", png, in});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: " + in + " has no lightmaps\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp"}));
}

// Every rule is checked before any map is read: the map named here does not exist.
TEST_F(LightmapsRun, UsageErrorsSayWhyAndReadAndWriteNothing) {
    const std::string missing = (dir / "missing.bsp").string();
    const std::string out_dir = batch.path().string();
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    WriteLitMap(in);
    const std::string a_x = (dir / "a/x.bsp").string();
    const std::string b_x = (dir / "b/x.v2").string();
    const std::string x_png = (batch / "x.png").string();
    const struct {
        std::vector<std::string> args;
        std::string reason;  // the first line, when the reason is ours
    } cases[] = {
        {{"--export-lightmaps", png, "-o", out, missing}, ""},
        {{"--export-lightmaps", png, "-s", "sky", missing}, ""},
        {{"--export-lightmaps", png, "--info", missing}, ""},
        {{"--export-lightmaps", png, "--render", png, missing}, ""},
        {{"--export-lightmaps", png, "--size", "64x64", missing}, ""},
        {{"--export-lightmaps", png, "-b", "2.1", missing},
         "-b/--brightness must be 0.0 to 2.0 with at most one digit after the point, not '2.1'"},
        {{"--export-lightmaps", png, missing, missing}, "--export-lightmaps takes one map; write several with --out-dir"},
        {{"--export-lightmaps", "", missing}, "--export-lightmaps must end with a file name, not ''"},
        {{"--export-lightmaps", (dir / "sub").string() + "/", missing},
         "--export-lightmaps must end with a file name, not '" + (dir / "sub").string() + "/'"},
        {{"--export-lightmaps", in, in},
         "--export-lightmaps '" + in + "' is the map '" + in + "'; the picture would be written over it"},
        {{"--export-lightmaps", png, "--out-dir", out_dir, missing},
         "--export-lightmaps takes no picture name with --out-dir, not '" + png +
             "': each map's picture is DIR/<map name>.png"},
        {{"--export-lightmaps", "--out-dir", (dir / "no-folder").string(), missing},
         "--out-dir must name an existing folder, not '" + (dir / "no-folder").string() + "'"},
        {{"--export-lightmaps", "--out-dir", out_dir, a_x, b_x},
         "'" + a_x + "' and '" + b_x + "' would both be written to '" + x_png + "'"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) {
            joined += "'" + arg + "' ";
        }
        SCOPED_TRACE(joined);
        const std::vector<std::string> before = dir.Entries();
        const Bytes map_before = ReadFileBytes(in);
        const ChildResult run = Cli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        if (!c.reason.empty()) {
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: " + c.reason);
        }
        EXPECT_NE(run.err.find("Usage: lumivex-cli"), std::string::npos) << run.err;
        EXPECT_EQ(dir.Entries(), before);
        EXPECT_EQ(ReadFileBytes(in), map_before);
        EXPECT_TRUE(batch.Entries().empty());
    }
}

// Each map's picture, under its name without the extension and with
// ".png", is the picture the map's own export writes; lines in map order.
TEST_F(LightmapsRun, BatchExportWritesEachMapsPictureAsItsOwnExportWould) {
    std::filesystem::create_directories(dir / "a");
    const std::vector<std::string> maps = {(dir / "a/second.bsp").string(), (dir / "first").string(),
                                           (dir / "third.v2.bsp").string()};
    for (std::size_t i = 0; i < maps.size(); ++i) {
        WriteLitMap(maps[i], static_cast<std::uint32_t>(10 + i));
    }
    const std::vector<std::string> pictures = {"second.png", "first.png", "third.v2.png"};
    const ChildResult run =
        Cli({"--export-lightmaps", "-b", "0.8", "--jobs", "2", "--out-dir", batch.path().string(), maps[0],
             maps[1], maps[2]});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string lines;
    for (std::size_t i = 0; i < maps.size(); ++i) {
        lines += "Wrote " + (batch / pictures[i]).string() + " (the lightmaps of " + maps[i] +
                 ", 9x13, 4 blocks, brightness 0.8)\n";
    }
    EXPECT_EQ(run.out, lines);
    EXPECT_EQ(batch.Entries(), (std::vector<std::string>{"first.png", "second.png", "third.v2.png"}));
    for (std::size_t i = 0; i < maps.size(); ++i) {
        const std::string single = (capture / "single.png").string();
        ASSERT_EQ(Cli({"--export-lightmaps", single, "-b", "0.8", maps[i]}).status, 0);
        EXPECT_EQ(ReadFileBytes(batch / pictures[i]), ReadFileBytes(single)) << pictures[i];
    }
}

}  // namespace
}  // namespace lumivex
