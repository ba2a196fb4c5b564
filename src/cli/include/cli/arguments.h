// What lumivex-cli's command line gave, each value parsed as it arrived,
// and the rules the arguments must keep before a command is made of them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/part_choice.h"
#include "cli/selection_choice.h"
#include "cli/value_text.h"
#include "render/preview_scene.h"

namespace lumivex::cli {

// An option's text and what it reads as: nothing when it is not a value
// the option takes. The text stays for the message that refuses it.
template <typename T>
struct Given {
    std::string text;
    std::optional<T> value;
};

// An option the command line left out is empty.
struct Arguments {
    std::vector<std::string> inputs;
    std::optional<std::string> output;
    std::optional<std::string> out_dir;
    std::optional<Given<std::int32_t>> jobs;
    std::optional<Given<std::int32_t>> position;
    std::optional<Given<std::int32_t>> brightness;
    std::optional<Given<std::int32_t>> gamma;
    std::optional<Given<std::int32_t>> lift;
    std::optional<Given<std::int64_t>> auto_factor;
    std::optional<Given<std::int32_t>> visible_limit;
    bool keep_hue = false;
    std::optional<std::string> sky;  // from -s, or what --sky-bytes reads as
    std::optional<Given<std::string>> sky_bytes;
    std::optional<std::string> render;
    std::optional<std::string> export_lightmaps;
    std::optional<std::string> import_lightmaps;
    std::string view_text = "start";
    std::optional<PreviewView> view;  // view_text read, once the parser is done
    std::optional<Given<PictureSize>> size;
    bool info = false;
    bool json = false;
    bool show_clipping = false;
    bool split = false;
    bool lenient = false;
    std::vector<std::string> wad_dirs;
    SelectionChoice only;  // --only-box, --only-texture, --only-model, --only-style
    std::vector<PartGiven> parts;
    bool in_place = false;
    std::optional<std::string> settings;
    bool print_settings = false;
    // Each text option's value as given, for --print-settings.
    std::map<OptionId, std::string> texts;
};

// Where the text of an option that takes one goes, read as it arrives:
// from the command line or from a settings file.
void StoreText(Arguments& args, OptionId id, const std::string& text);

// A part's settings as a command line of its own would give them.
Arguments SettingsArgumentsOf(const PartGiven& part);

// The texts of a repeated option (ValueForm::kRepeated), in order.
std::vector<std::string> RepeatedTexts(const Arguments& args, OptionId id);

// The field of a flag; nothing for an option that is none.
bool* FlagOf(Arguments& args, OptionId id);

// The rule that a value of an option breaks, whatever else is given.
std::optional<std::string> ValueProblem(const Arguments& args);

// The rule that --gamma, --lift or --visible-limit breaks, which --info keeps too.
std::optional<std::string> CurveProblem(const Arguments& args);

// The first rule of a command other than --info that the arguments break,
// in the order the rules are made; nothing when they keep all of them.
std::optional<std::string> CommandProblem(const Arguments& args);

}  // namespace lumivex::cli
