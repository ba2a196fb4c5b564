// The table of the dialogs' settings, and the line and the file made of it.
#include "frontend/dialog_settings.h"

#include "adjust/map_edit.h"
#include "frontend/command_failure.h"
#include "frontend/file_choice.h"
#include "support/ascii_case.h"
#include "support/file_access.h"
#include "support/file_identity.h"

namespace lumivex {

namespace {

// One setting: its key, its value at the dialog's settings, and the value
// the command line takes when the option is left out, which a line omits.
struct DialogSettingRow {
    // Written without the leading "--", which AppendOption adds; the settings file gets the key as
    // it stands.
    const char* key;
    SettingValue (*value)(const DialogSettings& settings);
    // Must give the same kind of value as the value function does at its default, since
    // CommandArgumentsOf compares the two and a variant equals another only when both hold the
    // same alternative.
    SettingValue (*left_out)();
};

SettingValue PlainSky(const DialogSettings& settings) {
    // PlainSky and EscapedSky test the same condition in opposite ways, so at most one of them
    // gives a value and a line never has both --sky and --sky-bytes. With no sky set, both give
    // nothing.
    if (!settings.sky || !IsPlainSkyText(*settings.sky)) {
        return {};
    }
    return *settings.sky;
}

SettingValue EscapedSky(const DialogSettings& settings) {
    if (!settings.sky || IsPlainSkyText(*settings.sky)) {
        return {};
    }
    return EscapedTextOfBytes(*settings.sky);
}

// An empty value is neither a bool, a text nor a list, so AppendOption would add nothing for it.
SettingValue Unset() { return {}; }
SettingValue Off() { return false; }
SettingValue NoneRepeated() { return std::vector<std::string>{}; }

// The numbers a selection names, as --only-model and --only-style take them.
SettingValue NumbersText(const std::vector<std::int32_t>& numbers) {
    // One text for each number, so the option is repeated: models 2 and 5 become "--only-model 2
    // --only-model 5". An empty selection gives an empty list, which equals NoneRepeated and is
    // omitted.
    std::vector<std::string> texts;
    for (const std::int32_t number : numbers) {
        texts.push_back(std::to_string(number));
    }
    return texts;
}

// The order of the rows is the order of the options on the line and of the entries in the file.
// Each lambda captures nothing, as it must to become a plain function pointer.
constexpr DialogSettingRow kRows[] = {
    {"position",
     [](const DialogSettings& s) -> SettingValue { return std::to_string(s.adjustment.slider_position); },
     []() -> SettingValue { return std::to_string(DEFAULT_SLIDER_POSITION); }},
    {"gamma",
     [](const DialogSettings& s) -> SettingValue { return GammaText(s.adjustment.curve.gamma_step); },
     []() -> SettingValue { return GammaText(NEUTRAL_GAMMA_STEP); }},
    {"lift", [](const DialogSettings& s) -> SettingValue { return std::to_string(s.adjustment.curve.lift); },
     []() -> SettingValue { return std::to_string(NEUTRAL_LIFT); }},
    {"visible-limit",
     [](const DialogSettings& s) -> SettingValue { return std::to_string(s.adjustment.visible_limit); },
     []() -> SettingValue { return std::to_string(DEFAULT_VISIBLE_LIMIT); }},
    {"keep-hue", [](const DialogSettings& s) -> SettingValue { return s.adjustment.keep_hue; }, &Off},
    {"saturation",
     [](const DialogSettings& s) -> SettingValue { return std::to_string(s.adjustment.colour.saturation); },
     []() -> SettingValue { return std::to_string(NEUTRAL_COLOUR_PERCENT); }},
    {"tint", [](const DialogSettings& s) -> SettingValue { return TintText(s.adjustment.colour.tint); },
     []() -> SettingValue { return TintText(LightingColour{}.tint); }},
    {"sky", &PlainSky, &Unset},
    {"sky-bytes", &EscapedSky, &Unset},
    {"lenient", [](const DialogSettings& s) -> SettingValue { return s.lenient; }, &Off},
    // The preview's pick; it never names a box.
    {"only-texture", [](const DialogSettings& s) -> SettingValue { return s.adjustment.only.textures; },
     &NoneRepeated},
    {"only-model", [](const DialogSettings& s) { return NumbersText(s.adjustment.only.models); },
     &NoneRepeated},
    {"only-style", [](const DialogSettings& s) { return NumbersText(s.adjustment.only.styles); },
     &NoneRepeated},
};

// "--sky night"; joined as "--sky=-night" where the value would read as an option.
void AppendText(std::vector<std::string>& arguments, const std::string& name, const std::string& text) {
    // The empty test guards front(), which needs at least one character. An empty text is still
    // passed on, as an argument of its own.
    if (!text.empty() && text.front() == '-') {
        arguments.push_back(name + "=" + text);
        return;
    }
    arguments.push_back(name);
    arguments.push_back(text);
}

void AppendOption(std::vector<std::string>& arguments, const std::string& key, const SettingValue& value) {
    const std::string name = "--" + key;
    // A switch has no argument after it: true adds the name alone, false adds nothing.
    if (const bool* on = std::get_if<bool>(&value)) {
        if (*on) {
            arguments.push_back(name);
        }
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
        AppendText(arguments, name, *text);
    } else if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
        for (const std::string& each : *texts) {
            AppendText(arguments, name, each);
        }
    }
}

// A file named "-x.bsp" (the page names the map by its file name alone)
// would read as an option: "./-x.bsp" is the same file.
std::string FileArgument(const std::string& path) {
    // Only a leading '-' matters, so "/maps/-x.bsp" stays as it is, and so does an empty path.
    return !path.empty() && path.front() == '-' ? "./" + path : path;
}

// A file name in the folder the save dialog opens in.
std::string InSaveFolder(const std::string& name) {
    if (initial_directory.empty()) {
        return name;
    }
    // ExtractDirectory leaves "c:" of "C:\X.BSP": the name goes after a separator, not after the drive.
    const char separator = kNativePathStyle == PathStyle::kWindows ? '\\' : '/';
    // back() needs a string that is not empty, which the early return above ensures.
    const char last = initial_directory.back();
    // On Windows either slash ends a folder, elsewhere only '/'. So "/maps" gives "/maps/x.bsp",
    // and "/" gives "/x.bsp" without a doubled separator.
    const bool ends_folder = last == '/' || last == separator;
    return initial_directory + (ends_folder ? "" : std::string(1, separator)) + name;
}

void WriteSettingsFile(const std::string& path, const std::string& text) {
    // Runs inside FailureOf, so a fatal error in any of the three steps comes back to
    // RunSaveSettingsCommand as a message.
    std::FILE* stream = MustBeginReplace(path.c_str());
    MustWrite(stream, text.data(), static_cast<std::int32_t>(text.size()));
    MustFinishReplace(stream);
}

}  // namespace

DialogSettings DialogSettingsOf(DialogWindow& window) {
    DialogSettings settings;
    // Only the position comes from the window; the curve, limit, colour and selection are the ones
    // the next save would apply.
    settings.adjustment = SaveSettingsAt(window.SliderPosition());
    const std::string field = SkyTextOfField(window.SkyName());
    // The sky is set only when the field can be edited and differs from the map's own name. With
    // "night" in both, it stays unset and the line has no sky option.
    if (!SkyNameLockedReason() && field != sky_text) {
        settings.sky = field;
    }
    // A map that was not read by the rules needs --lenient on the line too, since leaving it out
    // stands for false.
    settings.lenient = entity_reading != EntityReading::kByTheRules;
    return settings;
}

std::vector<Setting> SettingsOf(const DialogSettings& settings) {
    std::vector<Setting> file;
    // Every row goes into the file, defaults and unset values included, whereas the command line
    // leaves those out.
    for (const DialogSettingRow& row : kRows) {
        file.push_back({row.key, row.value(settings)});
    }
    return file;
}

std::vector<std::string> CommandArgumentsOf(const DialogSettings& settings, const std::string& map,
                                            const std::string& output) {
    std::vector<std::string> arguments = {CLI_PROGRAM_NAME};
    for (const DialogSettingRow& row : kRows) {
        const SettingValue value = row.value(settings);
        // At slider position 10, the default, no --position appears; at 12 the line gets
        // "--position 12".
        if (value != row.left_out()) {
            AppendOption(arguments, row.key, value);
        }
    }
    // The output and the map come after all the options, with the map as the last argument.
    arguments.insert(arguments.end(), {"-o", FileArgument(output), FileArgument(map)});
    return arguments;
}

std::string AdjustedMapName(const std::string& title) {
    const std::string extension = std::string(".") + BSP_EXTENSION;
    // "night.BSP" becomes "night_adjusted.bsp", and so does "night". A bare ".bsp" is not longer
    // than the extension, so it counts as a name without one and gives ".bsp_adjusted.bsp".
    const bool has_extension =
        title.size() > extension.size() &&
        EqualsFoldingAscii(title.substr(title.size() - extension.size()), extension.c_str());
    return title.substr(0, has_extension ? title.size() - extension.size() : title.size()) + "_adjusted" +
           extension;
}

bool NamesTheMap(const std::string& path, const std::string& map, PathStyle style) {
    // The names are compared first, which settles the plain case without looking up either file.
    if (SameFileName(path, map, style)) {
        return true;
    }
    // Catches one file reached under two different names. If either path has no identity the
    // answer is false, because the first test needs one for path and an empty optional never
    // equals a filled one.
    const std::optional<FileIdentity> written = IdentityOfFile(path);
    return written && written == IdentityOfFile(map);
}

std::string CopiedLineOutput() {
    const std::string proposed = InSaveFolder(loaded_title);
    // The map's own title is kept unless that path is the loaded map. For "/maps/a.bsp", a save
    // folder "/out" gives "/out/a.bsp", while "/maps" gives "/maps/a_adjusted.bsp".
    return NamesTheMap(proposed, loaded_path) ? InSaveFolder(AdjustedMapName(loaded_title)) : proposed;
}

std::string CopiedCommandLine(DialogWindow& window, Shell shell) {
    // An empty text tells the caller there is no line to copy; unlike RunSaveSettingsCommand, this
    // shows no box.
    if (CommandsHeldOff() || !IsMapLoaded()) {
        return {};
    }
    return CommandLineText(CommandArgumentsOf(DialogSettingsOf(window), loaded_path, CopiedLineOutput()),
                           shell);
}

std::optional<std::string> RunSaveSettingsCommand(DialogWindow& window,
                                                  const std::function<std::optional<std::string>()>& choose) {
    if (CommandsHeldOff()) {
        return std::nullopt;
    }
    if (!IsMapLoaded()) {
        window.ShowMessage(LOAD_FIRST_MESSAGE, ERROR_CAPTION);
        return std::nullopt;
    }
    // The text is made before choose runs, so the file holds the settings as they were when the
    // command began, whatever changes while a name is being chosen.
    const std::string text = SettingsFileText(SettingsOf(DialogSettingsOf(window)));
    const std::optional<std::string> path = choose();
    if (!path) {
        return std::nullopt;
    }
    // A failed write shows its message and returns nothing, as a cancelled choice does without a
    // box, so the caller gets a path only for a file that was written.
    if (const std::optional<std::string> failure = FailureOf([&] { WriteSettingsFile(*path, text); })) {
        window.ShowMessage(failure->c_str(), ERROR_CAPTION);
        return std::nullopt;
    }
    return path;
}

}  // namespace lumivex
