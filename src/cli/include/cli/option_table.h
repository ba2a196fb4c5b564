// Every option of lumivex-cli, described once: its names, its value, its
// help, which commands take it and which options it refuses. The parser's
// declarations and conflicts, --help and the usage lines are made from
// this table, and a test holds the manual page to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace lumivex::cli {

// In the order --help lists them.
enum class OptionId : std::uint8_t {
    kHelp,
    kVersion,
    kOutput,
    kPosition,
    kBrightness,
    kGamma,
    kLift,
    kAutoFactor,
    kVisibleLimit,
    kKeepHue,
    kSky,
    kSkyBytes,
    kOnlyBox,
    kOnlyTexture,
    kOnlyModel,
    kOnlyStyle,
    kPart,
    kOutDir,
    kInPlace,
    kJobs,
    kInfo,
    kJson,
    kMaps,
    kRender,
    kView,
    kSize,
    kShowClipping,
    kSplit,
    kWadDir,
    kExportLightmaps,
    kImportLightmaps,
    kSettings,
    kPrintSettings,
    kLenient,
};
inline constexpr std::size_t OPTION_COUNT = static_cast<std::size_t>(OptionId::kLenient) + 1;

// What follows the option's name on the command line.
enum class ValueForm : std::uint8_t {
    kHelpFlag,     // prints --help and ends the run
    kVersionFlag,  // prints --version and ends the run
    kFlag,         // nothing
    kText,         // one value
    kTextOrNone,   // one value, or none (with --out-dir the name is the map's)
    kTextOrStart,  // one value, "start" when the option is left out
    kRepeated,     // one value, and the option may be given again
    kPositional,   // the maps: every argument that is no option's
};

// The commands a command line can be; each is run by a file of its own.
enum class CommandKind : std::uint8_t {
    kSaveCommand,
    kBatchCommand,
    kInfoCommand,
    kRenderCommand,
    kExportCommand,
    kImportCommand,
    kPrintSettingsCommand,
};

using OptionSet = std::uint64_t;
using CommandSet = std::uint8_t;

constexpr OptionSet OptionBit(OptionId id) { return OptionSet{1} << static_cast<unsigned>(id); }

constexpr OptionSet OptionsOf(std::initializer_list<OptionId> ids) {
    OptionSet set = 0;
    for (const OptionId id : ids) {
        set |= OptionBit(id);
    }
    return set;
}

constexpr CommandSet CommandBit(CommandKind kind) {
    return static_cast<CommandSet>(1U << static_cast<unsigned>(kind));
}

constexpr CommandSet CommandsOf(std::initializer_list<CommandKind> kinds) {
    CommandSet set = 0;
    for (const CommandKind kind : kinds) {
        set = static_cast<CommandSet>(set | CommandBit(kind));
    }
    return set;
}

struct OptionRow {
    OptionId id;
    const char* names;      // as CLI11 takes them: "-o,--output"; the first is the one usage lines show
    const char* type_name;  // the value's name in --help and the usage lines; "" for none
    ValueForm form;
    std::string (*help)();  // built from the core's limits
    CommandSet commands;    // the commands that take the option
    OptionSet excludes;     // options it cannot be given with; each pair is named on its later row
    OptionSet needs;        // options it cannot be given without
    // A settings file's key (the long name without its dashes) unless the
    // option names a file or an action; its type follows the form, its
    // values are the ones the command line takes.
    bool in_settings = true;
    // What --print-settings shows when nothing gives a value; a text option
    // without one shows null: none, as when the option is left out.
    std::string (*default_text)() = nullptr;
    // Options of which it needs one or another; a rule of argument_checks.cpp, as CLI11 has none.
    OptionSet needs_any = 0;
};

inline constexpr bool kNotInSettings = false;
inline constexpr bool kInSettings = true;

// Every row, in OptionId order.
std::span<const OptionRow> OptionTable();

// The name a usage line shows: the first of the row's names.
std::string FirstName(const OptionRow& row);

// Every name of the row: "-o,--output" as "-o" and "--output".
std::vector<std::string> NamesOf(const OptionRow& row);

// The settings key of a row: its long name without the dashes.
std::string SettingsKey(const OptionRow& row);

// The description of the program --help opens with.
std::string ProgramDescription();

// A piece of a usage line: one option, a choice of options, or the maps.
enum class PieceForm : std::uint8_t {
    kRequired,          // "-o OUTPUT"
    kNameOnly,          // "--export-lightmaps": its value left out
    kOptional,          // "[--gamma G]"
    kOptionalRepeated,  // "[--wad-dir DIR]..."
    kOneOf,             // "[-p N | -b X]": at most one of options
    kMapsText,          // maps_text: "MAP", "MAP...", "INPUT"
    kAnyOfRepeated,     // "[--only-model N | --only-style N]...": any of options, each any number of times
};

struct UsagePiece {
    PieceForm form;
    OptionSet options;
    const char* maps_text = nullptr;
};

// One usage line: what a command takes, in the order shown.
struct UsageForm {
    CommandKind command;
    std::span<const UsagePiece> pieces;
};

std::span<const UsageForm> UsageForms();

// The usage lines, one for each form of each command, as --help and every
// usage error print them.
std::string UsageText();

}  // namespace lumivex::cli
