// lumivex-cli's selections (--only-box, --only-texture, --only-model,
// --only-style) run as a program on a map of three floor squares: what is
// written, printed and refused, alone, in a batch and from a settings file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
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

// Copies the whole entity lump, byte for byte, into a string, so the tests can search it for a
// quoted key and value pair without parsing the entities.
std::string EntityText(const Bytes& image) {
    const Bytes lump = LumpOf(image, LUMP_ENTITIES);
    return std::string(lump.begin(), lump.end());
}

// Every test gets a fresh fixture object, hence its own two directories and a newly written input
// map. Runs within one test share the directory, so a file left at `out` by one run is still there
// for the next. The map's 108 lighting bytes fall into four blocks of 27: the world's plain floor
// at 0, the ~light floor's two styles at 27 and 54 (the second is style 32), and the door, model
// 1, at 81.
class CliSelection : public ::testing::Test {
  protected:
    ScratchDir dir;
    ScratchDir batch;  // an --out-dir
    // The paths are built from dir in their initialisers, so dir has to stay declared above them:
    // members are initialised in declaration order.
    std::string in = (dir / "in.bsp").string();
    std::string out = (dir / "out.bsp").string();

    // Byte `at` of the lighting lump holds 20 + at, so a wrong value in a copy also shows which
    // byte it came from. A test that needs other lighting writes its own map over this one.
    void SetUp() override { fixtures::PartsOfARoom().Builder().WriteTo(in); }

    static ChildResult Cli(const std::vector<std::string>& args) {
        return fixtures::RunCli(args, ChildOptions{});
    }

    // The lighting lump of the copy: bytes [begin, end) at 1.5, the rest as loaded.
    static void ExpectScaledOnly(const Bytes& image, std::size_t begin, std::size_t end) {
        // Both sides of the range are checked, so a selection that spills into a neighbouring
        // block fails as surely as one that falls short. Byte 27 is loaded as 47 and becomes 141 /
        // 2 = 70 when selected; the last byte, 127, becomes 190.
        const Bytes lighting = LumpOf(image, LUMP_LIGHTING);
        // A lump of another size ends the helper here, before the loop compares anything. ASSERT
        // returns from this function only, so the calling test carries on with its later checks.
        ASSERT_EQ(lighting.size(), fixtures::PARTS_OF_A_ROOM_LIGHTING);
        for (std::size_t at = 0; at < lighting.size(); ++at) {
            SCOPED_TRACE(at);
            const auto loaded = static_cast<std::int32_t>(20 + at);
            // 1.5 times 20..127 truncated, which never clamps.
            EXPECT_EQ(lighting[at], at >= begin && at < end ? loaded * 3 / 2 : loaded);
        }
    }
};

TEST_F(CliSelection, SaveAdjustsTheSelectedBlocksAndSaysSo) {
    // The pattern is in lower case here and in upper case in the batch and parts tests, yet it
    // picks the same bytes 27 to 81: matching ignores case.
    const ChildResult run = Cli({"-b", "1.5", "--only-texture", "~light*", "-s", "night", "-o", out, in});
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole of standard output is compared, so any extra line fails too. One face accounts for
    // 54 bytes because it carries two styles of 27 bytes each.
    EXPECT_EQ(run.out, "Wrote " + out +
                           " (brightness 1.5, only 1 face, 54 lighting bytes (--only-texture '~light*'), sky "
                           "name \"night\")\n");
    const Bytes written = ReadFileBytes(out);
    ExpectScaledOnly(written, 27, 81);
    // -s as ever; no light changes without a style selection.
    const std::string text = EntityText(written);
    EXPECT_NE(text.find("\"skyname\" \"night\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"_light\" \"200\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"_light\" \"255 128 64 100\""), std::string::npos) << text;
}

// Options of the same kind add up, while different kinds narrow each other. Models 1 and 0
// together give all 108 bytes; style 32 with model 0 leaves only the block at 54.
TEST_F(CliSelection, RepeatedOptionsTakeAnyKindsTakeAll) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // The expected bytes are one half-open range, since ExpectScaledOnly takes just one. Each
        // case must therefore select neighbouring blocks: texture C1A1_W1 alone would pick 0 to 27
        // and 81 to 108, and it is the box in the third case that drops the door.
        std::size_t begin;
        std::size_t end;
    };
    // The cases also cover how values may be written: joined by an equals sign or as a separate
    // argument, a box with no height, and a box whose corners come in the opposite order.
    const Case cases[] = {
        {"two models", {"--only-model", "1", "--only-model=0"}, 0, 108},
        {"a box and a model", {"--only-box", "0,0,0,100,40,0", "--only-model", "0"}, 0, 81},
        {"a box and a texture", {"--only-box=100,40,-5,0,0,5", "--only-texture", "C1A1_W1"}, 0, 27},
        {"a style and a model", {"--only-style", "32", "--only-model", "0"}, 54, 81},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -p counts in tenths, so 15 is the same factor as -b 1.5 and the same helper can check
        // the result.
        std::vector<std::string> args = {"-p", "15"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-o", out, in});
        const ChildResult run = Cli(args);
        // This has to stop the test: `out` still holds the previous case's copy, and reading it
        // after a failed run would compare the wrong file.
        ASSERT_EQ(run.status, 0) << run.err;
        ExpectScaledOnly(ReadFileBytes(out), c.begin, c.end);
    }
}

TEST_F(CliSelection, StyleSelectionScalesOnlyThatStylesLights) {
    const ChildResult run = Cli({"-b", "1.5", "--only-style", "32", "-o", out, in});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes written = ReadFileBytes(out);
    ExpectScaledOnly(written, 54, 81);
    const std::string text = EntityText(written);
    // Only the light of style 32 follows the selection. Its fourth number goes from 100 to 150 and
    // its colour stays, while the other light keeps its 200.
    EXPECT_NE(text.find("\"_light\" \"200\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"_light\" \"255 128 64 150\""), std::string::npos) << text;
}

// Found after the map is read: exit 1, nothing written, the selection named.
TEST_F(CliSelection, SelectionMatchingNoFaceIsAnErrorNamingIt) {
    // Each option has to match by itself, and then so must the combination. Model 1 exists, but
    // that does not excuse the missing model 2 beside it. In the last case model 1 and style 32
    // each match something, yet style 32 lies in model 0, so nothing is left in common and the
    // message names the whole selection.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--only-texture", "GLASS*"}, "--only-texture 'GLASS*' matches no face of the map"},
        {{"--only-model", "2", "--only-model", "1"}, "--only-model '2' matches no face of the map"},
        {{"--only-box", "200,200,200,300,300,300"},
         "--only-box '200,200,200,300,300,300' matches no face of the map"},
        {{"--only-model", "1", "--only-style", "32"},
         "the selection --only-model '1', --only-style '32' matches no face of the map"},
    };
    for (const auto& [options, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-o", out, in});
        const ChildResult run = Cli(args);
        EXPECT_EQ(run.status, 1);
        // For a single save, standard error is this one line and nothing else, without the input
        // path that --info and batches put in front.
        EXPECT_EQ(run.err, fixtures::ConsoleErrorLine(message));
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(CliSelection, ValuesTheOptionsDoNotTakeAreUsageErrors) {
    // The box needs exactly six finite numbers: five commas too few or one too many, a letter and
    // inf are all refused. A style may not carry a sign, and a model number too large to hold is
    // refused like a negative one, not wrapped round to some valid model.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--only-box", "1,2,3"}, "--only-box must be six numbers X1,Y1,Z1,X2,Y2,Z2, not '1,2,3'"},
        {{"--only-box", "1,2,3,4,5,6,7"},
         "--only-box must be six numbers X1,Y1,Z1,X2,Y2,Z2, not '1,2,3,4,5,6,7'"},
        {{"--only-box", "1,2,x,4,5,6"},
         "--only-box must be six numbers X1,Y1,Z1,X2,Y2,Z2, not '1,2,x,4,5,6'"},
        {{"--only-box", "1,2,inf,4,5,6"},
         "--only-box must be six numbers X1,Y1,Z1,X2,Y2,Z2, not '1,2,inf,4,5,6'"},
        {{"--only-style", "255"}, "--only-style must be a whole number from 0 to 254, not '255'"},
        {{"--only-style", "+3"}, "--only-style must be a whole number from 0 to 254, not '+3'"},
        {{"--only-model=-1"}, "--only-model must be a whole number, 0 (the world) or more, not '-1'"},
        {{"--only-model", "99999999999"},
         "--only-model must be a whole number, 0 (the world) or more, not '99999999999'"},
        {{"--only-texture", ""}, "--only-texture must be a texture name or a pattern with * and ?, not ''"},
    };
    for (const auto& [options, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-o", out, in});
        const ChildResult run = Cli(args);
        // Bad values exit with 2, whereas a well-formed selection that matches nothing exits with
        // 1; scripts can tell the two apart.
        EXPECT_EQ(run.status, 2);
        // Only the first line is compared, so the program may print more after it. If there is no
        // line break, find gives npos and substr returns the whole text.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: " + message);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // --info checks them too.
    const ChildResult info = Cli({"--info", "--only-style", "300", in});
    EXPECT_EQ(info.status, 2);
    EXPECT_EQ(info.err.substr(0, info.err.find('\n')),
              "lumivex-cli: --only-style must be a whole number from 0 to 254, not '300'");
}

TEST_F(CliSelection, InfoCountsOverTheSelection) {
    const ChildResult run = Cli({"--info", "--only-model", "1", in});
    ASSERT_EQ(run.status, 0) << run.err;
    // Bytes 81..108 hold 101..127: mean 114, none at 0 or 255.
    EXPECT_NE(
        run.out.find("Selection:       --only-model '1'\n"
                     "Selected:        1 face, 27 lighting bytes of 3 faces, mean 114.00, 0 at 0, 0 at 255\n"
                     "Selected bytes clamped at 255:\n"),
        std::string::npos)
        << run.out;
    // 2.0 clamps 128 and above: none of 101..127; at 2.0, 95 and up pass 188.
    EXPECT_NE(run.out.find("  2.0 (-p 20): 0\nSelected bytes above the visible limit (188):\n"),
              std::string::npos)
        << run.out;
    // The door's brightest byte is 127, below the limit of 188, so nothing counts at 1.0. At 2.0
    // its darkest, 101, is already 202, which is why the next check expects all 27.
    EXPECT_NE(run.out.find("  1.0 (-p 10): 0\n"), std::string::npos);
    EXPECT_NE(run.out.find("  2.0 (-p 20): 27\n"), std::string::npos) << run.out;

    const ChildResult json = Cli({"--info", "--json", "--only-texture", "C1A1_W1", "--only-style", "0", in});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json summary = nlohmann::json::parse(json.out);
    const nlohmann::json& selection = summary.at("selection");
    // Texture C1A1_W1 covers the plain world floor and the door. Each has one block of style 0, so
    // the count is 2 faces and 2 * 27 = 54 bytes, though the two blocks are not adjacent.
    EXPECT_EQ(selection.at("faces"), 2);
    EXPECT_EQ(selection.at("lighting_bytes"), 54);
    // Options are listed in the order given, and their values stay text: the style is "0", not the
    // number 0.
    EXPECT_EQ(selection.at("options"),
              nlohmann::json::parse(R"([{"option":"--only-texture","value":"C1A1_W1"},
                                        {"option":"--only-style","value":"0"}])"));
    EXPECT_EQ(summary.at("lighting_bytes"), 108);  // the map's own counts stay

    const ChildResult none = Cli({"--info", "--only-texture", "GLASS", in});
    EXPECT_EQ(none.status, 1);
    // --info puts the map's path before the error, unlike a single save.
    EXPECT_EQ(none.err,
              in + ": " + fixtures::ConsoleErrorLine("--only-texture 'GLASS' matches no face of the map"));
}

// Each map of a batch takes the same selection; one that it misses fails
// alone, named, and the others are written.
TEST_F(CliSelection, BatchFailsOnlyTheMapsTheSelectionMisses) {
    const std::string other = (dir / "other.bsp").string();
    fixtures::FaceMap plain;
    // One square with texture C1A1_W1 and no other, so the ~LIGHT* pattern cannot match in this
    // map. Its 27 lighting bytes are nine samples of three.
    plain.Texture({"C1A1_W1", 16, 16, {}, {}}).Face(fixtures::FloorSquare(0.0f, 0.0f, 32.0f, 32.0f, 0.0f));
    plain.Entities("{\n\"classname\" \"worldspawn\"\n}\n").Lighting(Bytes(27, 100)).Builder().WriteTo(other);
    const ChildResult run =
        Cli({"-b", "1.5", "--only-texture", "~LIGHT*", "--out-dir", batch.path().string(), in, other});
    // One failing map is enough to make the batch exit with 1, even though the other was written.
    EXPECT_EQ(run.status, 1);
    // Compares the complete directory listing, so the failed map must leave nothing behind, not
    // even a partial file.
    EXPECT_EQ(batch.Entries(), std::vector<std::string>{"in.bsp"});
    ExpectScaledOnly(ReadFileBytes(batch / "in.bsp"), 27, 81);
    EXPECT_NE(run.err.find(other + ": Error: --only-texture '~LIGHT*' matches no face of the map\n"),
              std::string::npos)
        << run.err;
}

// The selection weighs only its own bytes: the world's bright bytes keep
// the whole map's factor down, the door's dark ones leave it at 2.0.
TEST_F(CliSelection, AutoFactorCountsOverTheSelection) {
    Bytes lighting(fixtures::PARTS_OF_A_ROOM_LIGHTING, 200);
    // The world's 81 bytes stay at 200, which is above the visible limit of 188 before any
    // scaling. The door's 27 bytes become 50 and reach only 100 at 2.0.
    std::fill(lighting.begin() + 81, lighting.end(), 50);
    fixtures::PartsOfARoom().Lighting(lighting).Builder().WriteTo(in);
    const ChildResult whole = Cli({"--auto-factor", "1", "-o", out, in});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find("(brightness 1.0 chosen"), std::string::npos) << whole.out;
    const ChildResult door = Cli({"--auto-factor", "1", "--only-model", "1", "-o", out, in});
    ASSERT_EQ(door.status, 0) << door.err;
    EXPECT_NE(door.out.find("(brightness 2.0 chosen"), std::string::npos) << door.out;
    const Bytes written = LumpOf(ReadFileBytes(out), LUMP_LIGHTING);
    // Checks both sides of the boundary: byte 80 is the world's last and keeps its 200, byte 81 is
    // the door's first and doubles from 50 to 100.
    EXPECT_EQ(written[80], 200);
    EXPECT_EQ(written[81], 100);
}

TEST_F(CliSelection, SettingsFileKeysAreArraysOfText) {
    const std::string settings = (dir / "settings.json").string();
    {
        // The inner block closes the stream, which flushes the file before the child process reads
        // it.
        std::ofstream file(std::filesystem::path(settings), std::ios::binary);
        // The array entries follow the same rule as repeated options: the two textures add up to
        // every face, then model 0 takes the door away, leaving bytes 0 to 81.
        file << R"({"brightness": "1.5", "only-texture": ["~LIGHT*", "c1a1*"], "only-model": ["0"]})";
    }
    const ChildResult run = Cli({"--settings", settings, "-o", out, in});
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectScaledOnly(ReadFileBytes(out), 0, 81);

    {
        // Opening the file again truncates it, so the brightness and selections of the first run
        // are gone and only the part applies.
        std::ofstream file(std::filesystem::path(settings), std::ios::binary);
        file << R"({"part": ["model=1:brightness=2.0"]})";
    }
    const ChildResult parted = Cli({"--settings", settings, "-o", out, in});
    ASSERT_EQ(parted.status, 0) << parted.err;
    const Bytes door = LumpOf(ReadFileBytes(out), LUMP_LIGHTING);
    // Byte 80 is the last one before the door. Had the earlier 1.5 survived, it would read 150.
    EXPECT_EQ(door[80], 100);  // as loaded
    EXPECT_EQ(door[81], 202);  // 101 at 2.0

    // Printing the settings needs no map argument. The output is JSON that keeps repeated values
    // in the order typed and shows an unused list option as an empty array.
    const ChildResult printed = Cli({"--print-settings", "--only-style", "32", "--only-style", "0"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    const nlohmann::json values = nlohmann::json::parse(printed.out);
    EXPECT_EQ(values.at("only-style"), nlohmann::json::parse(R"(["32", "0"])"));
    EXPECT_EQ(values.at("only-box"), nlohmann::json::array());

    {
        std::ofstream file(std::filesystem::path(settings), std::ios::binary);
        file << R"({"only-model": [1]})";
    }
    // A number in the array is refused even though "1" as text would do, and with the usage status
    // 2, as for a bad value on the command line.
    const ChildResult refused = Cli({"--settings", settings, "-o", out, in});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
              "lumivex-cli: --settings '" + settings + "': \"only-model\" must be an array of text");
}

// Each byte's position: the map's, then each part's over its blocks, later winning.
Bytes LightingAt(const std::vector<std::tuple<std::size_t, std::size_t, std::int32_t>>& positions) {
    Bytes lighting(fixtures::PARTS_OF_A_ROOM_LIGHTING);
    for (std::size_t at = 0; at < lighting.size(); ++at) {
        // Positions are tenths, so 10 leaves a byte as loaded where no range covers it.
        std::int32_t position = 10;
        for (const auto& [begin, end, of_range] : positions) {
            // There is no early exit, so the last range that covers the byte decides. The factors
            // do not multiply: with 20 over 0 to 81 and 5 over 54 to 81, byte 54 is 74 * 5 / 10 =
            // 37, not 74 at both factors.
            position = at >= begin && at < end ? of_range : position;
        }
        // 20..127 times a whole number of tenths, truncated; none clamps here.
        lighting[at] = static_cast<std::uint8_t>((20 + static_cast<std::int32_t>(at)) * position / 10);
    }
    return lighting;
}

TEST_F(CliSelection, PartsTakeTheirOwnSettingsLaterWinning) {
    const ChildResult run = Cli({"-b", "1.5", "--part", "texture=~LIGHT*:brightness=0.8", "--part",
                                 "model=1:position=20", "-o", out, in});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Wrote " + out +
                  " (brightness 1.5, part 'texture=~LIGHT*:brightness=0.8' (1 face, 54 lighting bytes), "
                  "part 'model=1:position=20' (1 face, 27 lighting bytes), sky name \"desert\")\n");
    const Bytes written = ReadFileBytes(out);
    // The parts replace the map's 1.5 on their own faces. Byte 27 is 47 * 8 / 10 = 37, worked out
    // from the loaded value and not from the 70 that 1.5 would give.
    EXPECT_EQ(LumpOf(written, LUMP_LIGHTING), LightingAt({{0, 108, 15}, {27, 81, 8}, {81, 108, 20}}));

    const ChildResult overlap =
        Cli({"--part", "model=0:brightness=2.0", "--part", "style=32:brightness=0.5", "-o", out, in});
    ASSERT_EQ(overlap.status, 0) << overlap.err;
    const Bytes overlapped = ReadFileBytes(out);
    // Without -b the map itself stays at 1.0, so the door, which no part names, must come out
    // unchanged.
    EXPECT_EQ(LumpOf(overlapped, LUMP_LIGHTING), LightingAt({{0, 81, 20}, {54, 81, 5}}));
    // The style part scales its style's light; the other stays at the map's 1.0.
    const std::string text = EntityText(overlapped);
    EXPECT_NE(text.find("\"_light\" \"255 128 64 50\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"_light\" \"200\""), std::string::npos) << text;

    // A batch hands each map the same parts.
    const ChildResult batched = Cli({"--part", "model=0:brightness=2.0", "--part", "style=32:brightness=0.5",
                                     "--out-dir", batch.path().string(), in});
    ASSERT_EQ(batched.status, 0) << batched.err;
    // Compares whole files, not just the lighting, so a batch must produce exactly what the single
    // save did.
    EXPECT_EQ(ReadFileBytes(batch / "in.bsp"), overlapped);
}

// A part's keys take the colour as the map's options do. The door's
// samples (n, n + 1, n + 2) from byte 81 on have luma (256 n + 336) >> 8 =
// n + 1, so grey makes each n + 1 three times; the style-32 block (74..100
// from byte 54, a sample's start) takes half its red and twice its blue,
// and its light's colour (255, 128, 64) becomes (127, 128, 128).
TEST_F(CliSelection, PartsTakeTheColourAsTheirOwnSettings) {
    const ChildResult run =
        Cli({"--part", "model=1:saturation=0", "--part", "style=32:tint=50,100,200", "-o", out, in});
    ASSERT_EQ(run.status, 0) << run.err;
    Bytes expected(fixtures::PARTS_OF_A_ROOM_LIGHTING);
    for (std::size_t at = 0; at < expected.size(); ++at) {
        const auto loaded = static_cast<std::int32_t>(20 + at);
        std::int32_t value = loaded;
        if (at >= 81) {
            // Since 81 is a multiple of three, at % 3 is the channel within a sample. Subtracting
            // it returns to the sample's first value n, and adding 1 gives the grey: byte 83 holds
            // 103 and becomes 103 - 2 + 1 = 102, the same as bytes 81 and 82.
            value = loaded - static_cast<std::int32_t>(at % 3) + 1;
        } else if (at >= 54) {
            // Byte 54 goes from 74 to 37 and byte 56 from 76 to 152. The block's highest blue, 100
            // at byte 80, only reaches 200, so the expected value needs no clamp.
            value = at % 3 == 0 ? loaded / 2 : at % 3 == 2 ? loaded * 2 : loaded;
        }
        expected[at] = static_cast<std::uint8_t>(value);
    }
    const Bytes written = ReadFileBytes(out);
    EXPECT_EQ(LumpOf(written, LUMP_LIGHTING), expected);
    const std::string text = EntityText(written);
    // The tint changes the three colour numbers and leaves the light's fourth, 100, alone.
    EXPECT_NE(text.find("\"_light\" \"127 128 128 100\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"_light\" \"200\""), std::string::npos) << text;

    // The map's own colour reaches its selection only.
    const ChildResult only = Cli({"--saturation", "0", "--only-model", "1", "-o", out, in});
    ASSERT_EQ(only.status, 0) << only.err;
    Bytes door_grey(fixtures::PARTS_OF_A_ROOM_LIGHTING);
    for (std::size_t at = 0; at < door_grey.size(); ++at) {
        // The door ends up as it did with the part above, but the style-32 block is back to its
        // loaded values, because no part applies in this run.
        door_grey[at] = static_cast<std::uint8_t>(at >= 81 ? 20 + at - at % 3 + 1 : 20 + at);
    }
    EXPECT_EQ(LumpOf(ReadFileBytes(out), LUMP_LIGHTING), door_grey);
}

// --info and --auto-factor count a selection's bytes after the colour, as
// the save takes them. The door's bytes 101..127 tinted 200 are 202..254:
// above 188 at 1.0 already, and at 1.1 those from 234 (117 and up) clamp.
TEST_F(CliSelection, SelectionCountsTakeTheColour) {
    const ChildResult run = Cli({"--info", "--only-model", "1", "--tint", "200,200,200", in});
    ASSERT_EQ(run.status, 0) << run.err;
    // The eleven bytes are 117 to 127: 117 becomes 234 and then 257, past 255. Just below, 116
    // becomes 232 and then 255.2, which truncates to 255 and does not count as clamped.
    EXPECT_NE(run.out.find("Selected bytes clamped at 255 after saturation 100, tint 200,200,200:\n"
                           "  1.1 (-p 11): 11\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Selected bytes above the visible limit (188):\n  0.0 (-p 0): 0\n"),
              std::string::npos)
        << run.out;
    // The darkest tinted byte, 202, is already over 188, so all 27 count without any brightening.
    EXPECT_NE(run.out.find("  1.0 (-p 10): 27\n"), std::string::npos) << run.out;

    // With --keep-hue, the door's 9 samples each pass 188 at 1.0.
    const ChildResult json =
        Cli({"--info", "--json", "--keep-hue", "--only-model", "1", "--tint", "200,200,200", in});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json selection = nlohmann::json::parse(json.out).at("selection");
    // The JSON tables are keyed by the factor as text, such as "1.1", and must give the same
    // counts as the printed tables.
    EXPECT_EQ(selection.at("lighting_bytes_clamped_by_factor").at("1.1"), 11);
    EXPECT_EQ(selection.at("lighting_bytes_above_visible_limit_by_factor").at("1.0"), 27);
    EXPECT_EQ(selection.at("lighting_samples_hue_kept_by_factor").at("1.0"), 9);

    // Untinted, 127 * 1.5 passes 188 and 1.4 is the highest with none
    // above; halved (50..63), even 2.0 leaves every byte under it.
    const ChildResult plain = Cli({"--auto-factor", "0", "--only-model", "1", "-o", out, in});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // At 1.4 the brightest byte is 127 * 1.4 = 177, still within 188; at 1.5 it is 190.
    EXPECT_NE(plain.out.find("(brightness 1.4 chosen"), std::string::npos) << plain.out;
    const ChildResult halved =
        Cli({"--auto-factor", "0", "--only-model", "1", "--tint", "50,50,50", "-o", out, in});
    ASSERT_EQ(halved.status, 0) << halved.err;
    // The tint is applied before the factor is chosen: 127 halves to 63, and 63 * 2 = 126 leaves
    // room right up to 2.0.
    EXPECT_NE(halved.out.find("(brightness 2.0 chosen"), std::string::npos) << halved.out;
}

TEST_F(CliSelection, PartsThatAreNoPartAreRefused) {
    // A part needs at least one key that names faces, and sky is no key of a part. Bad values
    // reuse the wording of the matching command-line option, with the part quoted in front so the
    // user can tell which one is meant.
    const std::pair<std::string, std::string> usage[] = {
        {"brightness=0.8", "--part 'brightness=0.8': names no faces; give box, texture, model or style"},
        {"model=1:shine=2", "--part 'model=1:shine=2': unknown key 'shine'"},
        {"model=1:sky=night", "--part 'model=1:sky=night': unknown key 'sky'"},
        {"texture:brightness=1", "--part 'texture:brightness=1': texture needs a value: texture=..."},
        {"model=1:keep-hue=true", "--part 'model=1:keep-hue=true': keep-hue takes no value"},
        {"model=1:gamma", "--part 'model=1:gamma': gamma needs a value: gamma=..."},
        {"model=1:brightness=3",
         "--part 'model=1:brightness=3': -b/--brightness must be 0.0 to 2.0 with at "
         "most one digit after the point, not '3'"},
        {"style=255:brightness=1",
         "--part 'style=255:brightness=1': --only-style must be a whole number from 0 "
         "to 254, not '255'"},
    };
    for (const auto& [part, message] : usage) {
        SCOPED_TRACE(part);
        const ChildResult run = Cli({"--part", part, "-o", out, in});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: " + message);
    }
    // The first part does match, but one part without faces fails the whole run with status 1, and
    // the message names only that part.
    const ChildResult none =
        Cli({"--part", "model=0:brightness=2.0", "--part", "texture=GLASS:brightness=0.5", "-o", out, in});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              fixtures::ConsoleErrorLine("--part 'texture=GLASS:brightness=0.5' matches no face of the map"));
    // All the runs above share this path, so one check at the end covers the refused usages as
    // well.
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace lumivex
