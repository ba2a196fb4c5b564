// Each option's value stored in its field of Arguments, the one way both
// the command line and a settings file give one.
#include "cli/arguments.h"

#include "frontend/settings_text.h"

namespace lumivex::cli {

namespace {

using enum OptionId;

std::optional<std::string> ParseSkyBytesText(const std::string& text) { return BytesOfEscapedText(text); }

// Keeps the text beside what parse made of it, so a text that parse rejects is still stored, with
// no value and no error raised here.
template <typename T>
Given<T> Read(const std::string& text, std::optional<T> (*parse)(const std::string&)) {
    return Given<T>{text, parse(text)};
}

}  // namespace

void StoreText(Arguments& args, OptionId id, const std::string& text) {
    // Done before any branch returns, so every id stored leaves its text here. A repeated option
    // overwrites its earlier text; the full series is kept only in the lists below.
    args.texts[id] = text;
    // Selection options of different ids share one list in the order they are stored;
    // RepeatedTexts later picks out those of one id.
    if (IsSelectionOption(id)) {
        args.only.given.push_back(ReadSelectionGiven(id, text));
        return;
    }
    if (id == kPart) {
        args.parts.push_back(ReadPartGiven(text));
        return;
    }
    switch (id) {
        case kOutput: args.output = text; break;
        case kPosition: args.position = Read(text, &ParsePositionText); break;
        case kBrightness: args.brightness = Read(text, &ParseBrightnessText); break;
        case kGamma: args.gamma = Read(text, &ParseGammaText); break;
        case kLift: args.lift = Read(text, &ParseLiftText); break;
        case kAutoFactor: args.auto_factor = Read(text, &ParsePercentText); break;
        case kVisibleLimit: args.visible_limit = Read(text, &ParseVisibleLimitText); break;
        case kSky: args.sky = text; break;
        // Shares args.sky with --sky, so whichever is stored later decides the name. The bytes
        // must be parsed first: if that fails, args.sky is left without a value, even when --sky
        // had set one.
        case kSkyBytes:
            args.sky_bytes = Read(text, &ParseSkyBytesText);
            args.sky = args.sky_bytes->value;
            break;
        case kOutDir: args.out_dir = text; break;
        case kJobs: args.jobs = Read(text, &ParseJobsText); break;
        case kRender: args.render = text; break;
        case kSize: args.size = Read(text, &ParseSizeText); break;
        case kExportLightmaps: args.export_lightmaps = text; break;
        case kImportLightmaps: args.import_lightmaps = text; break;
        case kSettings: args.settings = text; break;
        case kWadDir: args.wad_dirs.push_back(text); break;
        // The form that only one row has; CLI11 binds its field itself.
        case kView: args.view_text = text; break;
        // An id with no field here, such as a flag that FlagOf knows, leaves only its entry in
        // args.texts.
        default: break;
    }
}

// Gives one option's texts as copies, in stored order. Any id besides kPart and kWadDir is looked
// up among the selections.
std::vector<std::string> RepeatedTexts(const Arguments& args, OptionId id) {
    if (id == kPart) {
        std::vector<std::string> texts;
        for (const PartGiven& part : args.parts) {
            texts.push_back(part.text);
        }
        return texts;
    }
    return id == kWadDir ? args.wad_dirs : SelectionTexts(args.only, id);
}

// The pointer leads into args itself, so writing through it sets the flag, and it must not outlive
// args. Null means the id has no flag here.
bool* FlagOf(Arguments& args, OptionId id) {
    switch (id) {
        case kInfo: return &args.info;
        case kJson: return &args.json;
        case kShowClipping: return &args.show_clipping;
        case kSplit: return &args.split;
        case kLenient: return &args.lenient;
        case kKeepHue: return &args.keep_hue;
        case kInPlace: return &args.in_place;
        case kPrintSettings: return &args.print_settings;
        default: return nullptr;
    }
}

}  // namespace lumivex::cli
