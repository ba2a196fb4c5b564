// lumivex-cli's --saturation and --tint, run as a program on small maps
// built for each test: what is written, counted, drawn and refused.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "child_process.h"
#include "face_map.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::ChildOptions;
using fixtures::ChildResult;
using fixtures::LumpOf;
using fixtures::ReadFileBytes;
using fixtures::ScratchDir;
using fixtures::SmallMap;

// Runs the program on maps in scratch directories and compares its status, its output and the
// bytes of the files it writes. Some expected values are worked by hand from the lighting and the
// _light key below. Others come from a second run that must agree: a batch against a save, neutral
// options against none, a picture drawn with settings against one of the saved copy. Tests that
// need a map write it before their first run, and GoogleTest gives every test a new fixture
// object.
const std::string kMapText =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n"
    "{\n\"classname\" \"light_spot\"\n\"_light\" \"255 128 64 200\"\n}\n";

// Three RGB samples holding both ends of the byte range, so doubling them gives values to clamp as
// well as values that still fit.
const Bytes kLighting = {0, 255, 100, 240, 10, 0, 128, 255, 50};

class CliColour : public ::testing::Test {
  protected:
    // Must stay above in and out: members are initialised in the order they are declared, and both
    // paths are built from it.
    ScratchDir dir;
    // Separate from dir because a batch keeps the input's file name: its in.bsp would otherwise
    // land on the input itself.
    ScratchDir batch;  // an --out-dir
    std::string in = (dir / "in.bsp").string();
    std::string out = (dir / "out.bsp").string();

    // Only the lighting varies; the entity text stays kMapText, so the sky name and the _light
    // expected by the tests hold for every map written here.
    void WriteMap(const std::string& path, const Bytes& lighting) {
        SmallMap(kMapText).Lump(LUMP_LIGHTING, lighting).WriteTo(path);
    }

    ChildResult Cli(const std::vector<std::string>& args) { return fixtures::RunCli(args, ChildOptions{}); }

    // Reads the lump back from the file on disk, so the checks see what was really written.
    std::string EntityText(const std::string& path) {
        const Bytes entities = LumpOf(ReadFileBytes(path), LUMP_ENTITIES);
        return std::string(entities.begin(), entities.end());
    }
};

// Worked by hand. Grey: the lumas of (0, 255, 100), (240, 10, 0) and
// (128, 255, 50) are 41278 >> 8 = 161, 20108 >> 8 = 78 and 49684 >> 8 = 194;
// the _light's colour (255, 128, 64) has luma 159. The tint 50,100,200 at
// 1.0: 100 * 2 = 200, 240 / 2 = 120, 128 / 2 = 64 and 510 clamps to 255.
TEST_F(CliColour, SavesAndBatchesWriteTheColourAndTheLineNamesIt) {
    WriteMap(in, kLighting);
    struct Case {
        std::vector<std::string> options;
        Bytes lighting;
        std::string light;
        std::string said;
    };
    // In the third case the tint doubles 255 to 510 and the factor 0.5 brings it back to 255; a
    // clamp between the two steps would leave 127. The _light key differs: its colour clamps after
    // the tint, (510, 256, 128) to 255 255 128, and the factor halves only its fourth number, 200
    // to 100. In the second case 255 * 50 / 100 is 127, the fraction dropped.
    const Case cases[] = {
        {{"--saturation", "0"},
         {161, 161, 161, 78, 78, 78, 194, 194, 194},
         "159 159 159 200",
         "(brightness 1.0, saturation 0, tint 100,100,100, sky name \"desert\")"},
        {{"--tint", "50,100,200"},
         {0, 255, 200, 120, 10, 0, 64, 255, 100},
         "127 128 128 200",
         "(brightness 1.0, saturation 100, tint 50,100,200, sky name \"desert\")"},
        {{"-b", "0.5", "--tint=200,200,200", "--saturation=100"},
         {0, 255, 100, 240, 10, 0, 128, 255, 50},
         "255 255 128 100",
         "(brightness 0.5, saturation 100, tint 200,200,200, sky name \"desert\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", out, in});
        const ChildResult run = Cli(args);
        // Stops here because out is reused: after a failed run the comparisons below could read
        // the file of the case before.
        ASSERT_EQ(run.status, 0) << run.err;
        // With either option off neutral the line names both, so the first case reports a tint it
        // was never given.
        EXPECT_EQ(run.out, "Wrote " + out + " " + c.said + "\n");
        EXPECT_EQ(LumpOf(ReadFileBytes(out), LUMP_LIGHTING), c.lighting);
        EXPECT_NE(EntityText(out).find("\"_light\" \"" + c.light + "\""), std::string::npos)
            << EntityText(out);

        // The same options through --out-dir must give the same bytes as the save. From the second
        // case on, in.bsp already exists there and has to be replaced.
        std::vector<std::string> batch_args = c.options;
        batch_args.insert(batch_args.end(), {"--out-dir", batch.path().string(), in});
        ASSERT_EQ(Cli(batch_args).status, 0);
        EXPECT_EQ(ReadFileBytes(batch / "in.bsp"), ReadFileBytes(out));
    }
}

// Both options at 100 must count as neither being given: the same bytes, and a line that names no
// colour. The brightness of 1.5 in both runs makes the files compared ones that a factor was
// applied to.
TEST_F(CliColour, NeutralColourWritesTodaysFile) {
    WriteMap(in, kLighting);
    const std::string neutral = (dir / "neutral.bsp").string();
    ASSERT_EQ(Cli({"-b", "1.5", "-o", out, in}).status, 0);
    const ChildResult run =
        Cli({"-b", "1.5", "--saturation", "100", "--tint", "100,100,100", "-o", neutral, in});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(neutral), ReadFileBytes(out));
    EXPECT_EQ(run.out, "Wrote " + neutral + " (brightness 1.5, sky name \"desert\")\n");
}

// Each refused before any map is read: the map is missing, which reading
// would report with status 1.
TEST_F(CliColour, BadValuesAreUsageErrors) {
    const std::string missing = (dir / "missing.bsp").string();
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // The fixed part of the reason; each case adds the refused text exactly as typed and the
    // closing quote, so an empty value ends in two quotes.
    const std::string saturation = "--saturation must be a whole percent from 0 to 200, not '";
    const std::string tint = "--tint must be R,G,B, each a whole percent from 0 to 200, not '";
    // The cases go through saving, --info, --render, --export-lightmaps and --out-dir, as each
    // mode has to refuse a bad value. In the last case 60 is in range, and it is the combination
    // of options that is refused.
    const Case cases[] = {
        {{"--saturation", "201", "-o", out, missing}, saturation + "201'"},
        {{"--saturation=-1", "-o", out, missing}, saturation + "-1'"},
        {{"--saturation", "50.5", "-o", out, missing}, saturation + "50.5'"},
        {{"--saturation", "", "-o", out, missing}, saturation + "'"},
        {{"--tint", "100,100", "-o", out, missing}, tint + "100,100'"},
        {{"--tint", "100,100,100,100", "-o", out, missing}, tint + "100,100,100,100'"},
        {{"--tint", "100,,100", "-o", out, missing}, tint + "100,,100'"},
        {{"--tint", "201,0,0", "-o", out, missing}, tint + "201,0,0'"},
        {{"--tint", "100, 100, 100", "-o", out, missing}, tint + "100, 100, 100'"},
        {{"--info", "--tint", "a,b,c", missing}, tint + "a,b,c'"},
        {{"--render", (dir / "p.png").string(), "--saturation", "300", missing}, saturation + "300'"},
        {{"--export-lightmaps", (dir / "e.png").string(), "--tint", "1,2", missing}, tint + "1,2'"},
        {{"--saturation", "999", "--out-dir", batch.path().string(), missing}, saturation + "999'"},
        // The import writes the picture's lighting as it is.
        {{"--import-lightmaps", (dir / "i.png").string(), "--saturation", "60", "-o", out, missing},
         "--saturation excludes --import-lightmaps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const ChildResult run = Cli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Only the first line of stderr is compared, which leaves the text after the reason free
        // to change.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: " + c.reason);
        // A refusal must leave nothing behind, neither the -o file nor an entry in the batch
        // directory.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out)));
        EXPECT_TRUE(batch.Entries().empty());
    }
    // --help gives the rule and the ranges.
    const ChildResult help = Cli({"--help"});
    ASSERT_EQ(help.status, 0);
    // These sentences state the arithmetic, so a change to either needs the other changed too. For
    // (0, 255, 100), Y is 161; at saturation 50 the first channel is 161 + (0 - 161) * 50 / 100,
    // where -8050 / 100 truncates to -80 and gives 81, while rounding down would give 80.
    for (const char* text : {
             "Saturation S, a whole percent 0 to 200, 100 neutral: after the curve, in each lighting sample "
             "(the byte triples from the lump's start) with Y = (77 r + 150 g + 29 b + 128) >> 8, each "
             "channel c "
             "becomes Y + (c - Y) * S / 100, the division truncating toward zero, clamped to 0..255",
             "Tint R,G,B, three whole percents 0 to 200, 100 neutral: after the saturation each channel c "
             "becomes c * T / 100, the fraction dropped, and may pass 255 before the factor",
         }) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text << help.out;
    }
}

// The counts after the colour: doubled, kLighting is (0, 510, 200),
// (480, 20, 0), (256, 510, 100). At 1.0 five bytes pass 188 and four reach
// 256; at 0.5 the products are kLighting itself, three above 188.
TEST_F(CliColour, InfoAndAutoFactorCountAfterTheColour) {
    WriteMap(in, kLighting);
    const ChildResult info = Cli({"--info", "--json", "--tint", "200,200,200", in});
    ASSERT_EQ(info.status, 0) << info.err;
    const nlohmann::json summary = nlohmann::json::parse(info.out);
    EXPECT_EQ(summary["lighting_bytes_above_visible_limit_by_factor"]["1.0"], 5);
    EXPECT_EQ(summary["lighting_bytes_above_visible_limit_by_factor"]["0.5"], 3);
    // One less than the count above 188 at the same factor: the doubled 100 is 200, past the
    // visible limit but still within a byte.
    EXPECT_EQ(summary["lighting_bytes_clamped_by_factor"]["1.0"], 4);
    EXPECT_EQ(summary["saturation"], 100);
    EXPECT_EQ(summary["tint"], nlohmann::json::parse("[200, 200, 200]"));
    const ChildResult text = Cli({"--info", "--saturation", "50", in});
    EXPECT_NE(text.out.find("Lighting bytes clamped at 255 after saturation 50, tint 100,100,100:\n"),
              std::string::npos)
        << text.out;

    // 1000 bytes of 100: alone every factor to 2.0 stays within 255; doubled,
    // 1.2 gives 240 and 1.3 gives 260.
    WriteMap(in, Bytes(1000, 100));
    // The limit of 255 matters to the numbers: against 188, the doubled bytes would already be too
    // bright at 1.0, with 200.
    const ChildResult plain = Cli({"--auto-factor", "0", "--visible-limit", "255", "-o", out, in});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // 2.0 is the highest brightness -b takes, so it is the choice when no byte stands in the way.
    EXPECT_EQ(plain.out.rfind("Wrote " + out + " (brightness 2.0 chosen", 0), 0u) << plain.out;
    const ChildResult tinted =
        Cli({"--auto-factor", "0", "--visible-limit", "255", "--tint", "200,200,200", "-o", out, in});
    ASSERT_EQ(tinted.status, 0) << tinted.err;
    EXPECT_EQ(tinted.out.rfind("Wrote " + out + " (brightness 1.2 chosen", 0), 0u) << tinted.out;
}

// A picture, and the lightmaps, at a colour are those of the copy a save at
// the same settings writes, at 1.0 and no colour.
TEST_F(CliColour, RenderAndExportShowWhatTheSaveWrites) {
    fixtures::FaceMap map;
    map.Entities(
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
    map.Texture({"plain", 16, 16, {}, {}}).Face(fixtures::WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
    map.Lighting(fixtures::PatternBytes(867, 3)).Builder().WriteTo(in);
    // Brightness, gamma, saturation and tint are all off neutral, so a step skipped or taken out
    // of order can show in the comparisons.
    const std::vector<std::string> settings = {"-b",           "1.3", "--gamma", "1.6",
                                               "--saturation", "60",  "--tint",  "80,90,130"};
    std::vector<std::string> save = settings;
    save.insert(save.end(), {"-o", out, in});
    // Has to come before the renders and exports: out is the input of both reference pictures.
    ASSERT_EQ(Cli(save).status, 0);

    const std::string coloured = (dir / "coloured.png").string();
    const std::string saved = (dir / "saved.png").string();
    std::vector<std::string> render = {"--render", coloured, "--size", "64x48", "--visible-limit", "255"};
    render.insert(render.end(), settings.begin(), settings.end());
    render.push_back(in);
    const ChildResult drawn = Cli(render);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.out.rfind("Wrote " + coloured +
                                  " (start view, 64x48, brightness 1.3, gamma 1.6, lift 0, saturation 60, "
                                  "tint 80,90,130, ",
                              0),
              0u)
        << drawn.out;
    // Takes no settings, because the saved lighting already holds them and they would be applied
    // twice. Size and limit match the first render, leaving the settings as the only difference.
    ASSERT_EQ(Cli({"--render", saved, "--size", "64x48", "--visible-limit", "255", out}).status, 0);
    // Compares whole PNG files, so nothing that depends on the time or the file's name may be
    // written into them.
    EXPECT_EQ(ReadFileBytes(coloured), ReadFileBytes(saved));

    const std::string exported = (dir / "exported.png").string();
    const std::string of_save = (dir / "of_save.png").string();
    const std::string plain = (dir / "plain.png").string();
    std::vector<std::string> export_args = {"--export-lightmaps", exported};
    export_args.insert(export_args.end(), settings.begin(), settings.end());
    export_args.push_back(in);
    const ChildResult run = Cli(export_args);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Cli({"--export-lightmaps", of_save, out}).status, 0);
    ASSERT_EQ(Cli({"--export-lightmaps", plain, "-b", "1.3", in}).status, 0);
    EXPECT_EQ(ReadFileBytes(exported), ReadFileBytes(of_save));
    // Guards the equality above, which would also hold if the save and the export both ignored the
    // curve and the colour.
    EXPECT_NE(ReadFileBytes(exported), ReadFileBytes(plain));
    // And each map of a batch export the same.
    std::vector<std::string> batch_args = {"--export-lightmaps"};
    batch_args.insert(batch_args.end(), settings.begin(), settings.end());
    batch_args.insert(batch_args.end(), {"--out-dir", batch.path().string(), in});
    ASSERT_EQ(Cli(batch_args).status, 0);
    // A batch names each picture after its map, in.bsp giving in.png, and must match the single
    // export's reference byte for byte.
    EXPECT_EQ(ReadFileBytes(batch / "in.png"), ReadFileBytes(of_save));
}

}  // namespace
}  // namespace lumivex
