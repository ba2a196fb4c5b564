// CLI11 declared from the table of options, its result checked, and the
// command made of it with every value read once.
#include "cli/command_line.h"

#include <array>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include <CLI/CLI.hpp>

#include "cli/arguments.h"
#include "cli/exit_status.h"
#include "cli/option_table.h"
#include "cli/settings_file.h"
#include "support/file_names.h"
#include "support/map_to_read.h"
#include "support/terminal_text.h"

#ifndef LUMIVEX_VERSION
#define LUMIVEX_VERSION "unknown"
#endif

namespace lumivex::cli {

int UsageError(const std::string& reason) {
    std::cerr << "lumivex-cli: " << EscapeControlBytes(reason) << "\n"
              << UsageText() << "Run 'lumivex-cli --help' for more information.\n";
    return EXIT_USAGE;
}

namespace {

using enum OptionId;

class UsageFormatter : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App* /*app*/, std::string /*name*/) const override {
        return UsageText();
    }
};

// A value kept only when the command line gives it, so that an empty value
// ("-s ''") stays apart from none at all.
CLI::Option* AddText(CLI::App& app, const OptionRow& row, Arguments& args) {
    return app
        .add_option_function<std::string>(
            row.names, [&args, id = row.id](const std::string& text) { StoreText(args, id, text); },
            row.help())
        ->type_name(row.type_name);
}

// Each occurrence stored apart, so that a value never swallows the MAP after it.
CLI::Option* AddRepeated(CLI::App& app, const OptionRow& row, Arguments& args) {
    return app
        .add_option_function<std::vector<std::string>>(
            row.names,
            [&args, id = row.id](const std::vector<std::string>& texts) {
                for (const std::string& text : texts) {
                    StoreText(args, id, text);
                }
            },
            row.help())
        ->type_name(row.type_name)
        ->allow_extra_args(false);
}

// The row's option as CLI11 takes it. The forms that only one row has
// (--view's default, the maps) bind that row's field.
CLI::Option* Declare(CLI::App& app, const OptionRow& row, Arguments& args) {
    switch (row.form) {
        case ValueForm::kHelpFlag: return app.set_help_flag(row.names, row.help());
        case ValueForm::kVersionFlag:
            return app.set_version_flag(row.names, std::string("lumivex-cli ") + LUMIVEX_VERSION, row.help());
        case ValueForm::kFlag: return app.add_flag(row.names, *FlagOf(args, row.id), row.help());
        case ValueForm::kText: return AddText(app, row, args);
        case ValueForm::kTextOrNone: return AddText(app, row, args)->expected(0, 1);
        case ValueForm::kTextOrStart:
            return app.add_option(row.names, args.view_text, row.help())->type_name(row.type_name);
        case ValueForm::kRepeated: return AddRepeated(app, row, args);
        case ValueForm::kPositional:
            return app.add_option(row.names, args.inputs, row.help())->type_name(row.type_name);
    }
    return nullptr;
}

// The options that make no sense together, or alone; CLI11 refuses them.
void DeclareConflicts(const std::array<CLI::Option*, OPTION_COUNT>& options) {
    for (const OptionRow& row : OptionTable()) {
        CLI::Option* option = options[static_cast<std::size_t>(row.id)];
        for (const OptionRow& other : OptionTable()) {
            CLI::Option* other_option = options[static_cast<std::size_t>(other.id)];
            if ((row.excludes & OptionBit(other.id)) != 0) {
                option->excludes(other_option);
            }
            if ((row.needs & OptionBit(other.id)) != 0) {
                option->needs(other_option);
            }
        }
    }
}

// The options the command line gives.
OptionSet GivenOptions(const std::array<CLI::Option*, OPTION_COUNT>& options) {
    OptionSet given = 0;
    for (const OptionRow& row : OptionTable()) {
        if (options[static_cast<std::size_t>(row.id)]->count() > 0) {
            given |= OptionBit(row.id);
        }
    }
    return given;
}

// What the settings file gives, the view read and each map's file found,
// or the rule the file breaks.
std::optional<std::string> CompleteArguments(Arguments& args, OptionSet given) {
    if (args.settings) {
        if (std::optional<std::string> problem =
                ApplySettingsFile(*args.settings, given, args.print_settings, args)) {
            return problem;
        }
    }
    args.view = ParseViewName(args.view_text);
    for (std::string& input : args.inputs) {
        input = MapPathToRead(input);
    }
    return std::nullopt;
}

// The arguments, or the exit status when --help, --version or a refusal
// of CLI11's own ends the run here. --print-settings reads no map, so it
// is parsed again without the maps required when it is refused for them.
std::variant<Arguments, int> ParseArguments(int argc, const char* const* argv, bool maps_required = true) {
    CLI::App app(ProgramDescription(), "lumivex-cli");
    app.formatter(std::make_shared<UsageFormatter>());
    // "/maps/x.bsp" is a path, never an option, on every platform.
    app.allow_windows_style_options(false);
    Arguments args;
    std::array<CLI::Option*, OPTION_COUNT> options{};
    for (const OptionRow& row : OptionTable()) {
        options[static_cast<std::size_t>(row.id)] = Declare(app, row, args);
    }
    DeclareConflicts(options);
    options[static_cast<std::size_t>(OptionId::kMaps)]->required(maps_required);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // Help and version reach standard output through its one final flush.
        std::ostringstream text;
        const int status = app.exit(e, text, std::cerr);
        std::cout << text.str();
        return status;
    } catch (const CLI::ParseError& e) {
        if (maps_required && options[static_cast<std::size_t>(kPrintSettings)]->count() > 0) {
            return ParseArguments(argc, argv, false);
        }
        return UsageError(e.what());
    }
    if (const std::optional<std::string> problem = CompleteArguments(args, GivenOptions(options))) {
        return UsageError(*problem);
    }
    return args;
}

// The checks made the form and every value good; these read them.
std::int32_t SliderPosition(const Arguments& args) {
    if (args.position) {
        return *args.position->value;
    }
    if (args.brightness) {
        return *args.brightness->value;
    }
    return DEFAULT_SLIDER_POSITION;
}

LightingCurve CurveOf(const Arguments& args) {
    LightingCurve curve;
    if (args.gamma) {
        curve.gamma_step = *args.gamma->value;
    }
    if (args.lift) {
        curve.lift = *args.lift->value;
    }
    return curve;
}

LightingColour ColourOf(const Arguments& args) {
    LightingColour colour;
    if (args.saturation) {
        colour.saturation = *args.saturation->value;
    }
    if (args.tint) {
        colour.tint = *args.tint->value;
    }
    return colour;
}

LimitChoice LimitOf(const Arguments& args) {
    LimitChoice limit;
    if (args.visible_limit) {
        limit.visible_limit = *args.visible_limit->value;
    }
    limit.keep_hue = args.keep_hue;
    return limit;
}

FactorChoice FactorOf(const Arguments& args) {
    FactorChoice choice;
    choice.position = SliderPosition(args);
    choice.limit = LimitOf(args);
    if (args.auto_factor) {
        choice.clip_limit = ClipLimit{args.auto_factor->text, *args.auto_factor->value};
    }
    return choice;
}

// Each save spends much of its time waiting for the disk to flush, so
// two per core keep the cores busy (measured in bench/README.md).
// RunInChildren keeps that default within 1..MAX_JOBS.
int JobCount(const Arguments& args) {
    return args.jobs ? *args.jobs->value : 2 * static_cast<int>(std::thread::hardware_concurrency());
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

BatchRequest BatchOf(const Arguments& args) {
    BatchRequest batch;
    batch.kind = BatchKindOf(args);
    batch.inputs = args.inputs;
    batch.out_dir = args.out_dir.value_or("");
    batch.in_place = args.in_place;
    batch.position = SliderPosition(args);
    batch.curve = CurveOf(args);
    batch.colour = ColourOf(args);
    batch.limit = LimitOf(args);
    if (args.auto_factor) {
        batch.auto_factor = args.auto_factor->text;
    }
    batch.sky = args.sky;
    batch.lenient = args.lenient;
    batch.only = args.only;
    batch.parts = args.parts;
    batch.jobs = JobCount(args);
    return batch;
}

RenderCommand RenderOf(const Arguments& args) {
    RenderCommand render;
    render.input = args.inputs.front();
    render.picture = *args.render;
    render.factor = FactorOf(args);
    render.curve = CurveOf(args);
    render.colour = ColourOf(args);
    render.sky = args.sky;
    render.view = *args.view;
    render.view_name = args.view_text;
    if (args.size) {
        render.size = *args.size->value;
    }
    render.show_clipping = args.show_clipping;
    render.split = args.split;
    render.wad_dirs = args.wad_dirs;
    return render;
}

// A part's settings as its own command line would give them: the defaults
// where it names none.
LightingPart PartOf(const PartGiven& given) {
    const Arguments args = SettingsArgumentsOf(given);
    return LightingPart{given.only.Combined(),
                        SettingsOf(SliderPosition(args), CurveOf(args), LimitOf(args), ColourOf(args))};
}

// In place, the file replaced is the file read.
SaveCommand SaveOf(const Arguments& args) {
    const std::string& input = args.inputs.front();
    const std::string output = args.in_place ? input : WithMapExtension(*args.output);
    SaveCommand save{input,    output,       FactorOf(args), CurveOf(args), ColourOf(args),
                     args.sky, args.lenient, args.only,      args.parts,    {}};
    for (const PartGiven& part : args.parts) {
        save.parts.push_back(PartOf(part));
    }
    return save;
}

// The command of arguments that keep every rule.
Command CommandOf(const Arguments& args) {
    if (args.render) {
        return RenderOf(args);
    }
    if (args.out_dir || (args.in_place && args.inputs.size() > 1)) {
        return BatchOf(args);
    }
    if (args.export_lightmaps) {
        return ExportLightmapsCommand{args.inputs.front(), *args.export_lightmaps, SliderPosition(args),
                                      CurveOf(args),       ColourOf(args),         LimitOf(args)};
    }
    if (args.import_lightmaps) {
        return ImportLightmapsCommand{args.inputs.front(), *args.import_lightmaps, args.sky, *args.output};
    }
    return SaveOf(args);
}

}  // namespace

std::variant<Command, int> ParseCommandLine(int argc, const char* const* argv) {
    const std::variant<Arguments, int> parsed = ParseArguments(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    const Arguments& args = std::get<Arguments>(parsed);
    if (args.print_settings) {
        if (const std::optional<std::string> problem = ValueProblem(args)) {
            return UsageError(*problem);
        }
        return PrintSettingsCommand{SettingsFileText(args)};
    }
    if (const std::optional<std::string> problem = CurveProblem(args)) {
        return UsageError(*problem);
    }
    // CLI11 has refused every option --info does not take.
    if (args.info) {
        return InfoCommand{args.inputs, args.json, CurveOf(args), ColourOf(args), LimitOf(args), args.only};
    }
    if (const std::optional<std::string> problem = CommandProblem(args)) {
        return UsageError(*problem);
    }
    Command command = CommandOf(args);
    // The folder and the maps' names, still before any map is read.
    if (const BatchRequest* batch = std::get_if<BatchRequest>(&command)) {
        if (const std::optional<std::string> problem = CheckBatch(*batch)) {
            return UsageError(*problem);
        }
    }
    return command;
}

}  // namespace lumivex::cli
