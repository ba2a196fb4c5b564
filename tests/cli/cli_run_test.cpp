// lumivex-cli run as a program: exit statuses, what it prints, and what it
// writes or leaves alone, on small maps built for each test.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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
using fixtures::CliIsAWindowsProgram;
using fixtures::CliRunsThroughAWrapper;
using fixtures::LumpOf;
using fixtures::MapBuilder;
using fixtures::NamesInHelp;
using fixtures::NamesInManualPage;
using fixtures::ReadFileBytes;
using fixtures::RunCli;
using fixtures::ScratchDir;
using fixtures::SmallMap;

// Starts the command-line program as a child process and holds it to its contract: status 0 for
// success, 1 for a map that fails and 2 for refused arguments, with exact text on both outputs and
// exact folder contents. Tests write maps into dir, let batches write into batch and keep
// reference files in capture, so that listings of the first two stay exact. Expected copies come
// from WorkflowSave and expected pictures from the renderer, both run in the test process on its
// shared loaded map. Later tests interrupt, starve or end the program while it works.
const std::string kUsage =
    "Usage: lumivex-cli [-p N | -b X | --auto-factor PCT] [--gamma G] [--lift A] [--visible-limit L] "
    "[--keep-hue] [-s TEXT | --sky-bytes TEXT] [--only-box BOX | --only-texture PATTERN | --only-model N | "
    "--only-style N]... "
    "[--part PART]... [--lenient] [--settings FILE] -o OUTPUT INPUT\n"
    "       lumivex-cli [-p N | -b X | --auto-factor PCT] [--gamma G] [--lift A] [--visible-limit L] "
    "[--keep-hue] [-s TEXT | --sky-bytes TEXT] [--only-box BOX | --only-texture PATTERN | --only-model N | "
    "--only-style N]... "
    "[--part PART]... [--lenient] [--settings FILE] --out-dir DIR [--jobs N] MAP...\n"
    "       lumivex-cli [-p N | -b X | --auto-factor PCT] [--gamma G] [--lift A] [--visible-limit L] "
    "[--keep-hue] [-s TEXT | --sky-bytes TEXT] [--only-box BOX | --only-texture PATTERN | --only-model N | "
    "--only-style N]... "
    "[--part PART]... [--lenient] [--settings FILE] --in-place [--jobs N] MAP...\n"
    "       lumivex-cli --info [--json] [--gamma G] [--lift A] [--visible-limit L] [--keep-hue] "
    "[--only-box BOX | --only-texture PATTERN | --only-model N | --only-style N]... MAP...\n"
    "       lumivex-cli --render OUTPUT.png [-p N | -b X | --auto-factor PCT] [--gamma G] [--lift A] "
    "[--visible-limit L] [--keep-hue] [-s TEXT | --sky-bytes TEXT] [--settings FILE] "
    "[--view start|top] [--size WxH] [--show-clipping] [--split] [--wad-dir DIR]... MAP\n"
    "       lumivex-cli --export-lightmaps OUT.png [-p N | -b X] [--visible-limit L] [--keep-hue] MAP\n"
    "       lumivex-cli --export-lightmaps [-p N | -b X] [--visible-limit L] [--keep-hue] --out-dir DIR "
    "[--jobs N] MAP...\n"
    "       lumivex-cli --import-lightmaps IN.png [-s TEXT | --sky-bytes TEXT] -o OUTPUT MAP\n"
    "       lumivex-cli --import-lightmaps [-s TEXT | --sky-bytes TEXT] --out-dir DIR [--jobs N] MAP...\n"
    "       lumivex-cli --print-settings [--settings FILE] [OPTION]...\n";

// Six entities, of which three are lights: one class name is in mixed case and one entity is
// empty. The info tests rely on this exact text, which is 251 bytes with its NUL, and on these
// counts, so an edit here has to be carried into them.
const std::string kMapText =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n\"message\" \"Dust\"\n}\n"
    "{\n\"classname\" \"light\"\n\"_light\" \"200\"\n}\n"
    "{\n\"classname\" \"light_spot\"\n\"_light\" \"255 128 64 300\"\n}\n"
    "{\n\"classname\" \"Light_Environment\"\n\"_light\" \"100\"\n}\n"
    "{\n}\n"
    "{\n\"classname\" \"info_player_start\"\n}\n";

// The nine bytes sum to 1038, which gives the mean of 115.33 that the info tests expect. 240 and
// the two 255s clamp from 1.1 on and 128 only at 2.0 (256).
const Bytes kLighting = {0, 255, 100, 240, 10, 0, 128, 255, 50};

std::string FileText(const std::filesystem::path& path) {
    const Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A PNG file decoded to RGB; no pixels when it does not decode.
struct DecodedPng {
    int width = 0;
    int height = 0;
    // The number of channels in the file itself. The decoder reports this even though it is asked
    // to deliver three, so a test can tell an RGB file from one with alpha.
    int channels = 0;
    // Three bytes a pixel, row after row without padding, so the pixel at column x of row y starts
    // at (y * width + x) * 3.
    std::vector<std::uint8_t> rgb;
};

DecodedPng DecodePng(const std::string& path) {
    const Bytes file = ReadFileBytes(path);
    DecodedPng picture;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &picture.width,
                                            &picture.height, &picture.channels, 3);
    // A null result means that the file did not decode; rgb then stays empty and a comparison with
    // expected pixels fails without a bad read. Otherwise the pixels are copied before the
    // decoder's buffer is freed.
    if (pixels != nullptr) {
        picture.rgb.assign(pixels, pixels + std::size_t{3} * static_cast<std::size_t>(picture.width) *
                                                static_cast<std::size_t>(picture.height));
        stbi_image_free(pixels);
    }
    return picture;
}

// The middle pixel of a 64 x 48 picture; -1s when it is not one.
std::array<int, 3> CentreOf64x48(const std::string& path) {
    const DecodedPng picture = DecodePng(path);
    // The size is checked before the pixel is addressed, since the offset below lies outside a
    // smaller picture. No byte equals -1, so the returned triple cannot match an expected colour.
    if (picture.width != 64 || picture.height != 48) {
        return {-1, -1, -1};
    }
    const std::uint8_t* centre = picture.rgb.data() + (24 * 64 + 32) * 3;
    return {centre[0], centre[1], centre[2]};
}

// googletest constructs a new fixture for each test, so the three folders are private to it. dir
// is declared before in because in's initialiser uses it.
class CliRun : public ::testing::Test {
  protected:
    ScratchDir dir;
    // Reference files go here and not into dir or batch, whose complete listings the tests
    // compare. A reference left in one of those would look like a stray output.
    ScratchDir capture;
    ScratchDir batch;  // an --out-dir
    std::string in = (dir / "in.bsp").string();

    // The text comes first and the path second. Each map written through here has kLighting as its
    // lighting lump, so maps that need other lighting, or another version, are built directly from
    // SmallMap.
    void WriteMap(const std::string& text, const std::string& path) {
        SmallMap(text).Lump(LUMP_LIGHTING, kLighting).WriteTo(path);
    }

    // Runs the built program with standard input empty and both outputs captured.
    ChildResult Cli(const std::vector<std::string>& args, const std::filesystem::path& cwd = {}) {
        ChildOptions options;
        options.folder = cwd;
        return RunCli(args, options);
    }

    // Renders in at 64 x 48 with each case's options added; the picture's
    // middle pixel is the case's.
    struct CentreCase {
        std::vector<std::string> options;
        std::array<int, 3> centre;
    };
    void ExpectRenderedCentres(const std::vector<CentreCase>& cases) {
        const std::string png = (dir / "out.png").string();
        for (const CentreCase& c : cases) {
            // The limit is set to 255 for each case, so the expected colours are those of the full
            // range and not of the default limit. The case's own options follow and the map comes
            // last.
            std::vector<std::string> args = {"--render", png, "--size", "64x48", "--visible-limit", "255"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(in);
            const ChildResult run = Cli(args);
            // An ASSERT in a helper returns from the helper only: the remaining cases are skipped,
            // but the calling test would continue after the call.
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(CentreOf64x48(png), c.centre) << c.options.size();
        }
    }

    // Writes in, and a copy of it 4 bytes short, whose last lump (models) then
    // reaches past the end; gives the copy's path.
    std::string WriteMapAndACutCopy() {
        // Cutting from the end damages only the lump that is stored last. The header still gives
        // the full length of the models lump, which is what the program is expected to report, and
        // in itself remains a good map for the same test.
        WriteMap(kMapText, in);
        const Bytes whole = ReadFileBytes(in);
        const std::string cut = (dir / "cut.bsp").string();
        fixtures::WriteFileBytes(cut, Bytes(whole.begin(), whole.end() - 4));
        return cut;
    }

    // The same save made in this process through the workflow, as the dialog makes it.
    Bytes WorkflowSave(std::int32_t position, const std::optional<std::string>& sky) {
        // Requires that in has been written. The reference is made under capture, read back and
        // removed, so a later call starts without a file in its way.
        const std::string path = (capture / "reference.bsp").string();
        LoadMapForEditing(in.c_str(), "in.bsp");
        // sky_text belongs to the loaded map's state, so it has to be read after the load. No
        // value for sky means that the offered name is kept, while an empty string is a value of
        // its own and removes the name; value_or keeps the two apart.
        SaveAdjustedMap(position, sky.value_or(sky_text), [&] { return std::optional<std::string>(path); });
        const Bytes image = ReadFileBytes(path);
        std::filesystem::remove(path);
        return image;
    }
};

TEST_F(CliRun, SavesTheAdjustedCopyAndSaysSo) {
    WriteMap(kMapText, in);
    const std::string out = (dir / "out").string();
    // The output is given without an extension, so the expected line, listing and file all carry
    // the ".bsp" that the program adds.
    const ChildResult run = Cli({"-b", "0.7", "-o", out, in});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Wrote " + out + ".bsp (brightness 0.7, sky name \"desert\")\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
    const Bytes image = ReadFileBytes(out + ".bsp");
    EXPECT_EQ(image, WorkflowSave(7, std::nullopt));
    // Fractions are dropped, and the factor for 0.7 falls slightly short of it: 100 gives 69, 240
    // gives 167 and 10 gives 6, where exact arithmetic would give 70, 168 and 7. Rounding in the
    // program would change these bytes.
    EXPECT_EQ(LumpOf(image, LUMP_LIGHTING), (Bytes{0, 178, 69, 167, 6, 0, 89, 178, 34}));
}

// position is the slider step that the in-process save uses, ten times the factor, and shown is
// the factor as the program prints it, with one digit after the point even when "2" was typed.
struct LevelCase {
    std::vector<std::string> args;
    std::int32_t position;
    std::string shown;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// LevelCase. PrintToString then names the case by its arguments instead of by its raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os) {
    for (const std::string& arg : c.args) {
        *os << arg << " ";
    }
}

TEST_F(CliRun, PositionAndBrightnessChooseTheSameFactors) {
    WriteMap(kMapText, in);
    const std::string out = (dir / "out.bsp").string();
    const LevelCase cases[] = {
        {{}, 10, "1.0"},
        {{"-p", "7"}, 7, "0.7"},
        {{"-b", "0.7"}, 7, "0.7"},
        {{"--position=13"}, 13, "1.3"},
        {{"--brightness", "1.3"}, 13, "1.3"},
        {{"-b", "2"}, 20, "2.0"},
        {{"-p", "0"}, 0, "0.0"},
        {{"-b", "0.0"}, 0, "0.0"},
    };
    for (const LevelCase& c : cases) {
        // The trace is the case's arguments; for the first case, which has none, it is empty. That
        // case checks the default, step 10, which is the factor 1.0.
        SCOPED_TRACE(::testing::PrintToString(c));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out, in});
        const ChildResult run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Wrote " + out + " (brightness " + c.shown + ", sky name \"desert\")\n");
        EXPECT_EQ(ReadFileBytes(out), WorkflowSave(c.position, std::nullopt));
    }
}

TEST_F(CliRun, SkyOptionSetsRemovesOrKeepsTheOfferedName) {
    // No "skyname", a one-word "message": the load offers "Dust".
    const std::string text = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Dust\"\n}\n";
    WriteMap(text, in);
    const std::string out = (dir / "out.bsp").string();
    // Longer than the 63 bytes that a sky name may have. The program is expected to cut it and to
    // print the cut name, and the in-process save is handed all 70 bytes so that it has to cut in
    // the same way.
    const std::string name70(70, 's');
    // sky without a value stands for "no option given", where the name offered by the load is
    // saved. An empty sky stands for an explicit empty option, which removes the key.
    struct SkyCase {
        std::vector<std::string> args;
        std::optional<std::string> sky;
        std::string said;
    };
    const SkyCase cases[] = {
        {{}, std::nullopt, "sky name \"Dust\""},
        {{"-s", ""}, "", "no sky name"},
        {{"--sky", "night sky"}, "night sky", "sky name \"night sky\""},
        {{"-s", name70}, name70, "sky name \"" + name70.substr(0, 63) + "\""},
    };
    for (const SkyCase& c : cases) {
        SCOPED_TRACE(c.sky.value_or("(not given)"));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out, in});
        const ChildResult run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Wrote " + out + " (brightness 1.0, " + c.said + ")\n");
        EXPECT_EQ(ReadFileBytes(out), WorkflowSave(10, c.sky));
    }
    // Without -s the offered name is written, as the dialog writes its field.
    ASSERT_EQ(Cli({"-o", out, in}).status, 0);
    // The in-process comparison alone would pass if both saves left the key out, so the text of
    // the file is searched as well: the word from "message" must have become the value of
    // "skyname".
    EXPECT_NE(FileText(out).find("\"skyname\" \"Dust\"\n"), std::string::npos);
}

TEST_F(CliRun, OutputGetsBspOnlyWhenItsFileNameHasNoDot) {
    WriteMap(kMapText, in);
    // A folder with a dot in its name. "maps.v2/out" must still get ".bsp", which shows that the
    // extension is judged by the file name and not by the whole path.
    std::filesystem::create_directory(dir / "maps.v2");
    // Windows drops a file name's trailing dot: "named." is written as "named".
    const std::string trailing_dot = CliIsAWindowsProgram() ? "named" : "named.";
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain.bsp"},
        {"copy.v2", "copy.v2"},
        {"maps.v2/out", "maps.v2/out.bsp"},
        {"named.", "named."},
    };
    for (const auto& [given, written] : cases) {
        SCOPED_TRACE(given);
        const ChildResult run = Cli({"-o", (dir / given).string(), in});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Wrote " + (dir / written).string() + " (brightness 1.0, sky name \"desert\")\n");
        // The printed path keeps "named." as given, while the file on disk may have lost the dot.
        // This is why the existence check uses another name than the line above.
        EXPECT_TRUE(std::filesystem::exists(dir / (given == "named." ? trailing_dot : written)));
    }
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"copy.v2", "in.bsp", "maps.v2", trailing_dot, "plain.bsp"}));
}

TEST_F(CliRun, UsageErrorsReadAndWriteNothing) {
    // The input does not exist: had the tool tried to read it, it would fail with status 1.
    const std::string missing = (dir / "missing.bsp").string();
    const std::string out = (dir / "out.bsp").string();
    // An existing, empty folder, so the batch cases are refused for the rule they break and not
    // for a missing --out-dir. The one case about a missing folder names its own.
    const std::string out_dir = batch.path().string();
    const std::string png = (dir / "out.png").string();
    // Each list breaks at least one rule of the command line. Of the two pairs of maps called x,
    // the second clashes only after the extension is added: "a/x" and "b/x.bsp" would both be
    // written as x.bsp.
    const std::vector<std::vector<std::string>> cases = {
        {"-b", "1.05", "-o", out, missing},
        {"-b", "2.1", "-o", out, missing},
        {"--brightness=-0.1", "-o", out, missing},
        {"-b", "-0.1", "-o", out, missing},
        {"-b", "x", "-o", out, missing},
        {"-b", "", "-o", out, missing},
        {"-p", "21", "-o", out, missing},
        {"-p", "1.5", "-o", out, missing},
        {"-p", "7", "-b", "0.7", "-o", out, missing},
        {"-p", "7", "-p", "8", "-o", out, missing},
        {missing},
        {"-o", out},
        {"-o", out, missing, missing},
        {"-o"},
        {"--info", "-o", out, missing},
        {"--info", "-p", "7", missing},
        {"--info", "-s", "sky", missing},
        {"--info"},
        {"--frobnicate", "-o", out, missing},
        {},
        // Batches: every check comes before any map is read.
        {missing, missing},
        {"--out-dir", (dir / "no-folder").string(), missing},
        {"--out-dir", out_dir, "-o", out, missing},
        {"--out-dir", out_dir, "--info", missing},
        {"--out-dir", out_dir, (dir / "a/x.bsp").string(), (dir / "b/x.bsp").string()},
        {"--out-dir", out_dir, (dir / "a/x").string(), (dir / "b/x.bsp").string()},
        {"--out-dir", out_dir, "--jobs", "0", missing},
        {"--out-dir", out_dir, "--jobs", "65", missing},
        {"--out-dir", out_dir, "--jobs", "two", missing},
        {"--jobs", "2", "-o", out, missing},
        {"--json", "-o", out, missing},
        {"--out-dir", out_dir},
        {"--render", png, "--size", "15x768", missing},
        {"--render", png, "--size", "8193x16", missing},
        {"--render", png, "--size", "1024", missing},
        {"--render", png, "--view", "side", missing},
        {"--render", png, "--view", "", missing},
        {"--render", png, "-b", "2.5", missing},
        {"--render", png, "-p", "7", "-b", "0.7", missing},
        {"--render", png, "-o", out, missing},
        {"--render", png, "-s", "a\"b", missing},
        {"--render", png, "--info", missing},
        {"--render", png},
        {"--render"},
        {"--view", "top", "-o", out, missing},
        {"--size", "64x64", "--info", missing},
        {"--show-clipping", "-o", out, missing},
        {"--split", "-o", out, missing},
        {"--wad-dir", dir.path().string(), "-o", out, missing},
        {"--render", png, missing, missing},
        {"--render", png, "--out-dir", out_dir, missing},
        {"--render", png, "--json", missing},
        {"-o", "", missing},
        {"-o", (dir / "sub").string() + "/", missing},
        {"--render", "", missing},
        {"--render", (dir / "sub").string() + "/", missing},
        {"-s", "a\"b", "-o", out, missing},
        {"-s", "$include", "-o", out, missing},
        {"-s", "a\"b", "--out-dir", out_dir, missing},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string joined;
        for (const std::string& arg : args) {
            joined += "'" + arg + "' ";
        }
        SCOPED_TRACE(joined);
        const ChildResult run = Cli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // The reason's wording is left open here, since part of it may come from the option
        // parser; what is fixed is the prefix at the start of the text and the complete usage
        // after it.
        EXPECT_EQ(run.err.rfind("lumivex-cli: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(kUsage), std::string::npos) << run.err;
        // in is not written in this test, so both folders begin empty and an output, a temporary
        // file or a half-made picture would show up here.
        EXPECT_TRUE(dir.Entries().empty());
        EXPECT_TRUE(batch.Entries().empty());
    }

    // Where the reason is ours, the first line says it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> reasons = {
        {{"-o", "", missing}, "-o/--output must end with a file name, not ''"},
        {{"-o", "maps/", missing}, "-o/--output must end with a file name, not 'maps/'"},
        {{"--render", "", missing}, "--render must end with a file name, not ''"},
        {{"-s", "a\"b", "-o", out, missing},
         "-s/--sky is refused: the sky name holds a double quote, which would end it early in the map"},
        {{"-s", "$include", "-o", out, missing},
         "-s/--sky is refused: the sky name is $include, which the map would read as an include directive"},
    };
    // The path "maps/" is relative and is not created. The refusal is about its form, a path that
    // ends without a file name.
    for (const auto& [args, reason] : reasons) {
        SCOPED_TRACE(reason);
        const ChildResult run = Cli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: " + reason);
    }
}

// The limits a refusal and --help name are the ones the tool keeps; where
// several rules are broken, the first line names the same one each time.
TEST_F(CliRun, UsageReasonsAndHelpNameTheLimits) {
    const std::string missing = (dir / "missing.bsp").string();
    const std::string out = (dir / "out.bsp").string();
    const std::string out_dir = batch.path().string();
    const std::string png = (dir / "out.png").string();
    // The later cases fix the order of the checks. With several faults, a bad --jobs is named
    // before the sky, an empty output before the sky and the sky before the position; in a render,
    // brightness comes before the view, the view before the size and a second map before the size.
    // Reordering the checks in the program changes these messages.
    const std::vector<std::pair<std::vector<std::string>, std::string>> reasons = {
        {{"-p", "21", "-o", out, missing}, "-p/--position must be a whole number from 0 to 20, not '21'"},
        {{"-b", "2.1", "-o", out, missing},
         "-b/--brightness must be 0.0 to 2.0 with at most one digit after the point, not '2.1'"},
        {{"--out-dir", out_dir, "--jobs", "65", missing},
         "--jobs must be a whole number from 1 to 64, not '65'"},
        {{"--render", png, "--size", "8193x16", missing},
         "--size must be WxH with each from 16 to 8192, not '8193x16'"},
        {{"--render", png, "--view", "side", missing}, "--view must be start or top, not 'side'"},
        {{"--render", png, "--wad-dir", dir.path().string(), "--wad-dir", missing, missing},
         "--wad-dir must name an existing folder, not '" + missing + "'"},
        // Several rules broken at once.
        {{"--out-dir", out_dir, "--jobs", "0", "-s", "a\"b", "-p", "21", missing},
         "--jobs must be a whole number from 1 to 64, not '0'"},
        {{"-p", "21", "-s", "$include", "-o", "", missing}, "-o/--output must end with a file name, not ''"},
        {{"-p", "21", "-s", "$include", "-o", out, missing},
         "-s/--sky is refused: the sky name is $include, which the map would read as an include directive"},
        {{"--render", png, "-b", "2.1", "--view", "side", "--size", "1x1", missing},
         "-b/--brightness must be 0.0 to 2.0 with at most one digit after the point, not '2.1'"},
        {{"--render", png, "--view", "side", "--size", "1x1", missing},
         "--view must be start or top, not 'side'"},
        {{"--render", png, "--size", "1x1", missing, missing},
         "--render takes one map; write several with --out-dir"},
        {{"-o", out, "-p", "21", missing, missing},
         "-o/--output takes one map; write several with --out-dir"},
    };
    for (const auto& [args, reason] : reasons) {
        SCOPED_TRACE(reason);
        const ChildResult run = Cli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: " + reason);
        EXPECT_TRUE(dir.Entries().empty());
    }

    const ChildResult help = Cli({"--help"});
    ASSERT_EQ(help.status, 0);
    // The limits stand in the refusals above and again in the help text. Checking both in one test
    // keeps them from drifting apart when a limit is changed.
    for (const char* line : {
             "Slider position 0..20 (factor = N / 10); default 10\n",
             "Brightness factor 0.0..2.0 with at most one digit after the point\n",
             "Sky name (first 63 bytes); empty removes \"skyname\"; default: the sky name the map offers\n",
             "how many maps are saved at once, 1 to 64; default: two per core\n",
             "picture width and height, each 16 to 8192; default 1024x768\n",
         }) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line << help.out;
    }
}

// Text of exactly `size` bytes with its NUL, in the normal form, so that
// it loads whole and any longer save overflows the entity text.
std::string WorldOfSize(std::size_t size) {
    // size has to leave room for the opening lines, one key with its value, the closing brace and
    // the NUL, because the subtraction below is unsigned and would wrap on a smaller one.
    std::string text = "{\n\"classname\" \"worldspawn\"\n";
    const std::string tail = "}\n";
    for (int i = 0;; ++i) {
        const std::string head = "\"k" + std::to_string(i) + "\" \"";
        // What is left for this value: size less the NUL, the closing line, the text so far, the
        // key's opening part, and the two bytes of closing quote and newline.
        const std::size_t left = size - 1 - tail.size() - text.size() - head.size() - 2;
        // At 300 or less the value takes the whole remainder and the text ends at exactly the
        // wanted size. Above 300 a value of 100 is written and the loop goes on; more than 180
        // bytes are then still left, so the subtraction does not wrap in a later round.
        if (left <= 300) {
            text += head + std::string(left, 'v') + "\"\n";
            return text + tail;
        }
        text += head + std::string(100, 'v') + "\"\n";
    }
}

// An empty map_text means that no input file is written, which is how the missing-file cases are
// made. args and message go through Substitute, so a case can be written before the scratch paths
// are known.
struct FatalCase {
    std::string name;
    std::string map_text;
    int version;
    std::vector<std::string> args;  // "<in>" and "<out>" stand for the paths
    std::string message;            // "<in>" and "<out>" likewise
};

std::string Substitute(std::string text, const std::string& in, const std::string& out) {
    for (const auto& [token, path] :
         {std::pair{std::string("<in>"), in}, std::pair{std::string("<out>"), out}}) {
        // The search continues behind the inserted path, so a path that itself contained the token
        // would not be replaced again and again without end.
        for (std::size_t at = text.find(token); at != std::string::npos;
             at = text.find(token, at + path.size())) {
            text.replace(at, token.size(), path);
        }
    }
    return text;
}

TEST_F(CliRun, FatalErrorsSayWhyAndLeaveNoOutput) {
    // In the overflow case the text takes 131032 bytes with its NUL and loads. The save adds a
    // "skyname" line of 11 + 63 + 2 = 76 bytes, which brings it to 131108, above 131072. In the
    // quote case the value is read without surrounding quotes, and the fault is reported only when
    // the map is saved; entities are counted from 0, so Entity 1 is the second.
    const FatalCase cases[] = {
        {"WrongVersion", kMapText, 29, {"-o", "<out>", "<in>"}, "<in> is version 29, not 30"},
        {"MissingInput",
         "",
         30,
         {"-o", "<out>", "<in>.missing"},
         "Error opening <in>.missing: No such file or directory"},
        {"BadEntities", "classname worldspawn\n", 30, {"-o", "<out>", "<in>"}, "ParseEntity: { not found"},
        {"NoSuchOutputFolder",
         kMapText,
         30,
         {"-o", "<out>.d/out.bsp", "<in>"},
         "Error opening <out>.d/out.bsp: No such file or directory"},
        {"EntityTextOverflowsOnSave",
         WorldOfSize(131072 - 40),
         30,
         {"-s", std::string(63, 's'), "-o", "<out>", "<in>"},
         "Entity text too long"},
        {"RenderOfABadMap", kMapText, 29, {"--render", "<out>.png", "<in>"}, "<in> is version 29, not 30"},
        {"RenderOfAMissingMap",
         "",
         30,
         {"--render", "<out>.png", "<in>.missing"},
         "Error opening <in>.missing: No such file or directory"},
        {"RenderIntoAMissingFolder",
         kMapText,
         30,
         {"--render", "<out>.d/out.png", "<in>"},
         "Error opening <out>.d/out.png: No such file or directory"},
        {"QuoteInALoadedValue",
         "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"info_null\"\n\"message\" say\"hi\n}\n",
         30,
         {"-o", "<out>", "<in>"},
         "Entity 1, key \"message\": the value holds a double quote, which would end it early in the map"},
    };
    const std::string out = (dir / "out.bsp").string();
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's map. Without this a case with an empty map_text would find
        // an input where it expects none; removing a file that is not there is no error.
        std::filesystem::remove(in);
        if (!c.map_text.empty()) {
            SmallMap(c.map_text).Version(c.version).WriteTo(in);
        }
        // Taken after the input is written and before the program runs, so the comparison at the
        // end shows that neither an output nor a temporary file was added and that the input is
        // still there.
        const std::vector<std::string> entries = dir.Entries();
        std::vector<std::string> args;
        for (const std::string& arg : c.args) {
            args.push_back(Substitute(arg, in, out));
        }
        const ChildResult run = Cli(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // Standard error must hold this one line and nothing more. Unlike a refused command line,
        // a failed map brings no usage text with it.
        EXPECT_EQ(run.err, "Error: " + Substitute(c.message, in, out) + "\n");
        EXPECT_EQ(dir.Entries(), entries);
    }
}

TEST_F(CliRun, FailedSaveKeepsAnExistingOutput) {
    const std::string text = WorldOfSize(131072 - 40);
    // Guards the premise of the test: WorldOfSize counts the NUL, so the string is one byte
    // shorter than the size asked for. With another size the save might fit, and the failure that
    // is tested would not happen.
    ASSERT_EQ(text.size() + 1, 131072u - 40);
    SmallMap(text).WriteTo(in);
    const std::string out = (dir / "out.bsp").string();
    // The marker stands for an earlier output. The save fails while it is being built, and the
    // marker must survive whole, with no temporary file beside it: a program that truncated the
    // target first would lose it.
    fixtures::WriteFileBytes(out, Bytes{'o', 'l', 'd'});
    const ChildResult run = Cli({"-s", std::string(63, 's'), "-o", out, in});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: Entity text too long\n");
    EXPECT_EQ(FileText(out), "old");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
}

TEST_F(CliRun, InputIsNamedAsGiven) {
    SmallMap(kMapText).Version(29).WriteTo(in);
    // The program runs inside dir and gets a relative name. The name appears twice in the message,
    // as the prefix and in the text, and both times exactly as typed, not made absolute or
    // shortened to "in.bsp".
    const ChildResult run = Cli({"--info", "./in.bsp"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "./in.bsp: Error: ./in.bsp is version 29, not 30\n");
}

TEST_F(CliRun, InfoSummarisesTheMap) {
    SmallMap(kMapText).Lump(LUMP_LIGHTING, kLighting).WriteTo(in);
    const ChildResult run = Cli({"--info", in});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The small map's lumps, kMapText with its NUL in the entities lump;
    // 255 and 240 clamp from 1.1 on, 128 reaches 256 only at 2.0.
    EXPECT_EQ(run.out, "Map:             " + in +
                           "\n"
                           "Sky name:        \"desert\"\n"
                           "Entities:        6\n"
                           "Light entities:  3 (light 1, light_spot 1, light_environment 1)\n"
                           "Lighting bytes:  9, mean 115.33, 2 at 0, 2 at 255\n"
                           "Lump sizes (bytes):\n"
                           "  entities               251\n"
                           "  planes                  60\n"
                           "  textures                 4\n"
                           "  vertices                60\n"
                           "  visibility               0\n"
                           "  nodes                   24\n"
                           "  texture info            40\n"
                           "  faces                   20\n"
                           "  lighting                 9\n"
                           "  clip nodes              24\n"
                           "  leaves                  56\n"
                           "  mark surfaces            6\n"
                           "  edges                   20\n"
                           "  surface edges           16\n"
                           "  models                  64\n"
                           "Lighting bytes clamped at 255:\n"
                           "  1.1 (-p 11): 3\n"
                           "  1.2 (-p 12): 3\n"
                           "  1.3 (-p 13): 3\n"
                           "  1.4 (-p 14): 3\n"
                           "  1.5 (-p 15): 3\n"
                           "  1.6 (-p 16): 3\n"
                           "  1.7 (-p 17): 3\n"
                           "  1.8 (-p 18): 3\n"
                           "  1.9 (-p 19): 3\n"
                           "  2.0 (-p 20): 4\n"
                           // 255 and 240 pass 188 from 0.8 (192) on, 128 from 1.5 (192),
                           // 100 from 1.9 (190); 50 and 10 never.
                           "Lighting bytes above the visible limit (188):\n"
                           "  0.0 (-p 0): 0\n"
                           "  0.1 (-p 1): 0\n"
                           "  0.2 (-p 2): 0\n"
                           "  0.3 (-p 3): 0\n"
                           "  0.4 (-p 4): 0\n"
                           "  0.5 (-p 5): 0\n"
                           "  0.6 (-p 6): 0\n"
                           "  0.7 (-p 7): 0\n"
                           "  0.8 (-p 8): 3\n"
                           "  0.9 (-p 9): 3\n"
                           "  1.0 (-p 10): 3\n"
                           "  1.1 (-p 11): 3\n"
                           "  1.2 (-p 12): 3\n"
                           "  1.3 (-p 13): 3\n"
                           "  1.4 (-p 14): 3\n"
                           "  1.5 (-p 15): 4\n"
                           "  1.6 (-p 16): 4\n"
                           "  1.7 (-p 17): 4\n"
                           "  1.8 (-p 18): 4\n"
                           "  1.9 (-p 19): 5\n"
                           "  2.0 (-p 20): 5\n");
}

// One object a line, read back with a JSON parser; every value a literal.
TEST_F(CliRun, InfoAsJsonGivesOneObjectPerMap) {
    // The builder is kept because the planes lump is checked later against the builder's own
    // bytes, where the lighting size is a literal.
    const MapBuilder builder = SmallMap(kMapText).Lump(LUMP_LIGHTING, kLighting);
    builder.WriteTo(in);
    // No sky name, no lighting, and a message that is not UTF-8.
    const std::string other = (dir / "other.bsp").string();
    // The byte e9 does not form valid UTF-8 here. JSON has to be UTF-8, so the name offered from
    // "message" is expected with the replacement character U+FFFD in its place, the bytes ef bf
    // bd.
    SmallMap("{\n\"classname\" \"worldspawn\"\n\"message\" \"caf\xe9\"\n}\n")
        .Lump(LUMP_LIGHTING, {})
        .WriteTo(other);
    const ChildResult run = Cli({"--info", "--json", in, other});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::size_t end = run.out.find('\n');
    ASSERT_NE(end, std::string::npos);
    // The second newline must be the last character. Together with the search above this proves
    // that there are exactly two lines and that neither object is spread over several.
    ASSERT_EQ(run.out.find('\n', end + 1), run.out.size() - 1) << run.out;
    const nlohmann::json first = nlohmann::json::parse(run.out.substr(0, end));
    const nlohmann::json second = nlohmann::json::parse(run.out.substr(end + 1));

    EXPECT_EQ(first["map"], in);
    EXPECT_EQ(first["sky_name"], "desert");
    EXPECT_EQ(first["entities"], 6);
    EXPECT_EQ(first["light_entities"], 3);
    EXPECT_EQ(first["light_entities_by_class"],
              nlohmann::json::parse(R"({"light": 1, "light_spot": 1, "light_environment": 1})"));
    EXPECT_EQ(first["lighting_bytes"], 9);
    EXPECT_DOUBLE_EQ(first["lighting_mean"].get<double>(), 1038.0 / 9.0);
    // One count for each byte value from 0 to 255, built from kLighting itself, so the two 0s and
    // the two 255s end up as 2 at the ends and unused values as 0.
    std::vector<std::int64_t> histogram(256, 0);
    for (const std::uint8_t byte : kLighting) {
        ++histogram[byte];
    }
    EXPECT_EQ(first["lighting_histogram"], histogram);
    ASSERT_EQ(first["lump_sizes"].size(), std::size_t{LUMP_COUNT});
    EXPECT_EQ(first["lump_sizes"]["lighting"], 9);
    EXPECT_EQ(first["lump_sizes"]["planes"], builder.LumpBytes(LUMP_PLANES).size());
    // 255 and 240 clamp from 1.1 on; 128 reaches 256 only at 2.0.
    const nlohmann::json clamped = first["lighting_bytes_clamped_by_factor"];
    // The JSON gives the clamped count for all 21 steps from 0.0 to 2.0, while the text summary
    // lists it from 1.1 only. Up to 1.0 the count is 0, because no byte is larger than 255 to
    // begin with.
    ASSERT_EQ(clamped.size(), 21u);
    EXPECT_EQ(clamped["0.0"], 0);
    EXPECT_EQ(clamped["1.0"], 0);
    EXPECT_EQ(clamped["1.1"], 3);
    EXPECT_EQ(clamped["1.9"], 3);
    EXPECT_EQ(clamped["2.0"], 4);

    EXPECT_EQ(second["map"], other);
    EXPECT_EQ(second["sky_name"], "caf\xef\xbf\xbd");
    EXPECT_EQ(second["lighting_bytes"], 0);
    // An empty lighting lump has no mean to compute; 0.0 is expected in place of a division by
    // zero.
    EXPECT_EQ(second["lighting_mean"], 0.0);
    EXPECT_EQ(second["lighting_bytes_clamped_by_factor"]["2.0"], 0);

    // Replaces other with a map that has neither a sky name nor a message to offer one. The JSON
    // then says null, where the text summary says "(none)".
    SmallMap("{\n\"classname\" \"worldspawn\"\n}\n").WriteTo(other);
    EXPECT_EQ(nlohmann::json::parse(Cli({"--info", "--json", other}).out)["sky_name"], nullptr);
}

TEST_F(CliRun, InfoOnAMapWithoutSkyOrLighting) {
    // A "message" of two words is not offered as a sky name, in contrast to the one-word message
    // elsewhere in these tests.
    SmallMap("{\n\"classname\" \"worldspawn\"\n\"message\" \"Two words\"\n}\n")
        .Lump(LUMP_LIGHTING, {})
        .WriteTo(in);
    const ChildResult run = Cli({"--info", in});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Sky name:        (none)\n"), std::string::npos) << run.out;
    // With no lighting bytes the line ends after the count: the mean and the counts at 0 and 255
    // are left out.
    EXPECT_NE(run.out.find("Lighting bytes:  0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  2.0 (-p 20): 0\n"), std::string::npos) << run.out;
}

// The copies a batch writes are the files one-by-one saves write, under
// each map's file name (".bsp" added as -o adds it), the lines in input order.
TEST_F(CliRun, BatchWritesEachMapAsItsOwnSaveWould) {
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    // Neither the folders nor the file names are in alphabetical order, so output sorted by name
    // would not pass as output in input order. One name has no extension and one has a dot that is
    // not ".bsp".
    const std::vector<std::string> maps = {(dir / "b/second.bsp").string(), (dir / "a/first.bsp").string(),
                                           (dir / "a/plain").string(), (dir / "b/third.v2").string()};
    // Each map gets lighting of its own, from a single 0 for the first to 301 bytes of 120 for the
    // fourth, so a copy written under the wrong name differs from its reference.
    for (std::size_t i = 0; i < maps.size(); ++i) {
        SmallMap(kMapText)
            .Lump(LUMP_LIGHTING, Bytes(100 * i + 1, static_cast<std::uint8_t>(40 * i)))
            .WriteTo(maps[i]);
    }
    const std::vector<std::string> written = {"second.bsp", "first.bsp", "plain.bsp", "third.v2"};
    const std::string out_dir = batch.path().string();
    // options are given to the batch and to the single save alike, jobs to the batch only, since
    // --jobs is refused together with -o. The copies must not depend on how many maps are saved at
    // once.
    struct OptionCase {
        std::vector<std::string> options;  // the same for a single save
        std::vector<std::string> jobs;
        std::string said;
    };
    // The last sky name begins with a dash. It follows -s, so it has to be taken as that option's
    // value and not as an option.
    const OptionCase cases[] = {
        {{"-b", "1.3"}, {"--jobs", "2"}, "brightness 1.3, sky name \"desert\""},
        {{"-p", "4", "-s", ""}, {}, "brightness 0.4, no sky name"},
        {{"-s", "-night sky"}, {"--jobs=1"}, "brightness 1.0, sky name \"-night sky\""},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), c.jobs.begin(), c.jobs.end());
        args.insert(args.end(), {"--out-dir", out_dir});
        args.insert(args.end(), maps.begin(), maps.end());
        const ChildResult run = Cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string lines;
        for (const std::string& name : written) {
            lines += "Wrote " + (batch / name).string() + " (" + c.said + ")\n";
        }
        // The lines are compared in input order also for two jobs at once, where the second map
        // may be finished before the first.
        EXPECT_EQ(run.out, lines);
        EXPECT_EQ(batch.Entries(),
                  (std::vector<std::string>{"first.bsp", "plain.bsp", "second.bsp", "third.v2"}));
        // Writes the reference for each map with a single save through -o, one after another over
        // the same file, and compares it at once before the next save replaces it.
        for (std::size_t i = 0; i < maps.size(); ++i) {
            std::vector<std::string> single = c.options;
            const std::string reference = (capture / "reference.bsp").string();
            single.insert(single.end(), {"-o", reference, maps[i]});
            ASSERT_EQ(Cli(single).status, 0);
            EXPECT_EQ(ReadFileBytes(batch / written[i]), ReadFileBytes(reference)) << written[i];
        }
    }
}

TEST_F(CliRun, BatchWritesTheOthersWhenMapsFailAndLeavesNoCopyOfThese) {
    const std::string good_a = (dir / "good-a.bsp").string();
    const std::string good_b = (dir / "good-b.bsp").string();
    const std::string old_version = (dir / "old.bsp").string();
    const std::string missing = (dir / "missing.bsp").string();
    const std::string overflow = (dir / "overflow.bsp").string();
    WriteMap(kMapText, good_a);
    WriteMap(kMapText, good_b);
    SmallMap(kMapText).Version(29).WriteTo(old_version);
    SmallMap(WorldOfSize(131072 - 40)).WriteTo(overflow);
    // An existing file under a failed map's name stays as it was.
    fixtures::WriteFileBytes(batch / "overflow.bsp", Bytes{'o', 'l', 'd'});
    // Good and bad maps are mixed, and three are saved at once. Each output stream on its own
    // follows the input order: the two good maps on standard output, the three failures on
    // standard error with the map's name in front. The overflowing map fails only at the save,
    // after it has been loaded.
    const ChildResult run = Cli({"-s", std::string(63, 's'), "--jobs", "3", "--out-dir",
                                 batch.path().string(), old_version, good_a, missing, overflow, good_b});
    EXPECT_EQ(run.status, 1);
    const std::string said = " (brightness 1.0, sky name \"" + std::string(63, 's') + "\")\n";
    EXPECT_EQ(run.out, "Wrote " + (batch / "good-a.bsp").string() + said + "Wrote " +
                           (batch / "good-b.bsp").string() + said);
    EXPECT_EQ(run.err, old_version + ": Error: " + old_version + " is version 29, not 30\n" + missing +
                           ": Error: Error opening " + missing + ": No such file or directory\n" + overflow +
                           ": Error: Entity text too long\n");
    // The old version and the missing map leave no file at all, and overflow.bsp is there only
    // because the test put it there. The listing would also show a temporary file left by a failed
    // save.
    EXPECT_EQ(batch.Entries(), (std::vector<std::string>{"good-a.bsp", "good-b.bsp", "overflow.bsp"}));
    EXPECT_EQ(FileText(batch / "overflow.bsp"), "old");
}

// The children's lines and statuses need no disk: with the temporary
// folder full, each map is reported as it went, and a failed one has no copy.
TEST_F(CliRun, BatchReportsEachMapAsItWentWithTheTemporaryFolderFull) {
    // unshare -rm makes a user and mount namespace in which mounting is allowed without being root
    // outside. The trial run with "true" finds out whether this system permits it, and the mount
    // made later stays invisible to other processes.
    if (CliIsAWindowsProgram() || fixtures::RunChild({"unshare", "-rm", "true"}).status != 0) {
        GTEST_SKIP() << "needs a mount namespace of its own for a full /tmp";
    }
    if (fixtures::BuiltProgram("lumivex-cli").string().starts_with("/tmp/")) {
        GTEST_SKIP() << "the program is built under /tmp, which the full /tmp would hide";
    }
    WriteMap(kMapText, (dir / "a.bsp").string());
    WriteMap(kMapText, (dir / "b.bsp").string());
    std::filesystem::create_directory(dir / "out");
    // The working folder stays reachable under the new /tmp.
    const std::string script =
        "mount -t tmpfs -o size=8k tmpfs /tmp && head -c 65536 /dev/zero 2>/dev/null > /tmp/fill; '" +
        fixtures::BuiltProgram("lumivex-cli").string() + "' --jobs 3 --out-dir out a.bsp missing.bsp b.bsp";
    ChildOptions options;
    // The shell starts in dir and the maps and the output folder are given as relative names. An
    // absolute path under /tmp would lead into the new, empty mount.
    options.folder = dir.path();
    const ChildResult run = fixtures::RunChild({"unshare", "-rm", "sh", "-c", script}, options);
    EXPECT_EQ(run.status, 1);
    const std::string said = " (brightness 1.0, sky name \"desert\")\n";
    // The lines have to arrive although nothing can be written to /tmp: a program that collected
    // its children's output in temporary files there would lose them.
    EXPECT_EQ(run.out, "Wrote out/a.bsp" + said + "Wrote out/b.bsp" + said);
    EXPECT_EQ(run.err, "missing.bsp: Error: Error opening missing.bsp: No such file or directory\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "out/a.bsp"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out/b.bsp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/missing.bsp"));
}

// However the batch is ended, once it has ended no copy is still to come:
// the folder stays as it is, and no save's temporary file is left in it.
TEST_F(CliRun, BatchEndedBySignalLeavesNothingToComeAfterIt) {
    const auto maps = fixtures::RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    if (CliIsAWindowsProgram()) {
        GTEST_SKIP() << "POSIX signals do not reach a program under Wine as they reach a native one";
    }
    // Two jobs and a real map for each place, so that saves are still under way when the first
    // line appears. The small maps of the other tests could all be finished before the signal
    // arrives.
    std::vector<std::string> args = {"-b", "1.4", "--jobs", "2", "--out-dir", batch.path().string()};
    for (const auto& map : maps) {
        args.push_back(map.string());
    }
    const std::string cli = fixtures::BuiltProgram("lumivex-cli").string();
    struct EndCase {
        const char* name;
        int signal_number;  // 0: a reader that goes after one byte (SIGPIPE)
    };
    const EndCase cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGPIPE", 0}};
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the folder of the previous ending's copies, so the snapshot below belongs to
        // this case alone.
        std::filesystem::remove_all(batch.path());
        std::filesystem::create_directory(batch.path());
        std::vector<std::string> argv = {cli};
        argv.insert(argv.end(), args.begin(), args.end());
        // For SIGPIPE the program writes into head, which leaves after one byte, and a later write
        // then meets a closed pipe. The quotes keep each argument whole in the shell.
        if (c.signal_number == 0) {
            std::string line = "'" + cli + "'";
            for (const std::string& arg : args) {
                line += " '" + arg + "'";
            }
            argv = {"sh", "-c", line + " | head -c1"};
        }
        fixtures::ChildProcess process(argv);
        ASSERT_TRUE(process.started()) << process.result().err;
        // Ended once the first copy is written, while others are on their way.
        while (c.signal_number != 0 && process.result().out.empty() &&
               !process.Wait(std::chrono::milliseconds(1))) {
        }
        if (c.signal_number != 0) {
            process.Signal(c.signal_number);
        }
        ASSERT_TRUE(process.Wait(std::chrono::seconds(60)));
        // Ending by itself would mean that the signal came too late and the case proved nothing.
        // The pipeline is left out, because there the process watched is the shell, which exits
        // normally.
        if (c.signal_number != 0) {
            EXPECT_FALSE(process.result().exited) << "the batch ran to its end";
        }
        // Records names and sizes, so a copy that is still growing is noticed as well as a new
        // one.
        const auto snapshot = [&] {
            std::vector<std::pair<std::string, std::uintmax_t>> files;
            for (const std::string& name : batch.Entries()) {
                files.emplace_back(name, std::filesystem::file_size(batch / name));
            }
            return files;
        };
        const auto when_ended = snapshot();
        // Gives a child that outlived the batch half a second to finish a save. If one did, the
        // second snapshot would differ from the first.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(snapshot(), when_ended);
        // The save's temporary files carry this text in their names, so a match is a save that was
        // cut off without clearing up.
        for (const auto& [name, size] : when_ended) {
            EXPECT_EQ(name.find(".lumivex-save"), std::string::npos) << name;
        }
    }
}

// Short of open files, the batch saves a map once another has ended
// rather than giving it up.
TEST_F(CliRun, BatchShortOfOpenFilesWaitsForRoomAndWritesEveryMap) {
    if (CliIsAWindowsProgram() || CliRunsThroughAWrapper()) {
        GTEST_SKIP() << "a limit of open files binds the emulator (Wine, or qemu's wrapper) itself";
    }
    // 64 jobs are allowed for 24 maps, but the program gets only 12 open files, so it cannot start
    // them all at once. It must wait for earlier maps to end and still report success for each.
    std::vector<std::string> args = {"--jobs", "64", "--out-dir", batch.path().string()};
    std::string lines;
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        // Counting from 100 gives the names the same number of digits, so their alphabetical order
        // is their input order and the list can be compared directly with the folder.
        const std::string name = std::to_string(100 + i) + ".bsp";
        WriteMap(kMapText, (dir / name).string());
        args.push_back((dir / name).string());
        lines += "Wrote " + (batch / name).string() + " (brightness 1.0, sky name \"desert\")\n";
        names.push_back(name);
    }
    ChildOptions options;
    options.open_files = 12;
    const ChildResult run = RunCli(args, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, lines);
    EXPECT_EQ(batch.Entries(), names);
}

// The start of a command line that runs lumivex-cli under strace, failing
// with EINTR the first times the calls of filter are made (and where a path
// is given, only those on it); LeakSanitizer, which cannot run under a
// tracer, is turned off. Nothing where strace cannot trace here, or would
// trace an emulator (Wine, or qemu's wrapper) instead.
std::optional<std::vector<std::string>> UnderInterruptingStrace(const std::string& filter,
                                                                const std::string& path = {}) {
    // Tries strace on a harmless program first, since it may be missing or forbidden to trace, for
    // example in a container. Callers take nullopt as a reason to skip and not as a failure.
    if (CliIsAWindowsProgram() || CliRunsThroughAWrapper() ||
        fixtures::RunChild({"strace", "-f", "-qq", "-o", "/dev/null", "true"}).status != 0) {
        return std::nullopt;
    }
    const char* asan_options = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> argv = {"strace", "-f", "-qq", "-o", "/dev/null"};
    if (!path.empty()) {
        argv.insert(argv.end(), {"-P", path});
    }
    // inject makes the first to third matching calls fail with EINTR. -E sets the variable for the
    // traced program only, with the existing ASAN_OPTIONS kept in front; the later setting takes
    // precedence. The program comes last, so callers append its own arguments to the list.
    argv.insert(argv.end(), {"-e", "inject=" + filter + ":error=EINTR:when=1..3", "-E",
                             "ASAN_OPTIONS=" + std::string(asan_options != nullptr ? asan_options : "") +
                                 ":detect_leaks=0",
                             fixtures::BuiltProgram("lumivex-cli").string()});
    return argv;
}

// What strace says of its own on standard error ("strace: ..." lines) left out.
std::string WithoutStraceNotes(const std::string& err) {
    // Works line by line and puts the newline back that getline removes. Text of the program
    // itself is kept, so a real message still makes a comparison with the empty string fail.
    std::istringstream lines(err);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("strace: ")) {
            kept += line + "\n";
        }
    }
    return kept;
}

// A wait or a poll that a signal interrupts is asked again: each map that
// was written is reported as written. The batch's own calls fail with
// EINTR the first times they are made (the maps' children make none).
TEST_F(CliRun, BatchInterruptedWhileItWaitsReportsEveryMapItWrote) {
    const std::vector<std::string> maps = {(dir / "a.bsp").string(), (dir / "b.bsp").string()};
    std::string lines;
    for (const std::string& map : maps) {
        WriteMap(kMapText, map);
        lines += "Wrote " + (batch / std::filesystem::path(map).filename().string()).string() +
                 " (brightness 1.0, sky name \"desert\")\n";
    }
    // Each call is interrupted alone and then all of them together, since a retry missing for one
    // of them would be hidden if only another were tested.
    for (const char* calls : {"wait4", "waitid", "poll", "wait4,waitid,poll"}) {
        SCOPED_TRACE(calls);
        std::optional<std::vector<std::string>> argv = UnderInterruptingStrace(calls);
        if (!argv) {
            GTEST_SKIP() << "strace is not installed, may not trace here, or would trace an emulator";
        }
        // A fresh folder for each round, so the listing at the end shows copies written in this
        // round and not those of the round before.
        std::filesystem::remove_all(batch.path());
        std::filesystem::create_directory(batch.path());
        argv->insert(argv->end(), {"--jobs", "2", "--out-dir", batch.path().string()});
        argv->insert(argv->end(), maps.begin(), maps.end());
        const ChildResult run = fixtures::RunChild(*argv);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, lines);
        EXPECT_EQ(batch.Entries(), (std::vector<std::string>{"a.bsp", "b.bsp"}));
    }
}

// An open that a signal interrupts opened nothing and is made again: of
// the map, of the existing target looked at before the save, and of the
// folder synced after the rename (which had the written copy reported as
// a failure).
TEST_F(CliRun, SaveWhoseOpensAreInterruptedWritesTheCopyAndSaysSo) {
    WriteMap(kMapText, in);
    const std::string out = (dir / "out.bsp").string();
    // An uninterrupted save gives the line and the bytes to compare with. The line is checked
    // against a literal first, so a failed reference run cannot be matched by an equally failed
    // traced run.
    const std::string expected = Cli({"-o", out, in}).out;
    ASSERT_EQ(expected, "Wrote " + out + " (brightness 1.0, sky name \"desert\")\n");
    const Bytes saved = ReadFileBytes(out);
    // The path picks which open is interrupted: that of the map, of the target or of the folder.
    // The folder has its trailing slash because strace's -P selects calls by the path.
    for (const std::string& path : {in, out, dir.path().string() + "/"}) {
        SCOPED_TRACE(path);
        std::optional<std::vector<std::string>> argv = UnderInterruptingStrace("openat", path);
        if (!argv) {
            GTEST_SKIP() << "strace is not installed, may not trace here, or would trace an emulator";
        }
        // Puts a marker in the target's place, so there is an existing file to be opened before
        // the save and a save that did not happen is seen: the file would still say "old".
        fixtures::WriteFileBytes(out, Bytes{'o', 'l', 'd'});
        argv->insert(argv->end(), {"-o", out, in});
        const ChildResult run = fixtures::RunChild(*argv);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(WithoutStraceNotes(run.err), "");
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(ReadFileBytes(out), saved);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
    }
}

TEST_F(CliRun, BatchNeverWritesAMapOverItself) {
    WriteMap(kMapText, in);
    const Bytes before = ReadFileBytes(in);
    // Three spellings of the map's own folder. A comparison of path texts would miss the last two,
    // so the refusal has to go by the file that the paths lead to.
    for (const std::string& folder :
         {dir.path().string(), dir.path().string() + "/", dir.path().string() + "/."}) {
        SCOPED_TRACE(folder);
        const ChildResult run = Cli({"-b", "2", "--out-dir", folder, in});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("lumivex-cli: '" + in + "' would be written over itself", 0), 0u) << run.err;
        // The map's bytes are compared in full. At factor 2 the lighting would have changed, so an
        // overwritten map could not pass for the old one.
        EXPECT_EQ(ReadFileBytes(in), before);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp"}));
    }
}

// An output that a link or hard link leads to another map, or to another
// output, is refused before any map is read: the maps, the folder and its
// links stay as they were.
TEST_F(CliRun, BatchNeverWritesThroughALinkToAnotherMapOrCopy) {
    namespace fs = std::filesystem;
    // link prepares the folders after the three maps are written and before the program runs. Its
    // reason is a pattern, filled in by Substitute once the case's folders exist.
    struct LinkCase {
        const char* name;
        std::function<void(const fs::path& in_dir, const fs::path& out_dir)> link;
        std::string reason;  // "<in>" and "<out>" stand for the two folders
    };
    const LinkCase cases[] = {
        {"a link to another map",
         [](const fs::path& in_dir, const fs::path& out_dir) {
             // Writing the copy of a.bsp through this link would replace or change b.bsp, a map
             // that the same batch still has to read.
             fs::create_symlink(in_dir / "b.bsp", out_dir / "a.bsp");
         },
         "'<in>/a.bsp' would be written to '<out>/a.bsp', which is the map '<in>/b.bsp'; choose another "
         "--out-dir"},
        {"a hard link to another map",
         [](const fs::path& in_dir, const fs::path& out_dir) {
             // A hard link has no target to follow; the two names are equal entries for one file.
             // It can be recognised only by the file's identity and not by resolving the path.
             fs::create_hard_link(in_dir / "b.bsp", out_dir / "a.bsp");
         },
         "'<in>/a.bsp' would be written to '<out>/a.bsp', which is the map '<in>/b.bsp'; choose another "
         "--out-dir"},
        {"a chain of links to another map",
         [](const fs::path& in_dir, const fs::path& out_dir) {
             // c.bsp leads to hop.bsp and that to the map, so looking at one step alone would find
             // a file in the output folder and miss the map behind it.
             fs::create_symlink(in_dir / "b.bsp", out_dir / "hop.bsp");
             fs::create_symlink(out_dir / "hop.bsp", out_dir / "c.bsp");
         },
         "'<in>/c.bsp' would be written to '<out>/c.bsp', which is the map '<in>/b.bsp'; choose another "
         "--out-dir"},
        {"two copies through a link to one file",
         [](const fs::path&, const fs::path& out_dir) {
             fixtures::WriteFileBytes(out_dir / "a.bsp", Bytes{'o', 'l', 'd'});
             // No map is hit here: the copies of a.bsp and c.bsp would land in one file, and the
             // one written later would replace the other.
             fs::create_symlink(out_dir / "a.bsp", out_dir / "c.bsp");
         },
         "'<in>/a.bsp' and '<in>/c.bsp' would both be written to one file: '<out>/a.bsp' and '<out>/c.bsp' "
         "are the same file"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works in a folder tree of its own, so the links of one case are not in the way
        // of the next.
        const ScratchDir root;
        const fs::path in_dir = root.path() / "in";
        const fs::path out_dir = root.path() / "out";
        fs::create_directories(in_dir);
        fs::create_directories(out_dir);
        // The one lighting byte is the first letter of the map's name, which makes the three maps
        // differ: a map that was replaced by another is noticed by its bytes.
        for (const char* name : {"a.bsp", "b.bsp", "c.bsp"}) {
            SmallMap(kMapText)
                .Lump(LUMP_LIGHTING, Bytes(1, static_cast<std::uint8_t>(name[0])))
                .WriteTo(in_dir / name);
        }
        c.link(in_dir, out_dir);
        // Every name in both folders, with the bytes it leads to.
        std::map<fs::path, Bytes> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root.path())) {
            if (!entry.is_directory()) {
                files[entry.path()] = ReadFileBytes(entry.path());
            }
        }

        // All three maps go into one batch with three jobs. The refusal concerns a single pair,
        // but nothing may be written for the others either, which is why standard output must be
        // empty.
        const ChildResult run =
            Cli({"-b", "2", "--jobs", "3", "--out-dir", out_dir.string(), (in_dir / "a.bsp").string(),
                 (in_dir / "b.bsp").string(), (in_dir / "c.bsp").string()});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  "lumivex-cli: " + Substitute(c.reason, in_dir.string(), out_dir.string()));
        std::size_t count = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root.path())) {
            if (!entry.is_directory()) {
                ++count;
                // Reads through links as the first pass did. A name that is new compares with the
                // empty entry that the lookup adds, and a name that has vanished leaves count
                // lower than the number recorded.
                EXPECT_EQ(ReadFileBytes(entry.path()), files[entry.path()]) << entry.path();
            }
        }
        EXPECT_EQ(count, files.size());
    }
}

// Text from a map never reaches the terminal raw: a control byte is shown
// as \xHH in every human-readable line, and the JSON summary keeps it.
TEST_F(CliRun, ControlBytesFromAMapAreShownEscaped) {
    // Holds the bytes ESC, BEL, TAB and DEL, sequences that a terminal would act on. DEL is
    // included because it lies above the printable range, where a test for values below 0x20 alone
    // would let it through.
    const std::string sky = "\x1b]0;owned\x07\x1b[2J\ttab\x7f";
    const std::string shown = "\\x1b]0;owned\\x07\\x1b[2J\\x09tab\\x7f";
    WriteMap("{\n\"classname\" \"worldspawn\"\n\"skyname\" \"" + sky + "\"\n}\n", in);
    const std::string out = (dir / "out.bsp").string();
    const struct {
        std::vector<std::string> args;
        std::string line;  // the line that names the sky, escaped
    } cases[] = {
        {{"--info", in}, "Sky name:        \"" + shown + "\""},
        {{"-o", out, in}, "Wrote " + out + " (brightness 1.0, sky name \"" + shown + "\")"},
        {{"--out-dir", batch.path().string(), in},
         "Wrote " + (batch / "in.bsp").string() + " (brightness 1.0, sky name \"" + shown + "\")"},
    };
    // Checks the escaped line and then searches the whole output for the raw bytes, so a second
    // place that printed the name unescaped would fail too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ChildResult run = Cli(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.line + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find_first_of("\x1b\x07\t\x7f"), std::string::npos) << run.out;
    }
    // The copy keeps the bytes, and JSON escapes them its own way.
    EXPECT_NE(FileText(out).find("\"skyname\" \"" + sky + "\""), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(Cli({"--info", "--json", in}).out)["sky_name"], sky);

    // A path is shown the same way where it names a failed map or a usage
    // error; DEL, since Windows takes no byte below 0x20 in a file name.
    const std::string odd = (dir / "odd\x7fname").string();
    const std::string odd_shown = (dir / "odd\\x7fname").string();
    // No file of this name is created, so the map fails with status 1. The name stands in the line
    // twice, as the prefix and inside the message, and both have to be escaped.
    ChildResult failed = Cli({"--out-dir", batch.path().string(), odd});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              odd_shown + ": Error: Error opening " + odd_shown + ": No such file or directory\n");
    failed = Cli({"-o", odd + "/", in});
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.err.substr(0, failed.err.find('\n')),
              "lumivex-cli: -o/--output must end with a file name, not '" + odd_shown + "/'");

    // An error that quotes a key from the map.
    WriteMap("{\n\"classname\" \"worldspawn\"\n\"\x1b[31mnote\" say\"hi\n}\n", in);
    const ChildResult run = Cli({"-o", out, in});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        "Error: Entity 0, key \"\\x1b[31mnote\": the value holds a double quote, which would end it early "
        "in the map\n");
}

TEST_F(CliRun, InfoOnSeveralMapsPrintsEachInTurn) {
    const std::string other = (dir / "other.bsp").string();
    WriteMap(kMapText, in);
    SmallMap("{\n\"classname\" \"worldspawn\"\n}\n").Lump(LUMP_LIGHTING, {}).WriteTo(other);
    const ChildResult first = Cli({"--info", in});
    const ChildResult second = Cli({"--info", other});
    const ChildResult both = Cli({"--info", in, other});
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.err, "");
    // Several summaries are the single ones unchanged, with one empty line between them and none
    // after the last.
    EXPECT_EQ(both.out, first.out + "\n" + second.out);
    EXPECT_NE(second.out.find("Map:             " + other + "\n"), std::string::npos);
}

// Each map on its own: one that cannot be read is reported with its name in
// front, the others are still described in the order given, and the exit
// status is 1. One map alone is reported the same way.
TEST_F(CliRun, InfoReportsAnUnreadableMapByNameAndDescribesTheOthers) {
    const std::string cut = WriteMapAndACutCopy();
    const std::string old = (dir / "old.bsp").string();
    SmallMap(kMapText).Version(29).WriteTo(old);
    const std::string missing = (dir / "missing.bsp").string();
    // The output for the good map alone serves as the expected text, and the check that follows
    // keeps an empty string from making the comparison below meaningless.
    const std::string described = Cli({"--info", in}).out;
    ASSERT_FALSE(described.empty());

    const std::string cut_error = cut + ": Error: CopyLump: models lump reaches past the end of the file\n";
    const std::string old_error = old + ": Error: " + old + " is version 29, not 30\n";
    const std::string missing_error =
        missing + ": Error: Error opening " + missing + ": No such file or directory\n";
    struct Case {
        // The good map is listed twice in the mixed case. The empty line must stand between the
        // two descriptions only: a map that failed in between leaves no gap on standard output.
        const char* name;
        std::vector<std::string> maps;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"one map cut short", {cut}, "", cut_error},
        {"one map of another version", {old}, "", old_error},
        {"bad maps around good ones",
         {cut, in, missing, in, old},
         described + "\n" + described,
         cut_error + missing_error + old_error},
        {"every map bad", {missing, cut}, "", missing_error + cut_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--info"};
        args.insert(args.end(), c.maps.begin(), c.maps.end());
        const ChildResult run = Cli(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// With --json a map that cannot be read is an object of its own, {"map",
// "error"}, among the others' summaries, and nothing goes to standard error.
TEST_F(CliRun, InfoAsJsonGivesAnErrorObjectForAnUnreadableMap) {
    const std::string cut = WriteMapAndACutCopy();
    const std::string missing = (dir / "missing.bsp").string();
    // In JSON the message stands without the "Error: " and the name in front that the text form
    // has, because the object holds the name under "map".
    const std::string cut_error = "CopyLump: models lump reaches past the end of the file";
    const std::string missing_error = "Error opening " + missing + ": No such file or directory";

    for (const std::vector<std::string>& maps :
         {std::vector<std::string>{cut}, std::vector<std::string>{in, cut, missing, in}}) {
        SCOPED_TRACE(maps.size());
        std::vector<std::string> args = {"--info", "--json"};
        args.insert(args.end(), maps.begin(), maps.end());
        const ChildResult run = Cli(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "");
        std::vector<nlohmann::json> lines;
        std::istringstream out(run.out);
        for (std::string line; std::getline(out, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        // One line for each map given, also for those that failed, so the index of a line is the
        // index of its map in the loop below. It is asserted because that loop indexes by
        // position.
        ASSERT_EQ(lines.size(), maps.size()) << run.out;
        for (std::size_t i = 0; i < maps.size(); ++i) {
            EXPECT_EQ(lines[i]["map"], maps[i]);
            if (maps[i] == in) {
                EXPECT_EQ(lines[i]["sky_name"], "desert");
                EXPECT_FALSE(lines[i].contains("error"));
            } else {
                // Exactly "map" and "error": an unreadable map must not bring half-filled summary
                // fields with it.
                EXPECT_EQ(lines[i].size(), 2u) << lines[i];
                EXPECT_EQ(lines[i]["error"], maps[i] == cut ? cut_error : missing_error);
            }
        }
    }
}

TEST_F(CliRun, RenderLooksForWadFilesInEachWadDirInTurn) {
    // The map names tex.wad, which lies only in the --out-dir scratch folder
    // (as a second --wad-dir); the centre pixel is its colour through the
    // texture curve, or the neutral grey without it.
    fixtures::FaceMap map;
    // The map gives the WAD file with folders in backslashes, and the file lies directly in the
    // searched folder. Only the last part of the path can have been used to find it.
    map.Entities(
        "{\n\"classname\" \"worldspawn\"\n\"wad\" \"\\valve\\tex.wad\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
    map.Texture({"brick1", 16, 16, {}, {}}).Face(fixtures::WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
    map.Lighting(Bytes(17 * 17 * 3, 255)).Builder().WriteTo(in);
    // The texture is called BRICK1 here and brick1 in the map, so it has to be matched without
    // regard to case. Its pixels are all index 0, the one palette colour given, so the pixel at
    // the centre does not depend on how the texture is placed.
    fixtures::WriteFileBytes(batch.path() / "tex.wad",
                             fixtures::WadFile({{"BRICK1", 16, 16, Bytes(16 * 16, 0), {{60, 120, 180}}}}));
    // The first --wad-dir does not have the file, and the search has to go on to the second.
    // Without folders the wall is drawn in grey, with three equal channels.
    ExpectRenderedCentres({
        {{}, {147, 147, 147}},
        {{"--wad-dir", dir.path().string(), "--wad-dir", batch.path().string()}, {80, 140, 193}},
    });
}

TEST_F(CliRun, RenderDrawsTheSkyThatSNamesElseTheMaps) {
    // A sky wall ahead; only "desert" has images beside the map, its rt red.
    fixtures::FaceMap map;
    map.Entities(
        "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"cloudy\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
    map.Texture({"sky", 16, 16, {}, {}}).Face(fixtures::WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
    // The lighting is all 0. The expected sky colours are bright all the same, which shows that
    // the sky is drawn without the lightmap.
    map.Lighting(Bytes(17 * 17 * 3, 0)).Builder().WriteTo(in);
    std::filesystem::create_directories(dir.path() / "gfx" / "env");
    // Gives the six sides two colours, with "rt" the only red one. A red centre therefore proves
    // which side lies ahead of the camera, and a mix-up of the sides would show the dark grey.
    for (const char* side : {"rt", "bk", "lf", "ft", "up", "dn"}) {
        const std::array<std::uint8_t, 3> colour = std::string(side) == "rt"
                                                       ? std::array<std::uint8_t, 3>{220, 10, 10}
                                                       : std::array<std::uint8_t, 3>{9, 9, 9};
        fixtures::WriteFileBytes(dir.path() / "gfx" / "env" / (std::string("desert") + side + ".bmp"),
                                 fixtures::BmpFile({1, 1, {colour}}));
    }
    // "cloudy" has no images and an empty name asks for none, so both get the same plain colour.
    // Only the name given with -s finds the files.
    ExpectRenderedCentres({
        {{}, {112, 146, 190}},
        {{"-s", "desert"}, {220, 10, 10}},
        {{"-s", ""}, {112, 146, 190}},
    });
}

TEST_F(CliRun, RenderWritesWhatTheRendererDrawsAndSaysSo) {
    // A wall in front of the player start; 10 of its 867 lighting bytes
    // are 250, which clamps from 1.1 on, the rest 150, which never clamps
    // below 1.8.
    fixtures::FaceMap map;
    map.Entities(
        "{\n\"classname\" \"worldspawn\"\n}\n"
        "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
    map.Texture({"plain", 16, 16, {}, {}}).Face(fixtures::WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f));
    Bytes lighting(867, 150);
    // 10 of 867 bytes are 1.15 percent. At 1.3 and 1.7 these ten alone are above 255, since 150 *
    // 1.7 is 255 and not more; at 2.0 the 150s reach 300 and the share is 100 percent.
    std::fill(lighting.begin(), lighting.begin() + 10, std::uint8_t{250});
    map.Lighting(lighting).Builder().WriteTo(in);
    const std::string png = (dir / "out.png").string();

    // position, view, sizes and switches repeat in the renderer's terms what options say to the
    // program, so the two have to be kept in step within a case. split comes last with a default
    // because a single case uses it.
    struct RenderCase {
        std::vector<std::string> options;
        PreviewView view;
        std::int32_t width;
        std::int32_t height;
        std::int32_t position;
        bool clipping;
        std::string said;  // what follows the picture's name
        bool split = false;
    };
    const RenderCase cases[] = {
        {{},
         PreviewView::kStart,
         1024,
         768,
         10,
         false,
         " (start view, 1024x768, brightness 1.0, 0.00% of lighting bytes above 255)\n"},
        {{"-b", "1.3", "--view", "top", "--size", "64x48", "--show-clipping"},
         PreviewView::kTop,
         64,
         48,
         13,
         true,
         " (top view, 64x48, brightness 1.3, 1.15% of lighting bytes above 255)\n"},
        {{"-p", "20", "--size", "16x8192", "--view", "start"},
         PreviewView::kStart,
         16,
         8192,
         20,
         false,
         " (start view, 16x8192, brightness 2.0, 100.00% of lighting bytes above 255)\n"},
        {{"-b", "1.7", "--split", "--size", "64x48", "--show-clipping"},
         PreviewView::kStart,
         64,
         48,
         17,
         true,
         " (start view, 64x48, left as loaded, right, brightness 1.7, 1.15% of lighting bytes above 255)\n",
         true},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.said);
        // The full range: the pictures and shares the renderer drew before the limit.
        std::vector<std::string> args = {"--render", png, "--visible-limit", "255"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in);
        const ChildResult run = Cli(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "Wrote " + png + c.said);
        // The picture is written over that of the case before. The listing shows that no temporary
        // file stays beside it and that the map is still there.
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.png"}));

        const DecodedPng picture = DecodePng(png);
        const std::vector<std::uint8_t>& decoded = picture.rgb;
        // The size is asserted before the pixels are compared, so that a wrong size is named as
        // such and not only as unequal pixels.
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.channels, 3);

        // The order is fixed: the load fills the shared state, the scene is built from it and
        // drawn, and the map is released before the next case loads it again.
        LoadMapForEditing(in.c_str(), "in.bsp");
        const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
        const RgbImage expected =
            RenderPreview(scene, CameraFor(scene, c.view, c.width, c.height), c.width, c.height,
                          FactorOfPosition(c.position), LightingCurve{}, c.clipping, 0, c.split);
        EXPECT_TRUE(decoded == expected.pixels);
        ReleaseMap();
    }
}

// A picture is never written over its map, by whatever name leads there;
// the refusal names both and reads and writes nothing.
TEST_F(CliRun, RenderNeverWritesOverItsMap) {
    WriteMap(kMapText, in);
    const Bytes before = ReadFileBytes(in);
    const std::string link = (dir / "link.bsp").string();
    const std::string hard = (dir / "hard.bsp").string();
    std::filesystem::create_symlink(in, link);
    std::filesystem::create_hard_link(in, hard);
    const struct {
        const char* name;
        // The refusal must come before rendering. In the second case an option stands between the
        // picture and the map, so the check cannot rest on the two arguments being neighbours.
        std::vector<std::string> args;
        std::string picture;
    } cases[] = {
        {"the map itself", {"--render", in, in}, in},
        {"the map given again after an option", {"--render", in, "-b", "1.5", in}, in},
        {"a link to the map", {"--render", link, in}, link},
        {"a hard link to the map", {"--render", hard, in}, hard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult run = Cli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "lumivex-cli: --render '" + c.picture +
                                                             "' is the map '" + in +
                                                             "'; the picture would be written over it");
        // Both links lead to the same file, so reading in shows damage done through either of
        // them. The listing shows that a link was not replaced by a picture.
        EXPECT_EQ(ReadFileBytes(in), before);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"hard.bsp", "in.bsp", "link.bsp"}));
    }
}

// Folder and file names outside any one code page, which the Windows build
// must find, name and write whatever the system's code page is. Each
// command's copy is compared with the one an ASCII path gives.
TEST_F(CliRun, FolderAndFileNamesOutsideAnyCodePage) {
    struct NameCase {
        const char* name;
        const char* folder;
        const char* file;
    };
    const NameCase cases[] = {
        {"Cyrillic", "карты", "уровень"},
        {"CJK, two folders", "地图/关卡", "地图"},
        {"emoji", "🗺 maps", "😀"},
        {"Turkish dotted capital I", "İzmir", "İstanbul"},
    };
    WriteMap(kMapText, in);
    // Made from the plain path before the loop. The maps in the loop have the same contents, so
    // their copies must have the same bytes whatever the path is called.
    const Bytes saved = WorkflowSave(13, "night");
    const std::string ascii_png = (capture / "ascii.png").string();
    ASSERT_EQ(Cli({"--render", ascii_png, "--size", "64x48", in}).status, 0);

    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = dir / c.folder;
        // Creates all levels, since one of the cases names a folder within a folder.
        std::filesystem::create_directories(folder);
        const std::string map = (folder / (std::string(c.file) + ".bsp")).string();
        WriteMap(kMapText, map);

        // The name has no dot, so the program has to append ".bsp" to a name outside ASCII, and it
        // has a blank in it as well.
        const std::string out = (folder / (std::string(c.file) + " copy")).string();
        ChildResult run = Cli({"-b", "1.3", "-s", "night", "-o", out, map});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Wrote " + out + ".bsp (brightness 1.3, sky name \"night\")\n");
        EXPECT_EQ(ReadFileBytes(out + ".bsp"), saved);

        // Opens the copy that was just written by its full name, which shows that the name on disk
        // is the one the program printed. Only the first line, with the path, is compared.
        run = Cli({"--info", out + ".bsp"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "Map:             " + out + ".bsp\n");
        run = Cli({"--info", "--json", map});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(nlohmann::json::parse(run.out)["map"], map);

        const std::string png = (folder / (std::string(c.file) + ".png")).string();
        run = Cli({"--render", png, "--size", "64x48", map});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find(" (")), "Wrote " + png);
        EXPECT_EQ(ReadFileBytes(png), ReadFileBytes(ascii_png));

        // The output folder has a name of the same kind and must exist before the batch starts,
        // since a missing --out-dir is refused.
        const std::filesystem::path out_dir = batch / c.folder;
        std::filesystem::create_directories(out_dir);
        run = Cli({"-b", "1.3", "-s", "night", "--out-dir", out_dir.string(), map});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string copy = (out_dir / (std::string(c.file) + ".bsp")).string();
        EXPECT_EQ(run.out, "Wrote " + copy + " (brightness 1.3, sky name \"night\")\n");
        EXPECT_EQ(ReadFileBytes(copy), saved);

        // A message names the path as it is.
        const std::string missing = (folder / "нет.bsp").string();
        run = Cli({"--info", missing});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, missing + ": Error: Error opening " + missing + ": No such file or directory\n");
    }
}

// Past the 260 characters a Windows path may otherwise have, in folders
// with names outside the code page.
TEST_F(CliRun, PathsLongerThan260Characters) {
    std::filesystem::path folder = dir.path();
    while (folder.string().size() < 300) {
        folder /= "папка длинного пути";
    }
    std::filesystem::create_directories(folder);
    const std::string map = (folder / "in.bsp").string();
    WriteMap(kMapText, map);
    // The same map also goes to the short path, because WorkflowSave loads in for the expected
    // bytes.
    WriteMap(kMapText, in);
    const std::string out = (folder / "out.bsp").string();
    // Checks the premise: with a shorter path the test would pass without having tried what it is
    // for.
    ASSERT_GT(out.size(), 300u);

    ChildResult run = Cli({"-b", "0.7", "-o", out, map});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Wrote " + out + " (brightness 0.7, sky name \"desert\")\n");
    EXPECT_EQ(ReadFileBytes(out), WorkflowSave(7, std::nullopt));
    // Saved over: the temporary beside it and the rename take the long path too.
    run = Cli({"-b", "1.3", "-o", out, map});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(out), WorkflowSave(13, std::nullopt));
    // Counts the entries of the long folder: in.bsp and out.bsp, and no temporary file after two
    // saves.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);

    run = Cli({"--info", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "Map:             " + out + "\n");
}

TEST_F(CliRun, HelpAndVersion) {
    const ChildResult help = Cli({"--help"});
    EXPECT_EQ(help.status, 0);
    // The help must contain the same usage text that refused command lines print, so both are held
    // to the one constant.
    EXPECT_NE(help.out.find(kUsage), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--brightness"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const ChildResult version = Cli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("lumivex-cli ") + LUMIVEX_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

// The manual page documents every option --help lists, and no other:
// each .TP entry names its options, as "\-o" or "\-\-output".
TEST_F(CliRun, ManualPageDocumentsExactlyTheOptionsOfHelp) {
    const ChildResult help = Cli({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::set<std::string> in_help = NamesInHelp(help.out).options;
    const std::set<std::string> in_manual = NamesInManualPage(LUMIVEX_MANUAL_PAGE).options;
    // The list is written out so that an option lost from the help and the manual page at once is
    // still noticed. A new option has to be added here, in the help and on the manual page.
    EXPECT_EQ(in_help, (std::set<std::string>{"-h",
                                              "--help",
                                              "--version",
                                              "-o",
                                              "--output",
                                              "-p",
                                              "--position",
                                              "-b",
                                              "--brightness",
                                              "-s",
                                              "--sky",
                                              "--sky-bytes",
                                              "--out-dir",
                                              "--jobs",
                                              "--info",
                                              "--json",
                                              "--render",
                                              "--view",
                                              "--size",
                                              "--show-clipping",
                                              "--split",
                                              "--wad-dir",
                                              "--gamma",
                                              "--lift",
                                              "--auto-factor",
                                              "--export-lightmaps",
                                              "--import-lightmaps",
                                              "--in-place",
                                              "--settings",
                                              "--print-settings",
                                              "--lenient",
                                              "--visible-limit",
                                              "--keep-hue",
                                              "--only-box",
                                              "--only-texture",
                                              "--only-model",
                                              "--only-style",
                                              "--part"}));
    EXPECT_EQ(in_manual, in_help);
}

}  // namespace
}  // namespace lumivex
