// A --part read key by key through the option table, checked, and named.
#include "cli/part_choice.h"

#include "bsp/map_store.h"
#include "cli/arguments.h"
#include "support/fatal_error.h"

namespace lumivex::cli {

namespace {

using enum OptionId;

constexpr char kItemSeparator = ':';
constexpr const char* kSelectionPrefix = "only-";

std::string Named(const std::string& text) { return "--part '" + text + "'"; }

// The selection option whose key this is: "texture" for --only-texture.
std::optional<OptionId> SelectionKey(const std::string& key) {
    for (const OptionRow& row : OptionTable()) {
        if (IsSelectionOption(row.id) && SettingsKey(row) == kSelectionPrefix + key) {
            return row.id;
        }
    }
    return std::nullopt;
}

// Selection options are not found here, since IsPartSetting leaves them out: "only-texture=x" ends
// as an unknown key, while "texture=x" is caught earlier by SelectionKey.
const OptionRow* SettingRow(const std::string& key) {
    for (const OptionRow& row : OptionTable()) {
        if (IsPartSetting(row) && SettingsKey(row) == key) {
            return &row;
        }
    }
    return nullptr;
}

// One "key=value" (or a flag's "key") into the part, or why it is none.
std::optional<std::string> ReadItem(const std::string& item, PartGiven& part) {
    // Only the first '=' splits, so "a=b=c" is key "a" with value "b=c". "a=" has an empty value,
    // which is not the same as the missing value of a bare "a".
    const std::size_t equals = item.find('=');
    const std::string key = item.substr(0, equals);
    const std::optional<std::string> value =
        equals == std::string::npos ? std::nullopt : std::optional(item.substr(equals + 1));
    if (const std::optional<OptionId> id = SelectionKey(key)) {
        if (!value) {
            return key + " needs a value: " + key + "=...";
        }
        part.only.given.push_back(ReadSelectionGiven(*id, *value));
        return std::nullopt;
    }
    const OptionRow* row = SettingRow(key);
    if (row == nullptr) {
        return "unknown key '" + key + "'";
    }
    const bool flag = row->form == ValueForm::kFlag;
    // Equal in the two wrong cases: a flag that was given a value, and a text setting that was
    // given none.
    if (flag == value.has_value()) {
        return flag ? key + " takes no value" : key + " needs a value: " + key + "=...";
    }
    part.settings.emplace_back(row->id, value.value_or(""));
    return std::nullopt;
}

}  // namespace

// Starts from default Arguments, so whatever the part does not name keeps its default when
// PartValueProblem checks the result.
Arguments SettingsArgumentsOf(const PartGiven& part) {
    Arguments args;
    for (const auto& [id, text] : part.settings) {
        if (bool* flag = FlagOf(args, id)) {
            *flag = true;
        } else {
            StoreText(args, id, text);
        }
    }
    // The view is read once the parser is done; a part names none.
    args.view = ParseViewName(args.view_text);
    return args;
}

bool IsPartSetting(const OptionRow& row) {
    const bool lighting = row.id != kSky && row.id != kLenient && row.id != kAutoFactor && row.id != kPart &&
                          !IsSelectionOption(row.id);
    // Only text and flag rows pass, the two forms that ReadItem can check and SettingsArgumentsOf
    // can store.
    return lighting && row.in_settings && (row.commands & CommandBit(CommandKind::kSaveCommand)) != 0 &&
           (row.form == ValueForm::kText || row.form == ValueForm::kFlag);
}

PartGiven ReadPartGiven(const std::string& text) {
    PartGiven part;
    part.text = text;
    std::size_t start = 0;
    // The bound is <= so that an empty text, or the end after a trailing ':', is still read as an
    // empty item. For "a:b" start goes 0, 2, 4 and the loop ends. A value cannot hold ':' itself.
    while (!part.problem && start <= text.size()) {
        // Without another separator find gives npos, the largest size_t, and min turns it into the
        // end of the text.
        const std::size_t end = std::min(text.find(kItemSeparator, start), text.size());
        part.problem = ReadItem(text.substr(start, end - start), part);
        start = end + 1;
    }
    // Asked after the last item, because a selection key may stand anywhere in the text.
    if (!part.problem && part.only.HoldsEveryFace()) {
        part.problem = "names no faces; give box, texture, model or style";
    }
    return part;
}

std::optional<std::string> PartValueProblem(const std::vector<PartGiven>& parts) {
    for (const PartGiven& part : parts) {
        // A reading problem comes first: ReadPartGiven stopped at that item, so the part holds
        // only the items before it.
        std::optional<std::string> problem = part.problem;
        if (!problem) {
            problem = SelectionValueProblem(part.only);
        }
        if (!problem) {
            problem = ValueProblem(SettingsArgumentsOf(part));
        }
        if (problem) {
            return Named(part.text) + ": " + *problem;
        }
    }
    return std::nullopt;
}

// Counts against the global bsp_data, so the map must be loaded before this call.
void CheckPartsHoldFaces(const std::vector<PartGiven>& parts) {
    for (const PartGiven& part : parts) {
        if (SelectedFaceCount(bsp_data, part.only.Combined()) == 0) {
            FatalError("%s", (Named(part.text) + " matches no face of the map").c_str());
        }
    }
}

std::vector<std::string> PartArguments(const std::vector<PartGiven>& parts) {
    std::vector<std::string> arguments;
    for (const PartGiven& part : parts) {
        // The text goes on as it was given, not rebuilt from the settings, so ReadPartGiven finds
        // the same items in the same order.
        arguments.push_back("--part=" + part.text);
    }
    return arguments;
}

}  // namespace lumivex::cli
