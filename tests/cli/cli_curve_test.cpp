// lumivex-cli's lighting curve (--gamma, --lift) and --auto-factor, run as
// a program on small maps built for each test: what is written, printed and
// refused.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "child_process.h"
#include "face_map.h"
#include "fixtures.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "stb_image.h"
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

// Runs the built command-line program on maps written for one test and compares its exit status,
// printed text and files with values worked out by hand or with what another command writes. A
// test writes a map through WriteMap or a FaceMap, starts the program through Cli and reads the
// scratch folders afterwards. The expected numbers follow one order: the curve first, then the
// factor, then the limit. Where a picture has to match the renderer, the test also loads the map
// in its own process, where the loaded map is shared state and is released at the end.
const std::string kMapText =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n"
    "{\n\"classname\" \"light\"\n\"_light\" \"200\"\n}\n";

// Three samples of three bytes. 0 and 255 are the ends of the range, 240 clamps from 1.1 (264) and
// 128 at 2.0 (256), while 100, 50 and 10 stay below 255 up to 2.0. The counts and lumps expected
// below are computed from these nine values, so a change here changes them too.
const Bytes kLighting = {0, 255, 100, 240, 10, 0, 128, 255, 50};

// 1000 lighting bytes: most at 100, which never clamps, count at value.
Bytes ClampingFrom(std::uint8_t value, std::size_t count) {
    // With 1000 bytes in total, one byte is 0.1 percent and a count of 10 is exactly 1 percent,
    // which lets a case sit on a percentage or just under it. count must not exceed 1000, or the
    // fill below would run past the end.
    Bytes lighting(1000, 100);
    std::fill(lighting.begin(), lighting.begin() + static_cast<std::ptrdiff_t>(count), value);
    return lighting;
}

// googletest builds a new fixture object for each test, so a test starts with its own empty
// folders and sees nothing that an earlier one wrote.
class CliCurve : public ::testing::Test {
  protected:
    // Has to stand before in, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    ScratchDir dir;
    ScratchDir batch;  // an --out-dir
    std::string in = (dir / "in.bsp").string();

    // The maps written here differ in their lighting alone. The entity text is kMapText each time,
    // which is where the sky name "desert" in the expected lines comes from.
    void WriteMap(const std::string& path, const Bytes& lighting) {
        SmallMap(kMapText).Lump(LUMP_LIGHTING, lighting).WriteTo(path);
    }

    ChildResult Cli(const std::vector<std::string>& args) { return fixtures::RunCli(args, ChildOptions{}); }
};

TEST_F(CliCurve, CurveChangesTheLightingBytesOnlyAndTheLineNamesIt) {
    WriteMap(in, kLighting);
    const std::string out = (dir / "out.bsp").string();
    // One byte traced: 100 becomes 255 * (100 / 255)^(1 / 1.6) = 142, the lift makes it 16 + 142 *
    // 239 / 255 = 149, and the factor makes it 178, the fraction dropped in the last two steps. A
    // 0 stays 0 under gamma, is lifted to 16 and ends at 19. With the factor applied before the
    // curve the bytes would differ.
    const ChildResult run = Cli({"--gamma", "1.6", "--lift", "16", "-b", "1.2", "-o", out, in});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Wrote " + out + " (brightness 1.2, gamma 1.6, lift 16, sky name \"desert\")\n");
    const Bytes written = ReadFileBytes(out);
    // Worked out by hand: shadows at 1.6, lift 16, then 1.2.
    EXPECT_EQ(LumpOf(written, LUMP_LIGHTING), (Bytes{19, 255, 178, 255, 56, 19, 205, 255, 122}));
    // _light follows the factor alone.
    const Bytes entities = LumpOf(written, LUMP_ENTITIES);
    // 200 * 1.2 = 240. Had the curve been applied to the entity's value as well, another number
    // would stand here.
    EXPECT_NE(std::string(entities.begin(), entities.end()).find("\"_light\" \"240\""), std::string::npos);
}

TEST_F(CliCurve, NeutralCurveWritesTodaysFile) {
    WriteMap(in, kLighting);
    const std::string plain = (dir / "plain.bsp").string();
    const std::string neutral = (dir / "neutral.bsp").string();
    const ChildResult without = Cli({"-b", "1.5", "-o", plain, in});
    // Gamma 1.0 and lift 0 map a byte to itself, so giving them must equal leaving them out: the
    // whole files are compared, and the printed line names no curve.
    const ChildResult with = Cli({"-b", "1.5", "--gamma", "1.0", "--lift", "0", "-o", neutral, in});
    ASSERT_EQ(without.status, 0);
    ASSERT_EQ(with.status, 0);
    EXPECT_EQ(ReadFileBytes(neutral), ReadFileBytes(plain));
    EXPECT_EQ(with.out, "Wrote " + neutral + " (brightness 1.5, sky name \"desert\")\n");
}

// Maps built to clamp exactly from a known factor, brightened in one batch:
// each line names the factor its own map allows, and each copy is the one
// a single save at that factor writes.
TEST_F(CliCurve, AutoFactorTakesTheHighestFactorEachMapAllows) {
    // The percentage must be the last element of options, because the loop reads it from there,
    // and factor is spelled as the program prints it. The bound is inclusive: ten bytes of 200
    // pass 255 from 1.3 (260) and are exactly 1 percent, so a percentage of 1 allows 2.0, while
    // 0.999999 stops at 1.2 (240).
    struct AutoCase {
        std::string name;
        Bytes lighting;
        std::vector<std::string> options;
        std::string factor;
        // The limit the printed line must name. For a case left at 255 the loop adds the option; a
        // case with another value gives the option itself or relies on the program's default of
        // 188.
        std::string limit = "255";
    };
    // 200 clamps from 1.3 on; 255 from 1.1 on; gamma 1.6 makes 180 into 205,
    // which clamps from 1.3, while 180 itself first clamps at 1.5.
    const AutoCase cases[] = {
        {"one_percent", ClampingFrom(200, 10), {"--auto-factor", "1"}, "2.0"},
        {"just_under", ClampingFrom(200, 10), {"--auto-factor", "0.999999"}, "1.2"},
        {"exactly", ClampingFrom(200, 1), {"--auto-factor=0.1"}, "2.0"},
        {"fallback", ClampingFrom(255, 1), {"--auto-factor", "0"}, "1.0"},
        {"curved", ClampingFrom(180, 10), {"--gamma", "1.6", "--auto-factor", "0.5"}, "1.2"},
        {"uncurved", ClampingFrom(180, 10), {"--auto-factor", "0.5"}, "1.4"},
        // At the stock limit 150 passes 188 from 1.3 (195), 100 from 1.9 (190).
        {"stock_limit", ClampingFrom(150, 10), {"--auto-factor", "1"}, "1.8", "188"},
        {"stock_just_under", ClampingFrom(150, 10), {"--auto-factor", "0.999999"}, "1.2", "188"},
        {"stock_given",
         ClampingFrom(150, 10),
         {"--visible-limit", "188", "--auto-factor", "0"},
         "1.2",
         "188"},
        {"low_limit", ClampingFrom(150, 10), {"--visible-limit=100", "--auto-factor", "100"}, "2.0", "100"},
        {"low_limit_fallback",
         ClampingFrom(150, 10),
         {"--visible-limit=100", "--auto-factor", "0.5"},
         "1.0",
         "100"},
    };
    // The cases at limit 100 show the lower end of the choice. The ten 150s are above 100 even at
    // 1.0, which is 1 percent where 0.5 is allowed, and still 1.0 is expected: the chosen factor
    // does not go below the neutral one.
    for (const AutoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string map = (dir / (c.name + ".bsp")).string();
        WriteMap(map, c.lighting);
        std::vector<std::string> args = c.options;
        if (c.limit == "255") {
            args.insert(args.begin(), "--visible-limit=255");
        }
        args.insert(args.end(), {"--out-dir", batch.path().string(), map});
        const ChildResult run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Takes the percentage from both spellings. For "--auto-factor=0.1" it is what follows the
        // equals sign; for a plain "1" find gives npos, npos + 1 wraps to 0 and the whole text is
        // taken.
        const std::string percent = c.options.back().substr(c.options.back().find('=') + 1);
        const std::string curve = c.name == "curved" ? ", gamma 1.6, lift 0" : "";
        EXPECT_EQ(run.out, "Wrote " + (batch / (c.name + ".bsp")).string() + " (brightness " + c.factor +
                               " chosen for at most " + percent + "% above " + c.limit + curve +
                               ", sky name \"desert\")\n");
        // The reference save gets the chosen factor through -b. It needs no --visible-limit,
        // because without --keep-hue the limit steers the choice of the factor and not the bytes
        // written. The gamma does change the bytes and is therefore passed again for the curved
        // case.
        std::vector<std::string> single = {"-b", c.factor, "-o", (dir / "single.bsp").string(), map};
        if (c.name == "curved") {
            single.insert(single.begin(), {"--gamma", "1.6"});
        }
        ASSERT_EQ(Cli(single).status, 0);
        EXPECT_EQ(ReadFileBytes(batch / (c.name + ".bsp")), ReadFileBytes(dir / "single.bsp"));
    }
}

TEST_F(CliCurve, InfoCountsClampedBytesAfterTheCurve) {
    WriteMap(in, kLighting);
    const std::string other = (dir / "other.bsp").string();
    WriteMap(other, kLighting);
    const ChildResult text = Cli({"--info", "--gamma", "1.6", "--lift", "16", in});
    ASSERT_EQ(text.status, 0) << text.err;
    // Worked out by hand: 255, 240 and 255 curve to 255, 246 and 255, which
    // clamp from 1.1 on; 128 to 171, from 1.5 on; 100 to 149, from 1.8 on.
    EXPECT_NE(text.out.find("Lighting bytes clamped at 255 after gamma 1.6 and lift 16:\n"
                            "  1.1 (-p 11): 3\n  1.2 (-p 12): 3\n  1.3 (-p 13): 3\n  1.4 (-p 14): 3\n"
                            "  1.5 (-p 15): 4\n  1.6 (-p 16): 4\n  1.7 (-p 17): 4\n  1.8 (-p 18): 5\n"
                            "  1.9 (-p 19): 5\n  2.0 (-p 20): 5\n"),
              std::string::npos)
        << text.out;

    // Several maps are described in children, which get the curve too.
    const ChildResult json = Cli({"--info", "--json", "--lift=16", "--gamma=1.6", in, other});
    ASSERT_EQ(json.status, 0) << json.err;
    std::size_t lines = 0;
    for (std::size_t start = 0; start < json.out.size(); ++lines) {
        const std::size_t end = json.out.find('\n', start);
        const nlohmann::json summary = nlohmann::json::parse(json.out.substr(start, end - start));
        // The JSON holds gamma as text, in the form the option takes, and lift as a number.
        // Between 1.4 and 1.5 the count goes from 3 to 4 because 171 * 1.4 = 239 stays within 255
        // and 171 * 1.5 = 256 does not.
        EXPECT_EQ(summary["gamma"], "1.6");
        EXPECT_EQ(summary["lift"], 16);
        EXPECT_EQ(summary["lighting_bytes_clamped_by_factor"]["1.4"], 3);
        EXPECT_EQ(summary["lighting_bytes_clamped_by_factor"]["1.5"], 4);
        EXPECT_EQ(summary["lighting_bytes_clamped_by_factor"]["2.0"], 5);
        start = end + 1;
    }
    EXPECT_EQ(lines, 2u);
    // Without options the summary still names the neutral gamma and lift, unlike the line a save
    // prints. Uncurved, 128 * 1.5 is 192, so the count at 1.5 is 3 here and 4 with the curve.
    const nlohmann::json neutral = nlohmann::json::parse(Cli({"--info", "--json", in}).out);
    EXPECT_EQ(neutral["gamma"], "1.0");
    EXPECT_EQ(neutral["lift"], 0);
    EXPECT_EQ(neutral["lighting_bytes_clamped_by_factor"]["1.5"], 3);
}

// --info counts the bytes above the limit at every factor, in children too.
TEST_F(CliCurve, InfoCountsTheBytesAboveTheVisibleLimit) {
    WriteMap(in, kLighting);
    const std::string other = (dir / "other.bsp").string();
    WriteMap(other, kLighting);
    const ChildResult json = Cli({"--info", "--json", "--visible-limit", "200", in, other});
    ASSERT_EQ(json.status, 0) << json.err;
    std::size_t lines = 0;
    for (std::size_t start = 0; start < json.out.size(); ++lines) {
        const std::size_t end = json.out.find('\n', start);
        const nlohmann::json summary = nlohmann::json::parse(json.out.substr(start, end - start));
        EXPECT_EQ(summary["visible_limit"], 200);
        const nlohmann::json above = summary["lighting_bytes_above_visible_limit_by_factor"];
        // One entry for each tenth from 0.0 to 2.0. Factors below 1.0 matter here, since a bright
        // byte can be above a limit of 200 even when the map is darkened.
        EXPECT_EQ(above.size(), 21u);
        // By hand: 255 * 0.7 = 178; at 0.8 the two 255s make 204 and 240 makes
        // 192; 240 passes from 0.9 (216); 128 from 1.6 (204); 100 * 2.0 = 200 does not.
        EXPECT_EQ(above["0.7"], 0);
        EXPECT_EQ(above["0.8"], 2);
        EXPECT_EQ(above["1.0"], 3);
        EXPECT_EQ(above["1.5"], 3);
        EXPECT_EQ(above["1.6"], 4);
        EXPECT_EQ(above["2.0"], 4);
        // The clamped counts do not move with the limit.
        EXPECT_EQ(summary["lighting_bytes_clamped_by_factor"]["1.5"], 3);
        start = end + 1;
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(nlohmann::json::parse(Cli({"--info", "--json", in}).out)["visible_limit"], 188);
}

// --keep-hue in a save, a batch and an export, at the stock limit and the
// full range. kLighting at 1.5 is q = (0, 382, 150), (360, 15, 0),
// (192, 382, 75); at 188 each sample is scaled by 188 / 382, 188 / 360 and
// 188 / 382, at 255 by 255 over the same.
TEST_F(CliCurve, KeepHueWritesEachSampleScaledAsAWhole) {
    WriteMap(in, kLighting);
    struct HueCase {
        std::vector<std::string> options;
        Bytes expected;
        std::string said;
    };
    // The second sample at 188, traced: 240 * 1.5 = 360 is its largest value and comes down to
    // 188, and 10 * 1.5 = 15 becomes 15 * 188 / 360 = 7, the fraction dropped. At 255 the two
    // samples that hold a 255 return to their loaded bytes, and only the 240 ends up changed.
    const HueCase cases[] = {
        {{"-b", "1.5", "--keep-hue"},
         {0, 188, 73, 188, 7, 0, 94, 188, 36},
         " (brightness 1.5, hue kept at 188"},
        {{"-b", "1.5", "--keep-hue", "--visible-limit=255"},
         {0, 255, 100, 255, 10, 0, 128, 255, 50},
         " (brightness 1.5, hue kept at 255"},
        // Without the hue rule the limit changes nothing.
        {{"-b", "1.5", "--visible-limit", "100"},
         {0, 255, 150, 255, 15, 0, 192, 255, 75},
         " (brightness 1.5, sky"},
    };
    for (const HueCase& c : cases) {
        SCOPED_TRACE(c.said);
        const std::string out = (dir / "out.bsp").string();
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", out, in});
        const ChildResult run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // rfind with position 0 matches at the start alone, so this checks how the line begins and
        // leaves its end open.
        EXPECT_EQ(run.out.rfind("Wrote " + out + c.said, 0), 0u) << run.out;
        EXPECT_EQ(LumpOf(ReadFileBytes(out), LUMP_LIGHTING), c.expected);

        // The same options and map go through the batch, whose copy must equal the single save
        // byte for byte. Each case replaces the copy of the one before.
        std::vector<std::string> batch_args = c.options;
        batch_args.insert(batch_args.end(), {"--out-dir", batch.path().string(), in});
        ASSERT_EQ(Cli(batch_args).status, 0);
        EXPECT_EQ(ReadFileBytes(batch / "in.bsp"), ReadFileBytes(out));
    }
    // The export's picture holds the samples a save that keeps the hue writes:
    // an export at 1.0 of that save is the export at 1.5 with the hue kept.
    fixtures::FaceMap map;
    map.Entities("{\n\"classname\" \"worldspawn\"\n}\n");
    map.Texture({"plain", 16, 16, {}, {}}).Face(fixtures::WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
    Bytes warm;
    // 17 x 17 samples for the wall, with three different channels so that scaling and clamping
    // give different colours. At 1.5 they are 300, 225 and 150: kept at 188 that is 188, 141 and
    // 94, clamped at 255 it is 255, 225 and 150.
    for (int sample = 0; sample < 289; ++sample) {
        warm.insert(warm.end(), {200, 150, 100});
    }
    const std::string lit = (dir / "lit.bsp").string();
    map.Lighting(warm).Builder().WriteTo(lit);
    const std::string kept = (dir / "kept.bsp").string();
    ASSERT_EQ(Cli({"-b", "1.5", "--keep-hue", "-o", kept, lit}).status, 0);
    const Bytes kept_lighting = LumpOf(ReadFileBytes(kept), LUMP_LIGHTING);
    ASSERT_EQ(kept_lighting.size(), warm.size());
    EXPECT_EQ((Bytes{kept_lighting[0], kept_lighting[1], kept_lighting[2]}), (Bytes{188, 141, 94}));
    const std::string from_save = (dir / "from_save.png").string();
    const std::string with_hue = (dir / "with_hue.png").string();
    const std::string clamped = (dir / "clamped.png").string();
    // Exported without a factor: the brightening is already in the saved bytes, and applying it
    // again would make the two pictures differ.
    ASSERT_EQ(Cli({"--export-lightmaps", from_save, kept}).status, 0);
    const ChildResult exported = Cli({"--export-lightmaps", with_hue, "-b", "1.5", "--keep-hue", lit});
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_EQ(Cli({"--export-lightmaps", clamped, "-b", "1.5", lit}).status, 0);
    EXPECT_EQ(ReadFileBytes(with_hue), ReadFileBytes(from_save));
    EXPECT_NE(ReadFileBytes(with_hue), ReadFileBytes(clamped));
}

TEST_F(CliCurve, RenderDrawsTheCurveAndSaysHowMuchItClips) {
    // A wall in front of the player start, lit at 180: gamma 1.6 makes it
    // 205, which 1.3 clips, where 180 itself does not clip.
    fixtures::FaceMap map;
    map.Entities(
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
    map.Texture({"plain", 16, 16, {}, {}}).Face(fixtures::WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
    map.Lighting(Bytes(867, 180)).Builder().WriteTo(in);
    const std::string png = (dir / "out.png").string();
    const ChildResult run = Cli({"--render", png, "-b", "1.3", "--gamma", "1.6", "--size", "64x48",
                                 "--show-clipping", "--visible-limit", "255", in});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Wrote " + png +
                  " (start view, 64x48, brightness 1.3, gamma 1.6, lift 0, 100.00% of lighting bytes "
                  "above 255)\n");

    const Bytes file = ReadFileBytes(png);
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    // The pixels are copied out before stbi_image_free releases them. Asking the decoder for 3
    // channels fixes the layout at three bytes a pixel.
    const std::vector<std::uint8_t> decoded(pixels, pixels + std::size_t{3} * 64 * 48);
    stbi_image_free(pixels);
    // Draws the expected picture in this process. BuildPreviewScene is given only a folder and
    // takes the map from the shared loaded state, so the load must come first. The curve's 16
    // stands for gamma 1.6 and position 13 for the factor 1.3.
    LoadMapForEditing(in.c_str(), "in.bsp");
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    const RgbImage expected =
        RenderPreview(scene, scene.start, 64, 48, FactorOfPosition(13), LightingCurve{16, 0}, true);
    EXPECT_TRUE(decoded == expected.pixels);
    // Row 24, column 32 of a picture 64 wide: pixel 1568, byte 4704. It lies on the wall, where
    // 205 * 1.3 = 266 is above the limit, so the clipping colour is expected.
    const std::size_t centre = (24 * 64 + 32) * 3;
    EXPECT_EQ((std::array{decoded[centre], decoded[centre + 1], decoded[centre + 2]}), CLIPPING_COLOUR);
    ReleaseMap();
}

TEST_F(CliCurve, BadValuesAndConflictsAreUsageErrorsThatReadNothing) {
    // No such file exists. A program that got as far as opening it would end with status 1, so
    // status 2 shows that the arguments were refused first.
    const std::string missing = (dir / "missing.bsp").string();
    const std::string out = (dir / "out.bsp").string();
    const std::string png = (dir / "out.png").string();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--gamma", "0.9", "-o", out, missing},
         "--gamma must be 1.0 to 3.0 with at most one digit after the point, not '0.9'"},
        {{"--gamma", "3.1", "--out-dir", batch.path().string(), missing},
         "--gamma must be 1.0 to 3.0 with at most one digit after the point, not '3.1'"},
        {{"--gamma", "1.55", "--info", missing},
         "--gamma must be 1.0 to 3.0 with at most one digit after the point, not '1.55'"},
        {{"--lift", "65", "--render", png, missing}, "--lift must be a whole number from 0 to 64, not '65'"},
        {{"--lift", "-1", "--info", "--json", missing},
         "--lift must be a whole number from 0 to 64, not '-1'"},
        {{"--lift", "x", "-o", out, missing}, "--lift must be a whole number from 0 to 64, not 'x'"},
        {{"--auto-factor", "100.5", "-o", out, missing},
         "--auto-factor must be a percentage from 0 to 100 with at most 6 digits after the point, not "
         "'100.5'"},
        {{"--auto-factor", "5%", "--render", png, missing},
         "--auto-factor must be a percentage from 0 to 100 with at most 6 digits after the point, not '5%'"},
        {{"--auto-factor", "1", "-b", "1.2", "-o", out, missing}, ""},
        {{"--auto-factor", "1", "-p", "12", "-o", out, missing}, ""},
        {{"--auto-factor", "1", "--info", missing}, ""},
        {{"--gamma", "1.5", missing}, ""},
    };
    for (const auto& [args, reason] : cases) {
        // Reads three arguments without a check, so a case needs at least that many.
        SCOPED_TRACE(args.front() + " " + args[1] + " " + args[2]);
        const ChildResult run = Cli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // An empty reason leaves the message unchecked; the status, the silent standard output and
        // the untouched folders are still required. Otherwise only the first line is compared,
        // since more text may follow it.
        if (!reason.empty()) {
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: " + reason);
        }
        EXPECT_TRUE(dir.Entries().empty());
        EXPECT_TRUE(batch.Entries().empty());
    }

    // --help names the same limits and the rule.
    const ChildResult help = Cli({"--help"});
    ASSERT_EQ(help.status, 0);
    for (const char* text : {
             "each lighting byte v becomes 255 * (v / 255)^(1 / G), rounded, before the factor; G is 1.0 to "
             "3.0 "
             "with at most one digit after the point; default 1.0\n",
             "v becomes A + v * (255 - A) / 255, the fraction dropped; A is a whole number 0 to 64; default "
             "0\n",
             "leaves at most PCT percent of its lighting bytes above the visible limit after the curve and "
             "the "
             "colour (0 to 100, at most 6 digits after the point)\n",
             "a whole number 1 to 255; default 188 (the stock engine's), 255 for engines that show the full "
             "range.",
         }) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text << help.out;
    }
}

}  // namespace
}  // namespace lumivex
