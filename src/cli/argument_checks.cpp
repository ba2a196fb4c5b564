// The rules of lumivex-cli's arguments that CLI11 cannot state: outputs
// named and apart from the inputs, and every value in its range.
#include <filesystem>
#include <system_error>
#include <utility>

#include "adjust/map_edit.h"
#include "cli/arguments.h"
#include "support/file_identity.h"
#include "support/file_names.h"
#include "support/path_text.h"

namespace lumivex::cli {

namespace {

// Each check gives the rule the arguments break, or nothing.
using Problem = std::optional<std::string>;

Problem ImportOutputProblem(const Arguments& args) {
    if (!args.import_lightmaps || args.output || args.out_dir) {
        return std::nullopt;
    }
    return "--import-lightmaps needs -o/--output, or --out-dir";
}

Problem NoOutputProblem(const Arguments& args) {
    if (args.output || args.out_dir || args.in_place || args.render || args.export_lightmaps) {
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

// CLI11's own words for an option that needs one other.
Problem JobsWithoutBatchProblem(const Arguments& args) {
    if (!args.jobs || args.out_dir || args.in_place) {
        return std::nullopt;
    }
    return "--jobs requires --out-dir or --in-place";
}

Problem JobsProblem(const Arguments& args) {
    if (!args.jobs || args.jobs->value) {
        return std::nullopt;
    }
    return "--jobs must be a whole number from " + JobsRangeText() + ", not '" + args.jobs->text + "'";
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

Problem SkyBytesProblem(const Arguments& args) {
    if (!args.sky_bytes || args.sky_bytes->value) {
        return std::nullopt;
    }
    return "--sky-bytes takes \\xHH (not \\x00) and \\\\ as its only escapes, not '" + args.sky_bytes->text +
           "'";
}

Problem SkyProblem(const Arguments& args) {
    if (!args.sky) {
        return std::nullopt;
    }
    const std::optional<std::string> refusal = SkyNameRefusal(*args.sky);
    const char* option = args.sky_bytes ? "--sky-bytes" : "-s/--sky";
    return refusal ? Problem(std::string(option) + " is refused: " + *refusal) : std::nullopt;
}

Problem PositionProblem(const Arguments& args) {
    if (!args.position || args.position->value) {
        return std::nullopt;
    }
    return "-p/--position must be a whole number from " + PositionRangeText() + ", not '" +
           args.position->text + "'";
}

Problem BrightnessProblem(const Arguments& args) {
    if (!args.brightness || args.brightness->value) {
        return std::nullopt;
    }
    return "-b/--brightness must be " + FactorRangeText() + " with at most one digit after the point, not '" +
           args.brightness->text + "'";
}

Problem GammaProblem(const Arguments& args) {
    if (!args.gamma || args.gamma->value) {
        return std::nullopt;
    }
    return "--gamma must be " + GammaRangeText() + " with at most one digit after the point, not '" +
           args.gamma->text + "'";
}

Problem LiftProblem(const Arguments& args) {
    if (!args.lift || args.lift->value) {
        return std::nullopt;
    }
    return "--lift must be a whole number from " + LiftRangeText() + ", not '" + args.lift->text + "'";
}

Problem VisibleLimitProblem(const Arguments& args) {
    if (!args.visible_limit || args.visible_limit->value) {
        return std::nullopt;
    }
    return "--visible-limit must be a whole number from " + VisibleLimitRangeText() + ", not '" +
           args.visible_limit->text + "'";
}

Problem AutoFactorProblem(const Arguments& args) {
    if (!args.auto_factor || args.auto_factor->value) {
        return std::nullopt;
    }
    return "--auto-factor must be a percentage from 0 to 100 with at most " +
           std::to_string(CLIP_LIMIT_DECIMALS) + " digits after the point, not '" + args.auto_factor->text +
           "'";
}

// CLI11 has refused --view and --size without --render.
Problem ViewProblem(const Arguments& args) {
    if (args.view) {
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
    if (!args.size || args.size->value) {
        return std::nullopt;
    }
    return "--size must be WxH with each from " + PictureSideRangeText() + ", not '" + args.size->text + "'";
}

Problem SelectionProblem(const Arguments& args) { return SelectionValueProblem(args.only); }

Problem PartProblem(const Arguments& args) { return PartValueProblem(args.parts); }

using Check = Problem (*)(const Arguments&);

// The curve's options, the limit and the selection, which --info takes too.
constexpr Check kCurveChecks[] = {&GammaProblem, &LiftProblem, &VisibleLimitProblem, &SelectionProblem};

// The form of the command: its outputs named and apart from its inputs.
// --jobs is checked here, before the names, as it always was.
constexpr Check kFormChecks[] = {
    &ImportOutputProblem,      &NoOutputProblem,       &SeveralMapsProblem,
    &JobsWithoutBatchProblem,  &JobsProblem,           &OutputNameProblem,
    &PictureNameProblem,       &PictureOverMapProblem, &BatchPictureNameProblem,
    &ImportOverPictureProblem,
};

// Each value on its own, after the form: what a settings file's value is
// checked by too.
constexpr Check kValueChecks[] = {
    &JobsProblem,       &SkyBytesProblem,  &SkyProblem,  &PositionProblem, &BrightnessProblem,
    &AutoFactorProblem, &GammaProblem,     &LiftProblem, &ViewProblem,     &SizeProblem,
    &WadDirProblem,     &SelectionProblem, &PartProblem,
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

}  // namespace

std::optional<std::string> CurveProblem(const Arguments& args) { return FirstProblem(kCurveChecks, args); }

// The first rule broken is the one reported.
std::optional<std::string> CommandProblem(const Arguments& args) {
    if (Problem problem = FirstProblem(kFormChecks, args)) {
        return problem;
    }
    return FirstProblem(kValueChecks, args);
}

std::optional<std::string> ValueProblem(const Arguments& args) { return FirstProblem(kValueChecks, args); }

}  // namespace lumivex::cli
