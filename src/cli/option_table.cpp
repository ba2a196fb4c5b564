// The rows of lumivex-cli's options and the usage lines drawn from them.
#include "cli/option_table.h"

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "cli/value_text.h"

namespace lumivex::cli {

namespace {

using enum OptionId;
using enum ValueForm;
using enum CommandKind;

// Help texts are functions rather than strings because many are put together from limits and
// defaults at run time. A row holds only the function's address, which lets the table be a
// compile-time constant.
std::string HelpOfHelp() { return "Print this help message and exit"; }

std::string HelpOfVersion() { return "Display program version information and exit"; }

std::string HelpOfOutput() { return "The map to write; \".bsp\" is added when the file name has no '.'"; }

// The range and the default come from the constants, so this text follows them when they change.
std::string HelpOfPosition() {
    return "Slider position " + std::to_string(MIN_SLIDER_POSITION) + ".." +
           std::to_string(MAX_SLIDER_POSITION) + " (factor = N / 10); default " +
           std::to_string(DEFAULT_SLIDER_POSITION);
}

std::string HelpOfBrightness() {
    return "Brightness factor " + FactorText(MIN_SLIDER_POSITION) + ".." + FactorText(MAX_SLIDER_POSITION) +
           " with at most one digit after the point";
}

// By this formula 0 and 255 stay as they are and a G above 1 raises what lies between. With G at
// 2, a byte of 64 gives 127.7 and becomes 128.
std::string HelpOfGamma() {
    return "Shadows: each lighting byte v becomes 255 * (v / 255)^(1 / G), rounded, before the factor; G "
           "is " +
           GammaRangeText() + " with at most one digit after the point; default " +
           GammaText(NEUTRAL_GAMMA_STEP);
}

// Black rises to A and 255 stays 255. With A at 10, a byte of 100 gives 10 + 96.07, so 106.
std::string HelpOfLift() {
    return "Lift: after the shadows, v becomes A + v * (255 - A) / 255, the fraction dropped; A is a whole "
           "number " +
           LiftRangeText() + "; default " + std::to_string(NEUTRAL_LIFT);
}

// The factors 1.0 and 2.0 and the range 0 to 100 are written into the text; only the digit count
// follows its constant. A change to those ranges needs an edit here.
std::string HelpOfAutoFactor() {
    return "Instead of -p or -b: for each map the highest factor from 1.0 to 2.0 that leaves at most PCT "
           "percent of its lighting bytes above the visible limit after the curve (0 to 100, at most " +
           std::to_string(CLIP_LIMIT_DECIMALS) + " digits after the point)";
}

// Without --keep-hue the limit only decides what is counted or marked as above it. With --keep-hue
// it also changes the lighting.
std::string HelpOfVisibleLimit() {
    return "The brightest lighting value the game shows brighter than the one below, a whole number " +
           VisibleLimitRangeText() + "; default " + std::to_string(DEFAULT_VISIBLE_LIMIT) +
           " (the stock engine's), " + std::to_string(FULL_RANGE_LIMIT) +
           " for engines that show the full range. What --auto-factor, --show-clipping and --info count "
           "as above it; with --keep-hue, where samples stop";
}

// With a limit of 200, a sample of 250, 100, 50 becomes 200, 80, 40. Cutting only the first
// channel would give 200, 100, 50, which is another hue.
std::string HelpOfKeepHue() {
    return "Scale each lighting sample whose brightest channel would pass the visible limit as a whole, "
           "down to the limit, so that its hue is kept";
}

// An empty name and a missing option mean different things: the first removes the key, the second
// keeps what the load offers. The length is in bytes, not characters.
std::string HelpOfSky() {
    return "Sky name (first " + std::to_string(MAX_SKY_TEXT) +
           " bytes); empty removes \"skyname\"; default: the sky name the map offers";
}

std::string HelpOfOnlyBox() {
    return "Adjust only the lighting of faces whose bounds meet BOX, X1,Y1,Z1,X2,Y2,Z2: the box between two "
           "corners in world units; may be given again";
}

std::string HelpOfOnlyTexture() {
    return "Adjust only the lighting of faces whose texture name matches PATTERN (* any run, ? any one "
           "character, letter case ignored); may be given again";
}

std::string HelpOfOnlyModel() {
    return "Adjust only the lighting of brush model N's faces (0 the world, N the entity whose \"model\" is "
           "*N); may be given again";
}

std::string HelpOfOnlyStyle() {
    return "Adjust only the lighting blocks of light style N (0 to " + std::to_string(MAX_SELECTED_STYLE) +
           ", 0 the base light), and _light only on lights of that \"style\"; may be given again. Different "
           "--only options must all hold for a face (docs/selections.md)";
}

std::string HelpOfPart() {
    return "A part of the map with settings of its own in place of the others for its blocks, as "
           "KEY=VALUE items joined by ':': box, texture, model or style as --only-* take them, then "
           "brightness, gamma and the other settings' keys (\"texture=~LIGHT*:brightness=0.8\"); may be "
           "given again, a later part winning where parts overlap";
}

// The escape allows bytes that are not valid UTF-8: \xE9 is that one byte, while the same letter
// typed as é is the two bytes C3 A9.
std::string HelpOfSkyBytes() {
    return "Instead of -s: the sky name's exact bytes, each \\xHH (two hexadecimal digits) one byte and \\\\ "
           "one backslash, every other character its UTF-8 bytes; what the dialogs' copied command line "
           "gives "
           "for a name outside ASCII";
}

std::string HelpOfOutDir() {
    return "Write each MAP's copy into the existing folder DIR under the MAP's file name, several maps side "
           "by "
           "side";
}

std::string HelpOfInPlace() {
    return "Replace each MAP with its adjusted copy, written as -o writes a copy over its own map; several "
           "maps side by side";
}

std::string HelpOfJobs() {
    return "With --out-dir or --in-place: how many maps are saved at once, " + JobsRangeText() +
           "; default: two per core";
}

std::string HelpOfInfo() { return "Print a summary of each MAP instead of writing a copy"; }

std::string HelpOfJson() { return "With --info: each summary as one JSON object on a line"; }

std::string HelpOfMaps() {
    return "The map, or with --out-dir, --in-place or --info the maps, to read; a name without \".bsp\" "
           "that is no file is read from NAME.bsp";
}

std::string HelpOfRender() { return "Write a picture of MAP lit at the factor, as PNG, instead of a copy"; }

std::string HelpOfView() { return "With --render: start (from the player start) or top"; }

std::string HelpOfSize() {
    // A default-constructed PictureSize holds the default, here and in DefaultSize, so the help
    // and the table cannot disagree.
    const PictureSize size;
    return "With --render: picture width and height, each " + PictureSideRangeText() + "; default " +
           std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string HelpOfShowClipping() {
    return "With --render: mark where the summed lighting passes the visible limit";
}

std::string HelpOfSplit() {
    return "With --render: the map as loaded on the left half, at the factor on the right";
}

std::string HelpOfWadDir() {
    return "With --render: a folder to look in for WAD files after the map's own and the base game's; may be "
           "given again";
}

std::string HelpOfExportLightmaps() {
    return "Write MAP's lightmaps as one PNG picture (docs/lightmaps.md) instead of a copy";
}

std::string HelpOfImportLightmaps() {
    return "Write MAP's copy at factor 1.0 with the lightmaps of a picture that --export-lightmaps wrote, "
           "edited "
           "or not";
}

std::string HelpOfSettings() {
    return "Take settings from a JSON object whose keys are the long options' names without dashes; an "
           "option given here overrides the file's";
}

std::string HelpOfPrintSettings() {
    return "Print the settings this command line would use as a --settings file, and read no map";
}

// The defaults as text, in the spelling the option itself takes. Only rows with a fixed default
// point at one of these functions; --sky, for example, has none because its default depends on the
// map.
std::string DefaultPosition() { return std::to_string(DEFAULT_SLIDER_POSITION); }

std::string DefaultGamma() { return GammaText(NEUTRAL_GAMMA_STEP); }

std::string DefaultLift() { return std::to_string(NEUTRAL_LIFT); }

std::string DefaultVisibleLimit() { return std::to_string(DEFAULT_VISIBLE_LIMIT); }

std::string DefaultView() { return "start"; }

std::string DefaultSize() {
    const PictureSize size;
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string HelpOfLenient() {
    return "Load a map whose entity text the rules refuse: read it as the game reads it, or keep it as it is "
           "(lighting adjusted, sky name and lights unchanged) where even that fails (docs/lenient.md)";
}

// For --help and --version, which belong to no command.
constexpr CommandSet kNoCommand = 0;
// These sets are bit masks of the commands a row applies to. This one leaves out export, which
// takes a factor but not one chosen by --auto-factor.
constexpr CommandSet kAdjustingCommands = CommandsOf({kSaveCommand, kBatchCommand, kRenderCommand});
// The summary counts its bytes after the curve, so --info takes gamma and lift although it takes
// no factor.
constexpr CommandSet kCurveCommands = CommandsOf({kSaveCommand, kBatchCommand, kInfoCommand, kRenderCommand});
constexpr CommandSet kFactorCommands =
    CommandsOf({kSaveCommand, kBatchCommand, kRenderCommand, kExportCommand});
constexpr CommandSet kSkyCommands = CommandsOf({kSaveCommand, kBatchCommand, kRenderCommand, kImportCommand});
// Every command that reads a map. Printing the settings reads none, so it is added only in the
// next set, for --settings.
constexpr CommandSet kEveryCommand =
    CommandsOf({kSaveCommand, kBatchCommand, kInfoCommand, kRenderCommand, kExportCommand, kImportCommand});
constexpr CommandSet kSettingsCommands = kEveryCommand | CommandBit(kPrintSettingsCommand);
constexpr CommandSet kRenderOnly = CommandBit(kRenderCommand);
// A picture and the lightmaps' own forms take the whole map.
constexpr CommandSet kSelectionCommands = CommandsOf({kSaveCommand, kBatchCommand, kInfoCommand});
constexpr CommandSet kLimitCommands =
    CommandsOf({kSaveCommand, kBatchCommand, kInfoCommand, kRenderCommand, kExportCommand});

// Named groups serve both the table's conflicts and the usage pieces. In a row, the set after the
// commands holds the options it cannot be given with, and the next one those it needs:
// --brightness excludes --position, and --json needs --info. A conflict is written once, on the
// later of the two rows.
constexpr OptionSet kFactorOptions = OptionsOf({kPosition, kBrightness, kAutoFactor});
constexpr OptionSet kCurveOptions = OptionsOf({kGamma, kLift});
constexpr OptionSet kLimitOptions = OptionsOf({kVisibleLimit, kKeepHue});
constexpr OptionSet kSelectionOptions = OptionsOf({kOnlyBox, kOnlyTexture, kOnlyModel, kOnlyStyle});
// What takes part of the map: a picture and the lightmaps' own forms take it whole.
constexpr OptionSet kPartOptions = kSelectionOptions | OptionBit(kPart);

// Export and import keep their own forms: the atlas holds the lighting as
// stored or at a factor, with no curve and no factor chosen for a clip share.
constexpr OptionRow kRows[] = {
    {kHelp, "-h,--help", "", kHelpFlag, &HelpOfHelp, kNoCommand, 0, 0, kNotInSettings},
    {kVersion, "--version", "", kVersionFlag, &HelpOfVersion, kNoCommand, 0, 0, kNotInSettings},
    {kOutput, "-o,--output", "OUTPUT", kText, &HelpOfOutput, CommandsOf({kSaveCommand, kImportCommand}), 0, 0,
     kNotInSettings},
    {kPosition, "-p,--position", "N", kText, &HelpOfPosition, kFactorCommands, 0, 0, kInSettings,
     &DefaultPosition},
    {kBrightness, "-b,--brightness", "X", kText, &HelpOfBrightness, kFactorCommands, OptionBit(kPosition), 0},
    {kGamma, "--gamma", "G", kText, &HelpOfGamma, kCurveCommands, 0, 0, kInSettings, &DefaultGamma},
    {kLift, "--lift", "A", kText, &HelpOfLift, kCurveCommands, 0, 0, kInSettings, &DefaultLift},
    {kAutoFactor, "--auto-factor", "PCT", kText, &HelpOfAutoFactor, kAdjustingCommands,
     OptionsOf({kPosition, kBrightness}), 0},
    {kVisibleLimit, "--visible-limit", "L", kText, &HelpOfVisibleLimit, kLimitCommands, 0, 0, kInSettings,
     &DefaultVisibleLimit},
    {kKeepHue, "--keep-hue", "", kFlag, &HelpOfKeepHue, kLimitCommands, 0, 0},
    {kSky, "-s,--sky", "TEXT", kText, &HelpOfSky, kSkyCommands, 0, 0},
    {kSkyBytes, "--sky-bytes", "TEXT", kText, &HelpOfSkyBytes, kSkyCommands, OptionBit(kSky), 0},
    {kOnlyBox, "--only-box", "BOX", kRepeated, &HelpOfOnlyBox, kSelectionCommands, 0, 0},
    {kOnlyTexture, "--only-texture", "PATTERN", kRepeated, &HelpOfOnlyTexture, kSelectionCommands, 0, 0},
    {kOnlyModel, "--only-model", "N", kRepeated, &HelpOfOnlyModel, kSelectionCommands, 0, 0},
    {kOnlyStyle, "--only-style", "N", kRepeated, &HelpOfOnlyStyle, kSelectionCommands, 0, 0},
    {kPart, "--part", "PART", kRepeated, &HelpOfPart, CommandsOf({kSaveCommand, kBatchCommand}), 0, 0},
    {kOutDir, "--out-dir", "DIR", kText, &HelpOfOutDir, CommandBit(kBatchCommand), OptionBit(kOutput), 0,
     kNotInSettings},
    {kInPlace, "--in-place", "", kFlag, &HelpOfInPlace, CommandsOf({kSaveCommand, kBatchCommand}),
     OptionsOf({kOutput, kOutDir}), 0, kNotInSettings},
    {kJobs, "--jobs", "N", kText, &HelpOfJobs, CommandBit(kBatchCommand), 0, 0, kInSettings, nullptr,
     OptionsOf({kOutDir, kInPlace})},
    {kInfo, "--info", "", kFlag, &HelpOfInfo, CommandBit(kInfoCommand),
     kFactorOptions | OptionsOf({kOutput, kSky, kSkyBytes, kOutDir, kInPlace, kPart}), 0, kNotInSettings},
    {kJson, "--json", "", kFlag, &HelpOfJson, CommandBit(kInfoCommand), 0, OptionBit(kInfo), kNotInSettings},
    {kMaps, "MAP", "", kPositional, &HelpOfMaps, kEveryCommand, 0, 0, kNotInSettings},
    {kRender, "--render", "OUTPUT.png", kText, &HelpOfRender, kRenderOnly,
     kPartOptions | OptionsOf({kOutput, kInfo, kOutDir, kInPlace}), 0, kNotInSettings},
    {kView, "--view", "start|top", kTextOrStart, &HelpOfView, kRenderOnly, 0, OptionBit(kRender), kInSettings,
     &DefaultView},
    {kSize, "--size", "WxH", kText, &HelpOfSize, kRenderOnly, 0, OptionBit(kRender), kInSettings,
     &DefaultSize},
    {kShowClipping, "--show-clipping", "", kFlag, &HelpOfShowClipping, kRenderOnly, 0, OptionBit(kRender)},
    {kSplit, "--split", "", kFlag, &HelpOfSplit, kRenderOnly, 0, OptionBit(kRender)},
    {kWadDir, "--wad-dir", "DIR", kRepeated, &HelpOfWadDir, kRenderOnly, 0, OptionBit(kRender)},
    {kExportLightmaps, "--export-lightmaps", "OUT.png", kTextOrNone, &HelpOfExportLightmaps,
     CommandsOf({kExportCommand, kBatchCommand}),
     kCurveOptions | kPartOptions |
         OptionsOf({kOutput, kSky, kSkyBytes, kInfo, kRender, kAutoFactor, kInPlace}),
     0, kNotInSettings},
    {kImportLightmaps, "--import-lightmaps", "IN.png", kTextOrNone, &HelpOfImportLightmaps,
     CommandsOf({kImportCommand, kBatchCommand}),
     kFactorOptions | kCurveOptions | kLimitOptions | kPartOptions |
         OptionsOf({kInfo, kRender, kExportLightmaps, kInPlace}),
     0, kNotInSettings},
    {kSettings, "--settings", "FILE", kText, &HelpOfSettings, kSettingsCommands, 0, 0, kNotInSettings},
    {kPrintSettings, "--print-settings", "", kFlag, &HelpOfPrintSettings, CommandBit(kPrintSettingsCommand),
     0, 0, kNotInSettings},
    {kLenient, "--lenient", "", kFlag, &HelpOfLenient, CommandsOf({kSaveCommand, kBatchCommand}),
     OptionsOf({kInfo, kRender, kExportLightmaps, kImportLightmaps}), 0},
};
// An option id without a row, or a row too many, stops the build here.
static_assert(std::size(kRows) == OPTION_COUNT);

// Each row has to sit at the index equal to its id, so that an id can serve as an index into the
// table. A new option therefore goes at the same place in the enum and in kRows.
constexpr bool RowsInIdOrder() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (static_cast<std::size_t>(kRows[i].id) != i) {
            return false;
        }
    }
    return true;
}
// Being constexpr, the check runs while compiling and costs the program nothing.
static_assert(RowsInIdOrder());

using enum PieceForm;

// Printed as "[-p N | -b X | --auto-factor PCT]".
constexpr UsagePiece kFactorChoice = {kOneOf, kFactorOptions};
// For export, whose row excludes --auto-factor.
constexpr UsagePiece kPositionChoice = {kOneOf, OptionsOf({kPosition, kBrightness})};
constexpr UsagePiece kGammaPiece = {kOptional, OptionBit(kGamma)};
constexpr UsagePiece kLiftPiece = {kOptional, OptionBit(kLift)};
constexpr UsagePiece kLimitPiece = {kOptional, OptionBit(kVisibleLimit)};
constexpr UsagePiece kHuePiece = {kOptional, OptionBit(kKeepHue)};
// Two spellings of one setting, so they share a bracket: "[-s TEXT | --sky-bytes TEXT]".
constexpr UsagePiece kSkyPiece = {kOneOf, OptionsOf({kSky, kSkyBytes})};
constexpr UsagePiece kOutDirPiece = {kRequired, OptionBit(kOutDir)};
constexpr UsagePiece kJobsPiece = {kOptional, OptionBit(kJobs)};
constexpr UsagePiece kOutputPiece = {kRequired, OptionBit(kOutput)};
constexpr UsagePiece kSettingsPiece = {kOptional, OptionBit(kSettings)};
// A piece of this form has no options; its text is printed as it stands.
constexpr UsagePiece kOneMap = {kMapsText, 0, "MAP"};
constexpr UsagePiece kSeveralMaps = {kMapsText, 0, "MAP..."};

// The dots follow the bracket, because the different --only options may be mixed as well as
// repeated.
constexpr UsagePiece kSelectionPiece = {kAnyOfRepeated, kSelectionOptions};
constexpr UsagePiece kPartPiece = {kOptionalRepeated, OptionBit(kPart)};
constexpr UsagePiece kLenientPiece = {kOptional, OptionBit(kLenient)};
// The pieces print in the order they are listed. The line ends with the map, called INPUT here to
// set it apart from OUTPUT.
constexpr UsagePiece kSaveLine[] = {kFactorChoice, kGammaPiece,    kLiftPiece,      kLimitPiece,
                                    kHuePiece,     kSkyPiece,      kSelectionPiece, kPartPiece,
                                    kLenientPiece, kSettingsPiece, kOutputPiece,    {kMapsText, 0, "INPUT"}};
// Saving several maps takes a folder instead of an output name, and with it --jobs.
constexpr UsagePiece kBatchLine[] = {
    kFactorChoice, kGammaPiece,   kLiftPiece,     kLimitPiece,  kHuePiece,  kSkyPiece,   kSelectionPiece,
    kPartPiece,    kLenientPiece, kSettingsPiece, kOutDirPiece, kJobsPiece, kSeveralMaps};
// The same as the batch line except that --in-place stands where --out-dir does. The two exclude
// each other, so they need separate lines.
constexpr UsagePiece kInPlaceLine[] = {kFactorChoice,
                                       kGammaPiece,
                                       kLiftPiece,
                                       kLimitPiece,
                                       kHuePiece,
                                       kSkyPiece,
                                       kSelectionPiece,
                                       kPartPiece,
                                       kLenientPiece,
                                       kSettingsPiece,
                                       {kRequired, OptionBit(kInPlace)},
                                       kJobsPiece,
                                       kSeveralMaps};
// There is no factor or sky piece, since the summary does its own counting across the slider
// positions and writes no map.
constexpr UsagePiece kInfoLine[] = {{kRequired, OptionBit(kInfo)},
                                    {kOptional, OptionBit(kJson)},
                                    kGammaPiece,
                                    kLiftPiece,
                                    kLimitPiece,
                                    kHuePiece,
                                    kSelectionPiece,
                                    kSeveralMaps};
// No --only or --part piece appears because a picture takes the whole map, and the --render row
// excludes them.
constexpr UsagePiece kRenderLine[] = {{kRequired, OptionBit(kRender)},
                                      kFactorChoice,
                                      kGammaPiece,
                                      kLiftPiece,
                                      kLimitPiece,
                                      kHuePiece,
                                      kSkyPiece,
                                      kSettingsPiece,
                                      {kOptional, OptionBit(kView)},
                                      {kOptional, OptionBit(kSize)},
                                      {kOptional, OptionBit(kShowClipping)},
                                      {kOptional, OptionBit(kSplit)},
                                      {kOptionalRepeated, OptionBit(kWadDir)},
                                      kOneMap};
// Gamma and lift are missing on purpose: the export row excludes the curve options.
constexpr UsagePiece kExportLine[] = {
    {kRequired, OptionBit(kExportLightmaps)}, kPositionChoice, kLimitPiece, kHuePiece, kOneMap};
// Only the option's name is shown, without OUT.png. With --out-dir the pictures are named after
// their maps, as BatchPicturePath does.
constexpr UsagePiece kExportBatchLine[] = {{kNameOnly, OptionBit(kExportLightmaps)},
                                           kPositionChoice,
                                           kLimitPiece,
                                           kHuePiece,
                                           kOutDirPiece,
                                           kJobsPiece,
                                           kSeveralMaps};
// Only the sky can be chosen here. The lighting comes from the picture and is saved at factor 1.0,
// so the row excludes the factor, curve and limit options.
constexpr UsagePiece kImportLine[] = {
    {kRequired, OptionBit(kImportLightmaps)}, kSkyPiece, kOutputPiece, kOneMap};
constexpr UsagePiece kImportBatchLine[] = {
    {kNameOnly, OptionBit(kImportLightmaps)}, kSkyPiece, kOutDirPiece, kJobsPiece, kSeveralMaps};

// The last piece borrows the plain-text form to stand for any other options, not for maps.
constexpr UsagePiece kPrintSettingsLine[] = {
    {kRequired, OptionBit(kPrintSettings)}, kSettingsPiece, {kMapsText, 0, "[OPTION]..."}};

// The usage text prints these in this order. A command can have several forms, as the batch has
// four, so a command alone does not pick out one line.
constexpr UsageForm kForms[] = {
    {kSaveCommand, kSaveLine},         {kBatchCommand, kBatchLine},
    {kBatchCommand, kInPlaceLine},     {kInfoCommand, kInfoLine},
    {kRenderCommand, kRenderLine},     {kExportCommand, kExportLine},
    {kBatchCommand, kExportBatchLine}, {kImportCommand, kImportLine},
    {kBatchCommand, kImportBatchLine}, {kPrintSettingsCommand, kPrintSettingsLine},
};

// "-p N", or "--json" for an option that takes no value.
std::string NameAndValue(const OptionRow& row) {
    // An empty type name marks an option without a value, which then gets no trailing space.
    const std::string type = row.type_name;
    return FirstName(row) + (type.empty() ? "" : " " + type);
}

// The order comes from the table, not from how the set was written, since a bit mask keeps none.
// kPositionChoice gives "-p N | -b X".
std::string OneOfText(OptionSet options) {
    std::string text;
    for (const OptionRow& row : kRows) {
        if ((options & OptionBit(row.id)) != 0) {
            text += (text.empty() ? "" : " | ") + NameAndValue(row);
        }
    }
    return text;
}

// The one option of a piece that names one.
const OptionRow& OnlyOption(OptionSet options) {
    // Compares the whole set rather than testing a bit, so a piece of this kind must hold exactly
    // one option. A set of none or of several matches no row and falls through to the first row,
    // --help.
    for (const OptionRow& row : kRows) {
        if (options == OptionBit(row.id)) {
            return row;
        }
    }
    return kRows[0];
}

// Appended piece by piece: GCC 12 takes "[" + a temporary for an overlap.
std::string Bracketed(const std::string& inside, const char* after = "") {
    // What comes after stands outside the bracket: "--part PART" with "..." gives "[--part
    // PART]...".
    std::string text = "[";
    text.append(inside).append("]").append(after);
    return text;
}

std::string PieceText(const UsagePiece& piece) {
    // There is no default case, so a compiler that checks switches over enums can warn when a new
    // form is not handled.
    switch (piece.form) {
        case kRequired: return NameAndValue(OnlyOption(piece.options));
        case kNameOnly: return FirstName(OnlyOption(piece.options));
        case kOptional: return Bracketed(NameAndValue(OnlyOption(piece.options)));
        case kOptionalRepeated: return Bracketed(NameAndValue(OnlyOption(piece.options)), "...");
        case kOneOf: return Bracketed(OneOfText(piece.options));
        case kAnyOfRepeated: return Bracketed(OneOfText(piece.options), "...");
        // Leaves the switch for the return below, the one place where maps_text is used.
        case kMapsText: break;
    }
    return piece.maps_text;
}

}  // namespace

// A view of the constant table, which lasts as long as the program, so callers may keep references
// to its rows.
std::span<const OptionRow> OptionTable() { return kRows; }

// Splits at commas: "-p,--position" gives "-p", then start moves to 3 and the rest, "--position",
// is added after the loop. Text without a comma gives one name, so the list is never empty.
std::vector<std::string> NamesOf(const OptionRow& row) {
    std::vector<std::string> names;
    const std::string text = row.names;
    std::size_t start = 0;
    for (std::size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    names.push_back(text.substr(start));
    return names;
}

// The short name when the row has one, since the table writes it first. This keeps the usage lines
// short.
std::string FirstName(const OptionRow& row) { return NamesOf(row).front(); }

// Relies on the long name being last and starting with two dashes: "-b,--brightness" gives
// "brightness". The MAP row has no such name, and it is marked as not belonging in settings.
std::string SettingsKey(const OptionRow& row) { return NamesOf(row).back().substr(2); }

std::string ProgramDescription() {
    return "Changes the brightness and sky name of a BSP version 30 map and writes an adjusted copy.";
}

std::span<const UsageForm> UsageForms() { return kForms; }

// One line per form, each ending in a line feed, so the caller need not add one.
std::string UsageText() {
    std::string text;
    for (const UsageForm& form : kForms) {
        // The text is empty only before the first form. Later lines start with seven spaces, the
        // width of "Usage: ", so that the program names line up.
        text += text.empty() ? "Usage: lumivex-cli" : "       lumivex-cli";
        for (const UsagePiece& piece : form.pieces) {
            text.append(" ").append(PieceText(piece));
        }
        text += "\n";
    }
    return text;
}

}  // namespace lumivex::cli
