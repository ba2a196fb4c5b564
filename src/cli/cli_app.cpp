// Argument handling, the save and --info commands of lumivex-cli.
#include "cli/cli_app.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "adjust/map_summary.h"
#include "bsp/bsp_format.h"
#include "cli/batch.h"
#include "cli/child_process.h"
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
    "[--show-clipping] MAP\n";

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

struct Arguments {
    std::vector<std::string> inputs;
    std::string output;
    std::string out_dir;
    std::string jobs_text;
    std::string position_text;
    std::string brightness_text;
    std::string sky;
    std::string render;
    std::string view_text = "start";
    std::string size_text;
    bool has_output = false;
    bool has_position = false;
    bool has_brightness = false;
    bool has_sky = false;
    bool has_out_dir = false;
    bool has_jobs = false;
    bool info = false;
    bool json = false;
    bool show_clipping = false;
};

int UsageError(const std::string& reason) {
    std::cerr << "lumivex-cli: " << EscapeControlBytes(reason) << "\n"
              << kUsage << "Run 'lumivex-cli --help' for more information.\n";
    return EXIT_USAGE;
}

// A fatal error while one map is described comes back as this, so that the
// map's report can name it.
struct UnreadableMap {
    std::string message;
};

void ThrowUnreadableMap(const std::string& message) { throw UnreadableMap{message}; }

// Puts the sink back however the description ends.
class FatalErrorsThrown {
  public:
    FatalErrorsThrown() : previous_(SetFatalErrorSink(&ThrowUnreadableMap)) {}
    ~FatalErrorsThrown() { SetFatalErrorSink(previous_); }
    FatalErrorsThrown(const FatalErrorsThrown&) = delete;
    FatalErrorsThrown& operator=(const FatalErrorsThrown&) = delete;

  private:
    FatalErrorSink previous_;
};

// The error with the map's name in front on standard error, or with --json
// an object {"map", "error"} on a line of standard output.
void ReportUnreadableMap(const std::string& input, const std::string& message, bool json) {
    if (!json) {
        std::cerr << input << ": " << FormatConsoleError(message) << std::flush;
        return;
    }
    nlohmann::ordered_json report;
    report["map"] = input;
    report["error"] =
        !message.empty() && message.back() == '\n' ? message.substr(0, message.size() - 1) : message;
    std::cout << report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

// One map's summary, or its report when it cannot be read; the exit status.
// Nothing else is loaded in this process afterwards, so whatever a refused
// load leaves in the core is never read.
int DescribeOneMap(const std::string& input, bool json) {
    std::string description;
    try {
        const FatalErrorsThrown thrown;
        LoadMapForEditing(input.c_str(), FileNamePart(input).c_str());
        description = json ? DescribeLoadedMapAsJson(input) + "\n" : DescribeLoadedMap(input);
    } catch (const UnreadableMap& failure) {
        ReportUnreadableMap(input, failure.message, json);
        return 1;
    }
    std::cout << description;
    return 0;
}

// Why a child gave no report of its own: it was killed, or never started.
std::string ChildFailure(const ChildOutcome& outcome) {
    std::string reason = outcome.err;
    if (!reason.empty() && reason.back() == '\n') {
        reason.pop_back();
    }
    return reason.empty() ? "failed with exit status " + std::to_string(outcome.status) : reason;
}

// Several maps each in a child process of its own, as the batch saves them:
// a map that cannot be read, or that brings its reader down, stops only its
// own description, and no map's state can reach the next. The reports come
// in the order given, a blank line between summaries, or with --json one
// object a line.
int DescribeInChildren(const Arguments& args) {
    std::vector<std::vector<std::string>> commands;
    for (const std::string& input : args.inputs) {
        std::vector<std::string> command = {"--info"};
        if (args.json) {
            command.push_back("--json");
        }
        command.insert(command.end(), {"--", input});
        commands.push_back(std::move(command));
    }
    bool all_described = true;
    bool described_before = false;
    const int jobs = static_cast<int>(std::thread::hardware_concurrency());
    RunInChildren(commands, jobs, [&](std::size_t index, const ChildOutcome& outcome) {
        all_described = all_described && outcome.exited && outcome.status == 0;
        // Status 1 is a report the child made itself, as DescribeOneMap does.
        if (outcome.exited && (outcome.status == 0 || outcome.status == 1)) {
            if (!args.json && described_before && !outcome.out.empty()) {
                std::cout << "\n";
            }
            described_before = described_before || !outcome.out.empty();
            std::cout << outcome.out;
            std::cerr << outcome.err << std::flush;
        } else {
            ReportUnreadableMap(args.inputs[index], ChildFailure(outcome), args.json);
        }
        FlushStandardOutput();
    });
    return all_described ? 0 : 1;
}

int RunInfo(const Arguments& args) {
    return args.inputs.size() == 1 ? DescribeOneMap(args.inputs.front(), args.json)
                                   : DescribeInChildren(args);
}

int RunSave(const Arguments& args, std::int32_t position) {
    const std::string& input = args.inputs.front();
    const std::string title = FileNamePart(input);
    LoadMapForEditing(input.c_str(), title.c_str());
    // Without -s the save keeps what the load offers, as the dialog's field does.
    const std::string sky = args.has_sky ? args.sky : sky_text;
    const std::string output = WithMapExtension(args.output);
    // The one save of this run: nothing needs the map as loaded afterwards.
    SaveAdjustedMapAndRelease(position, sky, output);

    std::cout << "Wrote " << EscapeControlBytes(output) << " (brightness " << FactorText(position) << ", ";
    if (sky_text.empty()) {
        std::cout << "no sky name)\n";
    } else {
        std::cout << "sky name \"" << EscapeControlBytes(sky_text) << "\")\n";
    }
    return 0;
}

// A picture written over its own map would destroy the map, whichever
// name, link or hard link leads there.
std::optional<std::string> RenderOverMapProblem(const std::string& picture, const std::string& map) {
    const std::optional<FileIdentity> identity = IdentityOfFile(picture);
    if (!identity || identity != IdentityOfFile(map)) {
        return std::nullopt;
    }
    return "--render '" + picture + "' is the map '" + map + "'; the picture would be written over it";
}

int RunRender(const Arguments& args, std::int32_t position, PreviewView view, const PictureSize& size) {
    const std::string& input = args.inputs.front();
    const std::string title = FileNamePart(input);
    LoadMapForEditing(input.c_str(), title.c_str());
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    const float factor = FactorOfPosition(position);
    const RgbImage image = RenderPreview(scene, CameraFor(scene, view, size.width, size.height), size.width,
                                         size.height, factor, args.show_clipping);
    WritePngFile(args.render, image);
    std::cout << "Wrote " << EscapeControlBytes(args.render) << " (" << args.view_text << " view, "
              << size.width << "x" << size.height << ", brightness " << FactorText(position) << ", "
              << ClippedShareText(ClippedLightingShare(scene, factor)) << " of lighting bytes clipped)\n";
    return 0;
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

std::string DescribeLoadedMap(const std::string& input) {
    const MapSummary summary = SummarizeLoadedMap();
    std::ostringstream out;
    out << "Map:             " << EscapeControlBytes(input) << "\n";
    if (summary.sky_text.empty()) {
        out << "Sky name:        (none)\n";
    } else {
        out << "Sky name:        \"" << EscapeControlBytes(summary.sky_text) << "\"\n";
    }

    out << "Entities:        " << summary.entity_count << "\n";
    out << "Light entities:  " << summary.light_count << " (";
    for (std::size_t c = 0; c < summary.lights.size(); ++c) {
        out << (c == 0 ? "" : ", ") << summary.lights[c].class_name << " " << summary.lights[c].count;
    }
    out << ")\n";

    out << "Lighting bytes:  " << summary.lighting_size;
    if (summary.lighting_size > 0) {
        char mean[32];
        std::snprintf(mean, sizeof mean, "%.2f", summary.lighting_mean);
        out << ", mean " << mean << ", " << summary.lighting_histogram[0] << " at 0, "
            << summary.lighting_histogram[255] << " at 255";
    }
    out << "\n";

    out << "Lump sizes (bytes):\n";
    for (const LumpInfo& info : lump_table) {
        char line[64];
        std::snprintf(line, sizeof line, "  %-15s %10lld\n", info.name,
                      static_cast<long long>(summary.lump_sizes[static_cast<std::size_t>(info.number)]));
        out << line;
    }

    // Only brighter positions can clamp.
    out << "Lighting bytes clamped at 255:\n";
    for (std::int32_t position = DEFAULT_SLIDER_POSITION + 1; position <= MAX_SLIDER_POSITION; ++position) {
        out << "  " << FactorText(position) << " (-p " << position
            << "): " << summary.clamped_bytes[static_cast<std::size_t>(position)] << "\n";
    }
    return out.str();
}

std::string DescribeLoadedMapAsJson(const std::string& input) {
    const MapSummary summary = SummarizeLoadedMap();
    nlohmann::ordered_json lights;
    for (const LightClassCount& light : summary.lights) {
        lights[light.class_name] = light.count;
    }
    nlohmann::ordered_json lump_sizes;
    for (const LumpInfo& info : lump_table) {
        lump_sizes[info.name] = summary.lump_sizes[static_cast<std::size_t>(info.number)];
    }
    nlohmann::ordered_json clamped;
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        clamped[FactorText(position)] = summary.clamped_bytes[static_cast<std::size_t>(position)];
    }
    nlohmann::ordered_json map;
    map["map"] = input;
    map["sky_name"] =
        summary.sky_text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(summary.sky_text);
    map["entities"] = summary.entity_count;
    map["light_entities"] = summary.light_count;
    map["light_entities_by_class"] = lights;
    map["lighting_bytes"] = summary.lighting_size;
    map["lighting_mean"] = summary.lighting_mean;
    map["lighting_histogram"] = summary.lighting_histogram;
    map["lump_sizes"] = lump_sizes;
    map["lighting_bytes_clamped_by_factor"] = clamped;
    // Map text is Windows-1252 bytes and a POSIX path any bytes; a byte
    // that is not UTF-8 becomes U+FFFD rather than failing the whole summary.
    return map.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

int RunCommand(int argc, const char* const* argv) {
    CLI::App app(
        "Changes the brightness and sky name of a BSP version 30 map and writes an "
        "adjusted copy.",
        "lumivex-cli");
    app.formatter(std::make_shared<UsageFormatter>());
    // "/maps/x.bsp" is a path, never an option, on every platform.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("lumivex-cli ") + LUMIVEX_VERSION);

    Arguments args;
    CLI::Option* output = app.add_option("-o,--output", args.output,
                                         "The map to write; \".bsp\" is added when the file "
                                         "name has no '.'")
                              ->type_name("OUTPUT");
    CLI::Option* position = app.add_option("-p,--position", args.position_text,
                                           "Slider position 0..20 (factor = N / 10); default 10")
                                ->type_name("N");
    CLI::Option* brightness =
        app.add_option("-b,--brightness", args.brightness_text,
                       "Brightness factor 0.0..2.0 with at most one digit after the point")
            ->type_name("X");
    CLI::Option* sky = app.add_option("-s,--sky", args.sky,
                                      "Sky name (first 63 bytes); empty removes \"skyname\"; default: "
                                      "the sky name the map offers")
                           ->type_name("TEXT");
    CLI::Option* out_dir = app.add_option("--out-dir", args.out_dir,
                                          "Write each MAP's copy into the existing folder DIR under "
                                          "the MAP's file name, several maps side by side")
                               ->type_name("DIR");
    CLI::Option* jobs = app.add_option("--jobs", args.jobs_text,
                                       "With --out-dir: how many maps are saved at once, 1 to 64; "
                                       "default: two per core")
                            ->type_name("N");
    CLI::Option* info =
        app.add_flag("--info", args.info, "Print a summary of each MAP instead of writing a copy");
    CLI::Option* json =
        app.add_flag("--json", args.json, "With --info: each summary as one JSON object on a line");
    app.add_option("MAP", args.inputs, "The map, or with --out-dir or --info the maps, to read")
        ->required()
        ->type_name("");
    CLI::Option* render =
        app.add_option("--render", args.render,
                       "Write a picture of MAP lit at the factor, as PNG, instead of a copy")
            ->type_name("OUTPUT.png");
    CLI::Option* view =
        app.add_option("--view", args.view_text, "With --render: start (from the player start) or top")
            ->type_name("start|top");
    CLI::Option* size = app.add_option("--size", args.size_text,
                                       "With --render: picture width and height, each 16 to 8192; "
                                       "default 1024x768")
                            ->type_name("WxH");
    CLI::Option* clipping = app.add_flag("--show-clipping", args.show_clipping,
                                         "With --render: mark where the factor clips lighting at 255");
    position->excludes(brightness);
    out_dir->excludes(output);
    jobs->needs(out_dir);
    json->needs(info);
    for (CLI::Option* option : {output, position, brightness, sky, out_dir}) {
        info->excludes(option);
    }
    for (CLI::Option* option : {output, sky, info, out_dir}) {
        render->excludes(option);
    }
    for (CLI::Option* option : {view, size, clipping}) {
        option->needs(render);
    }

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
    args.has_output = output->count() > 0;
    args.has_position = position->count() > 0;
    args.has_brightness = brightness->count() > 0;
    args.has_sky = sky->count() > 0;
    args.has_out_dir = out_dir->count() > 0;
    args.has_jobs = jobs->count() > 0;

    if (args.info) {
        return RunInfo(args);
    }
    const bool rendering = render->count() > 0;
    if (!args.has_output && !args.has_out_dir && !rendering) {
        return UsageError("-o/--output, --out-dir or --render is required unless --info is given");
    }
    if ((args.has_output || rendering) && args.inputs.size() > 1) {
        return UsageError(std::string(rendering ? "--render" : "-o/--output") +
                          " takes one map; write several with --out-dir");
    }
    // Each save spends much of its time waiting for the disk to flush, so
    // two per core keep the cores busy (measured in bench/README.md).
    int job_count = 2 * static_cast<int>(std::thread::hardware_concurrency());
    if (args.has_jobs) {
        const std::optional<std::int32_t> parsed = ParseDigits(args.jobs_text, MAX_JOBS);
        if (!parsed || *parsed == 0) {
            return UsageError("--jobs must be a whole number from 1 to " + std::to_string(MAX_JOBS) +
                              ", not '" + args.jobs_text + "'");
        }
        job_count = *parsed;
    }
    // An empty name or a folder's path would write a hidden ".bsp".
    if (args.has_output && FileNamePart(args.output).empty()) {
        return UsageError("-o/--output must end with a file name, not '" + args.output + "'");
    }
    if (rendering && FileNamePart(args.render).empty()) {
        return UsageError("--render must end with a file name, not '" + args.render + "'");
    }
    if (rendering) {
        if (const std::optional<std::string> problem =
                RenderOverMapProblem(args.render, args.inputs.front())) {
            return UsageError(*problem);
        }
    }
    if (args.has_sky) {
        if (const std::optional<std::string> refusal = SkyNameRefusal(args.sky)) {
            return UsageError("-s/--sky is refused: " + *refusal);
        }
    }
    std::int32_t slider = DEFAULT_SLIDER_POSITION;
    if (args.has_position) {
        const std::optional<std::int32_t> parsed = ParsePositionText(args.position_text);
        if (!parsed) {
            return UsageError("-p/--position must be a whole number from 0 to 20, not '" +
                              args.position_text + "'");
        }
        slider = *parsed;
    }
    if (args.has_brightness) {
        const std::optional<std::int32_t> parsed = ParseBrightnessText(args.brightness_text);
        if (!parsed) {
            return UsageError(
                "-b/--brightness must be 0.0 to 2.0 with at most one digit after the point, "
                "not '" +
                args.brightness_text + "'");
        }
        slider = *parsed;
    }
    if (rendering) {
        const std::optional<PreviewView> parsed_view = ParseViewName(args.view_text);
        if (!parsed_view) {
            return UsageError("--view must be start or top, not '" + args.view_text + "'");
        }
        PictureSize picture;
        if (size->count() > 0) {
            const std::optional<PictureSize> parsed = ParseSizeText(args.size_text);
            if (!parsed) {
                return UsageError("--size must be WxH with each from 16 to 8192, not '" + args.size_text +
                                  "'");
            }
            picture = *parsed;
        }
        return RunRender(args, slider, *parsed_view, picture);
    }
    if (!args.has_out_dir) {
        return RunSave(args, slider);
    }
    BatchRequest batch;
    batch.inputs = args.inputs;
    batch.out_dir = args.out_dir;
    batch.position = slider;
    if (args.has_sky) {
        batch.sky = args.sky;
    }
    // RunInChildren keeps the default within 1..MAX_JOBS.
    batch.jobs = job_count;
    if (const std::optional<std::string> problem = CheckBatch(batch)) {
        return UsageError(*problem);
    }
    return RunBatch(batch);
}

}  // namespace

int RunCli(int argc, const char* const* argv) {
    const int status = RunCommand(argc, argv);
    FlushStandardOutput();
    return status;
}

}  // namespace lumivex::cli
