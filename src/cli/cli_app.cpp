// Argument handling and the save, render and batch commands of lumivex-cli.
#include "cli/cli_app.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "cli/batch.h"
#include "cli/child_process.h"
#include "cli/info_command.h"
#include "cli/lightmap_commands.h"
#include "cli/png_file.h"
#include "render/preview_render.h"
#include "render/preview_scene.h"
#include "support/fatal_error.h"
#include "support/file_identity.h"
#include "support/file_names.h"
#include "support/terminal_text.h"

#ifndef LUMIVEX_VERSION
#define LUMIVEX_VERSION "unknown"
#endif

namespace lumivex::cli {

namespace {

constexpr const char* kUsage =
    "Usage: lumivex-cli [-p N | -b X] [-s TEXT] -o OUTPUT INPUT\n"
    "       lumivex-cli [-p N | -b X] [-s TEXT] --out-dir DIR [--jobs N] MAP...\n"
    "       lumivex-cli --info [--json] MAP...\n"
    "       lumivex-cli --render OUTPUT.png [-p N | -b X] [--view start|top] [--size WxH] "
    "[--show-clipping] MAP\n"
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
    std::optional<std::string> sky;
    std::optional<std::string> render;
    std::optional<std::string> export_lightmaps;
    std::optional<std::string> import_lightmaps;
    std::string view_text = "start";
    std::optional<std::string> size_text;
    bool info = false;
    bool json = false;
    bool show_clipping = false;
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

std::optional<std::int32_t> ParseBrightnessText(const std::string& text) {
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::int32_t tenths = 0;
    if (point != std::string::npos) {
        const std::string fraction = text.substr(point + 1);
        if (fraction.size() != 1 || !IsDigit(fraction[0])) {
            return std::nullopt;
        }
        tenths = fraction[0] - '0';
    }
    const std::optional<std::int32_t> units = ParseDigits(whole, MAX_SLIDER_POSITION / 10);
    if (!units) {
        return std::nullopt;
    }
    const std::int32_t position = *units * 10 + tenths;
    if (position > MAX_SLIDER_POSITION) {
        return std::nullopt;
    }
    return position;
}

namespace {

std::string PositionRangeText() {
    return std::to_string(MIN_SLIDER_POSITION) + " to " + std::to_string(MAX_SLIDER_POSITION);
}

std::string FactorRangeText() {
    return FactorText(MIN_SLIDER_POSITION) + " to " + FactorText(MAX_SLIDER_POSITION);
}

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
    DeclareLightmapOptions(app, args);
}

// The options that make no sense together, or alone; CLI11 refuses them.
void DeclareConflicts(CLI::App& app) {
    const auto option = [&app](const char* name) { return app.get_option(name); };
    option("-p")->excludes(option("-b"));
    option("--out-dir")->excludes(option("-o"));
    option("--jobs")->needs(option("--out-dir"));
    option("--json")->needs(option("--info"));
    for (const char* name : {"-o", "-p", "-b", "-s", "--out-dir"}) {
        option("--info")->excludes(option(name));
    }
    for (const char* name : {"-o", "-s", "--info", "--out-dir"}) {
        option("--render")->excludes(option(name));
    }
    for (const char* name : {"--view", "--size", "--show-clipping"}) {
        option(name)->needs(option("--render"));
    }
    for (const char* name : {"-o", "-s", "--info", "--render", "--import-lightmaps"}) {
        option("--export-lightmaps")->excludes(option(name));
    }
    for (const char* name : {"-p", "-b", "--info", "--render"}) {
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

Problem ViewProblem(const Arguments& args) {
    if (!args.render || ParseViewName(args.view_text)) {
        return std::nullopt;
    }
    return "--view must be start or top, not '" + args.view_text + "'";
}

Problem SizeProblem(const Arguments& args) {
    if (!args.render || !args.size_text || ParseSizeText(*args.size_text)) {
        return std::nullopt;
    }
    return "--size must be WxH with each from " + PictureSideRangeText() + ", not '" + *args.size_text + "'";
}

// In the order they are made: the first rule broken is the one reported.
constexpr Problem (*kChecks[])(const Arguments&) = {
    &ImportOutputProblem,
    &NoOutputProblem,
    &SeveralMapsProblem,
    &JobsProblem,
    &OutputNameProblem,
    &PictureNameProblem,
    &PictureOverMapProblem,
    &BatchPictureNameProblem,
    &ImportOverPictureProblem,
    &SkyProblem,
    &PositionProblem,
    &BrightnessProblem,
    &ViewProblem,
    &SizeProblem,
};

Problem FirstProblem(const Arguments& args) {
    for (const auto check : kChecks) {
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

// Each save spends much of its time waiting for the disk to flush, so
// two per core keep the cores busy (measured in bench/README.md).
// RunInChildren keeps that default within 1..MAX_JOBS.
int JobCount(const Arguments& args) {
    return args.jobs_text ? *ParseJobsText(*args.jobs_text)
                          : 2 * static_cast<int>(std::thread::hardware_concurrency());
}

int RunSave(const Arguments& args, std::int32_t position) {
    const std::string& input = args.inputs.front();
    const std::string title = FileNamePart(input);
    LoadMapForEditing(input.c_str(), title.c_str());
    // Without -s the save keeps what the load offers, as the dialog's field does.
    const std::string sky = args.sky.value_or(sky_text);
    const std::string output = WithMapExtension(*args.output);
    // The one save of this run: nothing needs the map as loaded afterwards.
    SaveAdjustedMapAndRelease(position, sky, output);

    std::cout << "Wrote " << EscapeControlBytes(output) << " (brightness " << FactorText(position) << ", "
              << SavedSkyText() << ")\n";
    return 0;
}

int RunRender(const Arguments& args, std::int32_t position) {
    const PreviewView view = *ParseViewName(args.view_text);
    const PictureSize size = args.size_text ? *ParseSizeText(*args.size_text) : PictureSize{};
    const std::string& input = args.inputs.front();
    const std::string title = FileNamePart(input);
    LoadMapForEditing(input.c_str(), title.c_str());
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    const float factor = FactorOfPosition(position);
    const RgbImage image = RenderPreview(scene, CameraFor(scene, view, size.width, size.height), size.width,
                                         size.height, factor, args.show_clipping);
    WritePngFile(*args.render, image);
    std::cout << "Wrote " << EscapeControlBytes(*args.render) << " (" << args.view_text << " view, "
              << size.width << "x" << size.height << ", brightness " << FactorText(position) << ", "
              << ClippedShareText(ClippedLightingShare(scene, factor)) << " of lighting bytes clipped)\n";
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
    // CLI11 has refused every option --info does not take.
    if (args.info) {
        return RunInfo(args.inputs, args.json);
    }
    if (const Problem problem = FirstProblem(args)) {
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
