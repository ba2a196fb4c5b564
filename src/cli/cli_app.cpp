// Argument handling and the save, render and batch commands of lumivex-cli.
#include "cli/cli_app.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <thread>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "adjust/map_summary.h"
#include "cli/batch.h"
#include "cli/child_process.h"
#include "cli/info_command.h"
#include "cli/lightmap_commands.h"
#include "cli/png_file.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "render/sky_cube.h"
#include "support/fatal_error.h"
#include "support/file_identity.h"
#include "support/file_names.h"
#include "support/path_text.h"
#include "support/terminal_text.h"

#ifndef LUMIVEX_VERSION
#define LUMIVEX_VERSION "unknown"
#endif

namespace lumivex::cli {

namespace {

constexpr const char* kUsage =
    "Usage: lumivex-cli [-p N | -b X | --auto-factor PCT] [--gamma G] [--lift A] [-s TEXT] -o OUTPUT INPUT\n"
    "       lumivex-cli [-p N | -b X | --auto-factor PCT] [--gamma G] [--lift A] [-s TEXT] --out-dir DIR "
    "[--jobs N] MAP...\n"
    "       lumivex-cli --info [--json] [--gamma G] [--lift A] MAP...\n"
    "       lumivex-cli --render OUTPUT.png [-p N | -b X | --auto-factor PCT] [--gamma G] [--lift A] [-s "
    "TEXT] "
    "[--view start|top] [--size WxH] [--show-clipping] [--split] [--wad-dir DIR]... MAP\n"
    "       lumivex-cli --export-lightmaps OUT.png [-p N | -b X] MAP\n"
    "       lumivex-cli --export-lightmaps [-p N | -b X] --out-dir DIR [--jobs N] MAP...\n"
    "       lumivex-cli --import-lightmaps IN.png [-s TEXT] -o OUTPUT MAP\n"
    "       lumivex-cli --import-lightmaps [-s TEXT] --out-dir DIR [--jobs N] MAP...\n";

class UsageFormatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, with a value that stops growing past limit so that a long
// run cannot overflow.
std::optional<std::int32_t> ParseDigits(const std::string& digits, std::int32_t limit) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    for (const char c : digits) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

// What the command line gave: an option it left out is empty.
struct Arguments {
    std::vector<std::string> inputs;
    std::optional<std::string> output;
    std::optional<std::string> out_dir;
    std::optional<std::string> jobs_text;
    std::optional<std::string> position_text;
    std::optional<std::string> brightness_text;
    std::optional<std::string> gamma_text;
    std::optional<std::string> lift_text;
    std::optional<std::string> auto_factor_text;
    std::optional<std::string> sky;
    std::optional<std::string> render;
    std::optional<std::string> export_lightmaps;
    std::optional<std::string> import_lightmaps;
    std::string view_text = "start";
    std::optional<std::string> size_text;
    bool info = false;
    bool json = false;
    bool show_clipping = false;
    bool split = false;
    std::vector<std::string> wad_dirs;
};

int UsageError(const std::string& reason) {
    std::cerr << "lumivex-cli: " << EscapeControlBytes(reason) << "\n"
              << kUsage << "Run 'lumivex-cli --help' for more information.\n";
    return EXIT_USAGE;
}

// A whole number of maps saved at once, 1 to MAX_JOBS.
std::optional<std::int32_t> ParseJobsText(const std::string& text) {
    const std::optional<std::int32_t> jobs = ParseDigits(text, MAX_JOBS);
    return jobs && *jobs > 0 ? jobs : std::nullopt;
}

}  // namespace

std::optional<PictureSize> ParseSizeText(const std::string& text) {
    const std::size_t cross = text.find('x');
    if (cross == std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::int32_t> width = ParseDigits(text.substr(0, cross), MAX_PICTURE_SIDE);
    const std::optional<std::int32_t> height = ParseDigits(text.substr(cross + 1), MAX_PICTURE_SIDE);
    if (!width || !height || *width < MIN_PICTURE_SIDE || *height < MIN_PICTURE_SIDE) {
        return std::nullopt;
    }
    return PictureSize{*width, *height};
}

void FlushStandardOutput() {
    errno = 0;
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout) {
        FatalError("Error writing standard output: %s", std::strerror(errno != 0 ? errno : EIO));
    }
}

std::string SavedSkyText() {
    return sky_text.empty() ? "no sky name" : "sky name \"" + EscapeControlBytes(sky_text) + "\"";
}

std::optional<std::int32_t> ParsePositionText(const std::string& text) {
    return ParseDigits(text, MAX_SLIDER_POSITION);
}

namespace {

// Digits, then optionally a point and 1 to decimals digits: the value in
// units of 10^-decimals, at most limit of them.
std::optional<std::int64_t> ParseDecimal(const std::string& text, std::int32_t decimals, std::int64_t limit) {
    const std::size_t point = text.find('.');
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    if (point != std::string::npos &&
        (fraction.empty() || fraction.size() > static_cast<std::size_t>(decimals))) {
        return std::nullopt;
    }
    std::int64_t scale = 1;
    for (std::int32_t i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    const std::optional<std::int32_t> units =
        ParseDigits(text.substr(0, point), static_cast<std::int32_t>(limit / scale));
    const std::optional<std::int32_t> parts = ParseDigits(fraction, static_cast<std::int32_t>(scale - 1));
    if (!units || (decimals > 0 && !parts)) {
        return std::nullopt;
    }
    const std::int64_t value = *units * scale + (decimals > 0 ? *parts : 0);
    return value <= limit ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Tenths with at most one digit after the point, from minimum to maximum.
std::optional<std::int32_t> ParseTenths(const std::string& text, std::int32_t minimum, std::int32_t maximum) {
    const std::optional<std::int64_t> tenths = ParseDecimal(text, 1, maximum);
    if (!tenths || *tenths < minimum) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*tenths);
}

}  // namespace

std::optional<std::int32_t> ParseBrightnessText(const std::string& text) {
    return ParseTenths(text, MIN_SLIDER_POSITION, MAX_SLIDER_POSITION);
}

std::optional<std::int32_t> ParseGammaText(const std::string& text) {
    return ParseTenths(text, MIN_GAMMA_STEP, MAX_GAMMA_STEP);
}

std::optional<std::int32_t> ParseLiftText(const std::string& text) {
    const std::optional<std::int32_t> lift = ParseDigits(text, MAX_LIFT);
    return lift && *lift >= MIN_LIFT ? lift : std::nullopt;
}

std::vector<std::string> CurveArguments(const LightingCurve& curve) {
    return {"--gamma=" + GammaText(curve.gamma_step), "--lift=" + std::to_string(curve.lift)};
}

std::optional<std::int64_t> ParsePercentText(const std::string& text) {
    return ParseDecimal(text, CLIP_LIMIT_DECIMALS, MAX_CLIP_LIMIT_UNITS);
}

namespace {

std::string PositionRangeText() {
    return std::to_string(MIN_SLIDER_POSITION) + " to " + std::to_string(MAX_SLIDER_POSITION);
}

std::string FactorRangeText() {
    return FactorText(MIN_SLIDER_POSITION) + " to " + FactorText(MAX_SLIDER_POSITION);
}

std::string GammaRangeText() { return GammaText(MIN_GAMMA_STEP) + " to " + GammaText(MAX_GAMMA_STEP); }

std::string LiftRangeText() { return std::to_string(MIN_LIFT) + " to " + std::to_string(MAX_LIFT); }

std::string JobsRangeText() { return "1 to " + std::to_string(MAX_JOBS); }

std::string PictureSideRangeText() {
    return std::to_string(MIN_PICTURE_SIDE) + " to " + std::to_string(MAX_PICTURE_SIDE);
}

// An option whose value is kept only when the command line gives it, so
// that an empty value ("-s ''") stays apart from none at all.
CLI::Option* AddTextOption(CLI::App& app, const std::string& names, std::optional<std::string>& value,
                           const std::string& description) {
    return app.add_option_function<std::string>(
        names, [&value](const std::string& text) { value = text; }, description);
}

// With --out-dir the pictures are named after the maps, so the picture's
// name may be left out.
void DeclareLightmapOptions(CLI::App& app, Arguments& args) {
    AddTextOption(app, "--export-lightmaps", args.export_lightmaps,
                  "Write MAP's lightmaps as one PNG picture (docs/lightmaps.md) instead of a copy")
        ->type_name("OUT.png")
        ->expected(0, 1);
    AddTextOption(app, "--import-lightmaps", args.import_lightmaps,
                  "Write MAP's copy at factor 1.0 with the lightmaps of a picture that --export-lightmaps "
                  "wrote, edited or not")
        ->type_name("IN.png")
        ->expected(0, 1);
}

void DeclareOptions(CLI::App& app, Arguments& args) {
    const PictureSize default_size;
    AddTextOption(app, "-o,--output", args.output,
                  "The map to write; \".bsp\" is added when the file name has no '.'")
        ->type_name("OUTPUT");
    AddTextOption(app, "-p,--position", args.position_text,
                  "Slider position " + std::to_string(MIN_SLIDER_POSITION) + ".." +
                      std::to_string(MAX_SLIDER_POSITION) + " (factor = N / 10); default " +
                      std::to_string(DEFAULT_SLIDER_POSITION))
        ->type_name("N");
    AddTextOption(app, "-b,--brightness", args.brightness_text,
                  "Brightness factor " + FactorText(MIN_SLIDER_POSITION) + ".." +
                      FactorText(MAX_SLIDER_POSITION) + " with at most one digit after the point")
        ->type_name("X");
    AddTextOption(
        app, "--gamma", args.gamma_text,
        "Shadows: each lighting byte v becomes 255 * (v / 255)^(1 / G), rounded, before the factor; "
        "G is " +
            GammaRangeText() + " with at most one digit after the point; default " +
            GammaText(NEUTRAL_GAMMA_STEP))
        ->type_name("G");
    AddTextOption(app, "--lift", args.lift_text,
                  "Lift: after the shadows, v becomes A + v * (255 - A) / 255, the fraction dropped; A is a "
                  "whole number " +
                      LiftRangeText() + "; default " + std::to_string(NEUTRAL_LIFT))
        ->type_name("A");
    AddTextOption(
        app, "--auto-factor", args.auto_factor_text,
        "Instead of -p or -b: for each map the highest factor from 1.0 to 2.0 that clips at most PCT "
        "percent of its lighting bytes after the curve (0 to 100, at most " +
            std::to_string(CLIP_LIMIT_DECIMALS) + " digits after the point)")
        ->type_name("PCT");
    AddTextOption(app, "-s,--sky", args.sky,
                  "Sky name (first " + std::to_string(MAX_SKY_TEXT) +
                      " bytes); empty removes \"skyname\"; default: the sky name the map offers")
        ->type_name("TEXT");
    AddTextOption(app, "--out-dir", args.out_dir,
                  "Write each MAP's copy into the existing folder DIR under the MAP's file name, "
                  "several maps side by side")
        ->type_name("DIR");
    AddTextOption(
        app, "--jobs", args.jobs_text,
        "With --out-dir: how many maps are saved at once, " + JobsRangeText() + "; default: two per core")
        ->type_name("N");
    app.add_flag("--info", args.info, "Print a summary of each MAP instead of writing a copy");
    app.add_flag("--json", args.json, "With --info: each summary as one JSON object on a line");
    app.add_option("MAP", args.inputs, "The map, or with --out-dir or --info the maps, to read")
        ->required()
        ->type_name("");
    AddTextOption(app, "--render", args.render,
                  "Write a picture of MAP lit at the factor, as PNG, instead of a copy")
        ->type_name("OUTPUT.png");
    app.add_option("--view", args.view_text, "With --render: start (from the player start) or top")
        ->type_name("start|top");
    AddTextOption(app, "--size", args.size_text,
                  "With --render: picture width and height, each " + PictureSideRangeText() + "; default " +
                      std::to_string(default_size.width) + "x" + std::to_string(default_size.height))
        ->type_name("WxH");
    app.add_flag("--show-clipping", args.show_clipping,
                 "With --render: mark where the factor clips lighting at 255");
    app.add_flag("--split", args.split,
                 "With --render: the map as loaded on the left half, at the factor on the right");
    // One folder an occurrence, so that a folder never swallows the MAP after it.
    app.add_option("--wad-dir", args.wad_dirs,
                   "With --render: a folder to look in for WAD files after the map's own and the base "
                   "game's; may be given again")
        ->type_name("DIR")
        ->allow_extra_args(false);
    DeclareLightmapOptions(app, args);
}

// The options that make no sense together, or alone; CLI11 refuses them.
void DeclareConflicts(CLI::App& app) {
    const auto option = [&app](const char* name) { return app.get_option(name); };
    option("-p")->excludes(option("-b"));
    option("--auto-factor")->excludes(option("-p"));
    option("--auto-factor")->excludes(option("-b"));
    option("--out-dir")->excludes(option("-o"));
    option("--jobs")->needs(option("--out-dir"));
    option("--json")->needs(option("--info"));
    for (const char* name : {"-o", "-p", "-b", "--auto-factor", "-s", "--out-dir"}) {
        option("--info")->excludes(option(name));
    }
    for (const char* name : {"-o", "--info", "--out-dir"}) {
        option("--render")->excludes(option(name));
    }
    for (const char* name : {"--view", "--size", "--show-clipping", "--split", "--wad-dir"}) {
        option(name)->needs(option("--render"));
    }
    // The atlas holds the lighting as stored or at a factor: no curve and
    // no factor chosen for a clip share.
    for (const char* name :
         {"-o", "-s", "--info", "--render", "--import-lightmaps", "--auto-factor", "--gamma", "--lift"}) {
        option("--export-lightmaps")->excludes(option(name));
    }
    for (const char* name : {"-p", "-b", "--auto-factor", "--gamma", "--lift", "--info", "--render"}) {
        option("--import-lightmaps")->excludes(option(name));
    }
}

// The arguments, or the exit status when --help, --version or a refusal
// of CLI11's own ends the run here.
std::variant<Arguments, int> ParseArguments(int argc, const char* const* argv) {
    CLI::App app(
        "Changes the brightness and sky name of a BSP version 30 map and writes an "
        "adjusted copy.",
        "lumivex-cli");
    app.formatter(std::make_shared<UsageFormatter>());
    // "/maps/x.bsp" is a path, never an option, on every platform.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("lumivex-cli ") + LUMIVEX_VERSION);
    Arguments args;
    DeclareOptions(app, args);
    DeclareConflicts(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // Help and version reach standard output through its one final flush.
        std::ostringstream text;
        const int status = app.exit(e, text, std::cerr);
        std::cout << text.str();
        return status;
    } catch (const CLI::ParseError& e) {
        return UsageError(e.what());
    }
    return args;
}

// Each check gives the rule the arguments break, or nothing.
using Problem = std::optional<std::string>;

Problem ImportOutputProblem(const Arguments& args) {
    if (!args.import_lightmaps || args.output || args.out_dir) {
        return std::nullopt;
    }
    return "--import-lightmaps needs -o/--output, or --out-dir";
}

Problem NoOutputProblem(const Arguments& args) {
    if (args.output || args.out_dir || args.render || args.export_lightmaps) {
        return std::nullopt;
    }
    return "-o/--output, --out-dir, --render or --export-lightmaps is required unless --info is given";
}

// The option that writes the one map's output.
const char* SingleOutputOption(const Arguments& args) {
    if (args.render) {
        return "--render";
    }
    if (args.export_lightmaps && !args.out_dir) {
        return "--export-lightmaps";
    }
    return args.output ? "-o/--output" : nullptr;
}

Problem SeveralMapsProblem(const Arguments& args) {
    const char* option = SingleOutputOption(args);
    if (option == nullptr || args.inputs.size() == 1) {
        return std::nullopt;
    }
    return std::string(option) + " takes one map; write several with --out-dir";
}

Problem JobsProblem(const Arguments& args) {
    if (!args.jobs_text || ParseJobsText(*args.jobs_text)) {
        return std::nullopt;
    }
    return "--jobs must be a whole number from " + JobsRangeText() + ", not '" + *args.jobs_text + "'";
}

// An empty name or a folder's path would write a hidden ".bsp".
Problem OutputNameProblem(const Arguments& args) {
    if (!args.output || !FileNamePart(*args.output).empty()) {
        return std::nullopt;
    }
    return "-o/--output must end with a file name, not '" + *args.output + "'";
}

// The picture one map's command writes, and the option that names it.
std::optional<std::pair<std::string, std::string>> PictureWritten(const Arguments& args) {
    if (args.render) {
        return std::pair{std::string("--render"), *args.render};
    }
    if (args.export_lightmaps && !args.out_dir) {
        return std::pair{std::string("--export-lightmaps"), *args.export_lightmaps};
    }
    return std::nullopt;
}

// The picture one map's command writes or reads, and the option that names it.
std::optional<std::pair<std::string, std::string>> PictureNamed(const Arguments& args) {
    if (args.import_lightmaps && !args.out_dir) {
        return std::pair{std::string("--import-lightmaps"), *args.import_lightmaps};
    }
    return PictureWritten(args);
}

Problem PictureNameProblem(const Arguments& args) {
    const auto picture = PictureNamed(args);
    if (!picture || !FileNamePart(picture->second).empty()) {
        return std::nullopt;
    }
    return picture->first + " must end with a file name, not '" + picture->second + "'";
}

// A picture written over its own map would destroy the map, whichever
// name, link or hard link leads there.
Problem PictureOverMapProblem(const Arguments& args) {
    const auto picture = PictureWritten(args);
    if (!picture) {
        return std::nullopt;
    }
    const std::string& map = args.inputs.front();
    const std::optional<FileIdentity> identity = IdentityOfFile(picture->second);
    if (!identity || identity != IdentityOfFile(map)) {
        return std::nullopt;
    }
    return picture->first + " '" + picture->second + "' is the map '" + map +
           "'; the picture would be written over it";
}

// In a batch each map's picture is named after the map.
Problem BatchPictureNameProblem(const Arguments& args) {
    const bool exporting = args.export_lightmaps.has_value();
    const std::optional<std::string>& named = exporting ? args.export_lightmaps : args.import_lightmaps;
    if (!args.out_dir || !named || named->empty()) {
        return std::nullopt;
    }
    return std::string(exporting ? "--export-lightmaps" : "--import-lightmaps") +
           " takes no picture name with --out-dir, not '" + *named +
           "': each map's picture is DIR/<map name>.png";
}

// The copy written over the picture it is made from would lose the edit.
Problem ImportOverPictureProblem(const Arguments& args) {
    if (!args.import_lightmaps || !args.output) {
        return std::nullopt;
    }
    const std::string output = WithMapExtension(*args.output);
    const std::optional<FileIdentity> identity = IdentityOfFile(output);
    if (!identity || identity != IdentityOfFile(*args.import_lightmaps)) {
        return std::nullopt;
    }
    return "-o/--output '" + output + "' is the picture '" + *args.import_lightmaps +
           "'; the map would be written over it";
}

Problem SkyProblem(const Arguments& args) {
    if (!args.sky) {
        return std::nullopt;
    }
    const std::optional<std::string> refusal = SkyNameRefusal(*args.sky);
    return refusal ? Problem("-s/--sky is refused: " + *refusal) : std::nullopt;
}

Problem PositionProblem(const Arguments& args) {
    if (!args.position_text || ParsePositionText(*args.position_text)) {
        return std::nullopt;
    }
    return "-p/--position must be a whole number from " + PositionRangeText() + ", not '" +
           *args.position_text + "'";
}

Problem BrightnessProblem(const Arguments& args) {
    if (!args.brightness_text || ParseBrightnessText(*args.brightness_text)) {
        return std::nullopt;
    }
    return "-b/--brightness must be " + FactorRangeText() + " with at most one digit after the point, not '" +
           *args.brightness_text + "'";
}

Problem GammaProblem(const Arguments& args) {
    if (!args.gamma_text || ParseGammaText(*args.gamma_text)) {
        return std::nullopt;
    }
    return "--gamma must be " + GammaRangeText() + " with at most one digit after the point, not '" +
           *args.gamma_text + "'";
}

Problem LiftProblem(const Arguments& args) {
    if (!args.lift_text || ParseLiftText(*args.lift_text)) {
        return std::nullopt;
    }
    return "--lift must be a whole number from " + LiftRangeText() + ", not '" + *args.lift_text + "'";
}

Problem AutoFactorProblem(const Arguments& args) {
    if (!args.auto_factor_text || ParsePercentText(*args.auto_factor_text)) {
        return std::nullopt;
    }
    return "--auto-factor must be a percentage from 0 to 100 with at most " +
           std::to_string(CLIP_LIMIT_DECIMALS) + " digits after the point, not '" + *args.auto_factor_text +
           "'";
}

Problem ViewProblem(const Arguments& args) {
    if (!args.render || ParseViewName(args.view_text)) {
        return std::nullopt;
    }
    return "--view must be start or top, not '" + args.view_text + "'";
}

Problem WadDirProblem(const Arguments& args) {
    for (const std::string& dir : args.wad_dirs) {
        std::error_code error;
        if (!std::filesystem::is_directory(PathOfText(dir), error)) {
            return "--wad-dir must name an existing folder, not '" + dir + "'";
        }
    }
    return std::nullopt;
}

Problem SizeProblem(const Arguments& args) {
    if (!args.render || !args.size_text || ParseSizeText(*args.size_text)) {
        return std::nullopt;
    }
    return "--size must be WxH with each from " + PictureSideRangeText() + ", not '" + *args.size_text + "'";
}

using Check = Problem (*)(const Arguments&);

// The curve's options, which --info takes too.
constexpr Check kCurveChecks[] = {&GammaProblem, &LiftProblem};

// In the order they are made: the first rule broken is the one reported.
constexpr Check kChecks[] = {
    &ImportOutputProblem,      &NoOutputProblem,    &SeveralMapsProblem,    &JobsProblem,
    &OutputNameProblem,        &PictureNameProblem, &PictureOverMapProblem, &BatchPictureNameProblem,
    &ImportOverPictureProblem, &SkyProblem,         &PositionProblem,       &BrightnessProblem,
    &AutoFactorProblem,        &ViewProblem,        &SizeProblem,           &WadDirProblem,
};

template <std::size_t count>
Problem FirstProblem(const Check (&checks)[count], const Arguments& args) {
    for (const Check check : checks) {
        if (Problem problem = check(args)) {
            return problem;
        }
    }
    return std::nullopt;
}

// The checks made the form and every value good; these read them.
std::int32_t SliderPosition(const Arguments& args) {
    if (args.position_text) {
        return *ParsePositionText(*args.position_text);
    }
    if (args.brightness_text) {
        return *ParseBrightnessText(*args.brightness_text);
    }
    return DEFAULT_SLIDER_POSITION;
}

LightingCurve CurveOf(const Arguments& args) {
    LightingCurve curve;
    if (args.gamma_text) {
        curve.gamma_step = *ParseGammaText(*args.gamma_text);
    }
    if (args.lift_text) {
        curve.lift = *ParseLiftText(*args.lift_text);
    }
    return curve;
}

// The position given, or with --auto-factor the one the loaded map allows.
std::int32_t PositionForLoadedMap(const Arguments& args, std::int32_t position, const LightingCurve& curve) {
    if (!args.auto_factor_text) {
        return position;
    }
    return AutoFactorPositionOfLoadedMap(curve, *ParsePercentText(*args.auto_factor_text));
}

// What a line that says what was written adds after the factor: how
// --auto-factor chose it, and the curve unless it is neutral.
std::string SettingsText(const Arguments& args, const LightingCurve& curve) {
    std::string text;
    if (args.auto_factor_text) {
        text += " chosen for at most " + *args.auto_factor_text + "% clipped";
    }
    if (!curve.IsNeutral()) {
        text += ", gamma " + GammaText(curve.gamma_step) + ", lift " + std::to_string(curve.lift);
    }
    return text;
}

// Each save spends much of its time waiting for the disk to flush, so
// two per core keep the cores busy (measured in bench/README.md).
// RunInChildren keeps that default within 1..MAX_JOBS.
int JobCount(const Arguments& args) {
    return args.jobs_text ? *ParseJobsText(*args.jobs_text)
                          : 2 * static_cast<int>(std::thread::hardware_concurrency());
}

int RunSave(const Arguments& args, std::int32_t given_position) {
    const std::string& input = args.inputs.front();
    const std::string title = FileNamePart(input);
    // --auto-factor weighs every lighting byte before the save, so it loads
    // the whole map; otherwise only the entity text is held.
    if (args.auto_factor_text) {
        LoadMapForEditing(input.c_str(), title.c_str());
    } else {
        LoadMapForOneSave(input.c_str(), title.c_str());
    }
    const LightingCurve curve = CurveOf(args);
    const std::int32_t position = PositionForLoadedMap(args, given_position, curve);
    // Without -s the save keeps what the load offers, as the dialog's field does.
    const std::string sky = args.sky.value_or(sky_text);
    const std::string output = WithMapExtension(*args.output);
    // The one save of this run: nothing needs the map as loaded afterwards.
    SaveAdjustedMapAndRelease(position, sky, output, curve);

    std::cout << "Wrote " << EscapeControlBytes(output) << " (brightness " << FactorText(position)
              << SettingsText(args, curve) << ", " << SavedSkyText() << ")\n";
    return 0;
}

int RunRender(const Arguments& args, std::int32_t given_position) {
    const PreviewView view = *ParseViewName(args.view_text);
    const PictureSize size = args.size_text ? *ParseSizeText(*args.size_text) : PictureSize{};
    const std::string& input = args.inputs.front();
    const std::string title = FileNamePart(input);
    LoadMapForEditing(input.c_str(), title.c_str());
    const LightingCurve curve = CurveOf(args);
    const std::int32_t position = PositionForLoadedMap(args, given_position, curve);
    std::vector<std::filesystem::path> wad_dirs;
    for (const std::string& dir : args.wad_dirs) {
        wad_dirs.push_back(PathOfText(dir));
    }
    PreviewScene scene;
    RgbImage image;
    const float factor = FactorOfPosition(position);
    try {
        scene = BuildPreviewScene(LoadedMapFolder(), wad_dirs);
        if (args.sky) {
            scene.sky = LoadSkyCube(scene.asset_folders, *args.sky);
        }
        image = RenderPreview(scene, CameraFor(scene, view, size.width, size.height), size.width, size.height,
                              factor, curve, args.show_clipping, 0, args.split);
    } catch (const std::bad_alloc&) {
        FatalError("%s", NotEnoughMemoryToDraw(title).c_str());
    }
    WritePngFile(*args.render, image);
    std::cout << "Wrote " << EscapeControlBytes(*args.render) << " (" << args.view_text << " view, "
              << size.width << "x" << size.height << (args.split ? ", left as loaded, right" : "")
              << ", brightness " << FactorText(position) << SettingsText(args, curve) << ", "
              << ClippedShareText(ClippedLightingShare(scene, factor, curve))
              << " of lighting bytes clipped)\n";
    return 0;
}

// What --out-dir does with each map.
BatchKind BatchKindOf(const Arguments& args) {
    if (args.export_lightmaps) {
        return BatchKind::kExportLightmaps;
    }
    if (args.import_lightmaps) {
        return BatchKind::kImportLightmaps;
    }
    return BatchKind::kSave;
}

int RunBatchCommand(const Arguments& args, std::int32_t position) {
    BatchRequest batch;
    batch.kind = BatchKindOf(args);
    batch.inputs = args.inputs;
    batch.out_dir = *args.out_dir;
    batch.position = position;
    batch.curve = CurveOf(args);
    batch.auto_factor = args.auto_factor_text;
    batch.sky = args.sky;
    batch.jobs = JobCount(args);
    // The folder and the maps' names, still before any map is read.
    if (const std::optional<std::string> problem = CheckBatch(batch)) {
        return UsageError(*problem);
    }
    return RunBatch(batch);
}

int Dispatch(const Arguments& args) {
    const std::int32_t position = SliderPosition(args);
    if (args.render) {
        return RunRender(args, position);
    }
    if (args.out_dir) {
        return RunBatchCommand(args, position);
    }
    if (args.export_lightmaps) {
        return RunExportLightmaps(args.inputs.front(), *args.export_lightmaps, position);
    }
    if (args.import_lightmaps) {
        return RunImportLightmaps(args.inputs.front(), *args.import_lightmaps, args.sky, *args.output);
    }
    return RunSave(args, position);
}

int RunCommand(int argc, const char* const* argv) {
    const std::variant<Arguments, int> parsed = ParseArguments(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    const Arguments& args = std::get<Arguments>(parsed);
    if (const Problem problem = FirstProblem(kCurveChecks, args)) {
        return UsageError(*problem);
    }
    // CLI11 has refused every option --info does not take.
    if (args.info) {
        return RunInfo(args.inputs, args.json, CurveOf(args));
    }
    if (const Problem problem = FirstProblem(kChecks, args)) {
        return UsageError(*problem);
    }
    return Dispatch(args);
}

}  // namespace

int RunCli(int argc, const char* const* argv) {
    const int status = RunCommand(argc, argv);
    FlushStandardOutput();
    return status;
}

}  // namespace lumivex::cli
