// A settings file read key by key through the option table, and the
// settings of a command line written as one.
#include "cli/settings_file.h"

#include <array>
#include <fstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/settings_text.h"
#include "support/path_text.h"

namespace lumivex::cli {

namespace {

using Json = nlohmann::ordered_json;

// One key of the file: its row and what its value gives.
struct FileSetting {
    // Points into the option table and is null until a key is matched. The functions below
    // dereference it unchecked, so ReadSettings returns before using a setting without a row.
    const OptionRow* row = nullptr;
    std::vector<std::string> texts;  // a flag's are empty
    bool on = false;                 // a flag's value
};

// A row not marked for settings is passed over even if its key matches, so such an option is
// reported as an unknown key.
const OptionRow* SettingRow(const std::string& key) {
    for (const OptionRow& row : OptionTable()) {
        if (row.in_settings && SettingsKey(row) == key) {
            return &row;
        }
    }
    return nullptr;
}

// A number as the command line would spell it: "10", "1.5".
std::string NumberText(const Json& value) {
    // The unsigned case must come first, since is_number_integer also holds for unsigned values
    // and the largest of them do not fit a signed 64-bit number. 10 takes this branch, -3 the
    // next, and 1.5 falls through to dump.
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<std::int64_t>());
    }
    return value.dump();
}

// The value's texts for the row, or the type the row's values have.
std::optional<std::string> ReadValue(const Json& value, FileSetting& setting) {
    switch (setting.row->form) {
        case ValueForm::kFlag:
            if (!value.is_boolean()) {
                return "must be true or false";
            }
            setting.on = value.get<bool>();
            return std::nullopt;
        case ValueForm::kRepeated:
            if (!value.is_array()) {
                return "must be an array of text";
            }
            // Texts read before a wrong item stay in the setting, which does no harm because
            // ReadSettings returns on the problem without keeping it. An empty array is accepted
            // and gives no texts.
            for (const Json& item : value) {
                if (!item.is_string()) {
                    return "must be an array of text";
                }
                setting.texts.push_back(item.get<std::string>());
            }
            return std::nullopt;
        default:
            if (value.is_string()) {
                setting.texts.push_back(value.get<std::string>());
            } else if (value.is_number()) {
                setting.texts.push_back(NumberText(value));
            } else {
                return "must be text or a number";
            }
            return std::nullopt;
    }
}

// A flag is overwritten with the file's value, so false also takes effect. Other options go
// through StoreText once per text, which lets a repeated option add several.
void Store(const FileSetting& setting, Arguments& args) {
    if (setting.row->form == ValueForm::kFlag) {
        *FlagOf(args, setting.row->id) = setting.on;
        return;
    }
    for (const std::string& text : setting.texts) {
        StoreText(args, setting.row->id, text);
    }
}

// The rule the value breaks on its own, as the command line's value would.
std::optional<std::string> RefusalOf(const FileSetting& setting) {
    // The value is put into fresh arguments, so whatever ValueProblem finds comes from this value
    // and not from other options. The view is parsed beforehand because Store fills in only the
    // text.
    Arguments alone;
    Store(setting, alone);
    alone.view = ParseViewName(alone.view_text);
    return ValueProblem(alone);
}

// Either row may name the other, so a rule written on one side of the table works in both
// directions.
bool ExcludeEachOther(const OptionRow& a, const OptionRow& b) {
    return (a.excludes & OptionBit(b.id)) != 0 || (b.excludes & OptionBit(a.id)) != 0;
}

bool ExcludedByAny(const OptionRow& row, OptionSet options) {
    for (const OptionRow& other : OptionTable()) {
        if ((options & OptionBit(other.id)) != 0 && ExcludeEachOther(row, other)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> ReadFileText(const std::string& path, std::string& text) {
    std::ifstream file(PathOfText(path), std::ios::binary);
    if (!file) {
        return "cannot be read";
    }
    std::array<char, 4096> chunk{};
    // The last read usually comes up short and fails, yet still delivers bytes, hence the gcount
    // test. A file of 5000 bytes gives 4096, then 904, then a read of 0 that ends the loop.
    while (file.read(chunk.data(), chunk.size()) || file.gcount() > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    }
    // Reaching the end also sets the fail state, so only bad() tells a real read error apart.
    return file.bad() ? std::optional<std::string>("cannot be read") : std::nullopt;
}

// Every key with a value, each checked; the first problem instead.
std::optional<std::string> ReadSettings(const Json& object, std::vector<FileSetting>& settings) {
    for (const auto& [key, value] : object.items()) {
        FileSetting setting;
        setting.row = SettingRow(key);
        if (setting.row == nullptr) {
            return "unknown key \"" + key + "\"";
        }
        // A null counts as not given: it is neither checked nor able to clash with another key.
        // The key itself must still be known, as that test ran first.
        if (value.is_null()) {
            continue;
        }
        if (std::optional<std::string> problem = ReadValue(value, setting)) {
            return "\"" + key + "\" " + *problem;
        }
        if (std::optional<std::string> problem = RefusalOf(setting)) {
            return "\"" + key + "\": " + *problem;
        }
        // Comparing with the earlier settings covers each pair once. A flag set to false takes
        // part as well, since the rule looks at keys and not at values.
        for (const FileSetting& earlier : settings) {
            if (ExcludeEachOther(*earlier.row, *setting.row)) {
                // Appended one by one: GCC 12 warns of an overlap in the chain of + (its bug 105329).
                std::string problem = "\"";
                problem.append(SettingsKey(*earlier.row)).append("\" and \"").append(key);
                return problem.append("\" cannot both be given");
            }
        }
        settings.push_back(setting);
    }
    return std::nullopt;
}

// The command line wins: an option given there, or excluded by one given there, is not taken from
// the file. Needs are measured against the command line alone. If a row needs bits 0110 and 0010
// is given, 0100 remains, so the key is dropped unless printing.
bool LeftToFile(const OptionRow& row, OptionSet given, bool printing) {
    if ((given & OptionBit(row.id)) != 0 || ExcludedByAny(row, given)) {
        return false;
    }
    const bool needs_kept = (row.needs & ~given) == 0 && (row.needs_any == 0 || (row.needs_any & given) != 0);
    return printing || needs_kept;
}

}  // namespace

std::optional<std::string> ApplySettingsFile(const std::string& path, OptionSet given, bool printing,
                                             Arguments& args) {
    const std::string where = "--settings '" + path + "'";
    std::string text;
    if (std::optional<std::string> problem = ReadFileText(path, text)) {
        return where + " " + *problem;
    }
    // With exceptions turned off, malformed or empty text yields a discarded value, which is not
    // an object and so gets the same message as a wrong top-level type.
    const Json object = Json::parse(text, nullptr, false);
    if (!object.is_object()) {
        return where + " must hold one JSON object";
    }
    std::vector<FileSetting> settings;
    if (std::optional<std::string> problem = ReadSettings(object, settings)) {
        return where + ": " + *problem;
    }
    // Storing starts only after the whole file has been read and checked, so a problem leaves args
    // unchanged.
    for (const FileSetting& setting : settings) {
        if (LeftToFile(*setting.row, given, printing)) {
            Store(setting, args);
        }
    }
    return std::nullopt;
}

namespace {

// The value args hold for the row; nothing for a text option left out.
std::optional<SettingValue> ValueOf(Arguments& args, const OptionRow& row) {
    switch (row.form) {
        case ValueForm::kFlag: return SettingValue(*FlagOf(args, row.id));
        case ValueForm::kTextOrStart: return SettingValue(args.view_text);
        case ValueForm::kRepeated: return SettingValue(RepeatedTexts(args, row.id));
        default: break;
    }
    // Plain text options live in a map, so a missing entry means the option was not given, which
    // differs from an empty text.
    const auto text = args.texts.find(row.id);
    return text == args.texts.end() ? std::nullopt : std::optional<SettingValue>(text->second);
}

}  // namespace

std::string SettingsFileText(Arguments args) {
    // Collected in a pass of its own because an exclusion may involve a row further down the
    // table. Flags always have a value and so count here even when off.
    OptionSet valued = 0;
    for (const OptionRow& row : OptionTable()) {
        if (row.in_settings && ValueOf(args, row)) {
            valued |= OptionBit(row.id);
        }
    }
    std::vector<Setting> settings;
    for (const OptionRow& row : OptionTable()) {
        if (!row.in_settings) {
            continue;
        }
        Setting& setting = settings.emplace_back(Setting{SettingsKey(row), {}});
        if (std::optional<SettingValue> value = ValueOf(args, row)) {
            // A default is filled in only where no valued option excludes the row. Otherwise the
            // file would hold two keys that ReadSettings refuses together.
            setting.value = std::move(*value);
        } else if (!ExcludedByAny(row, valued) && row.default_text != nullptr) {
            setting.value = row.default_text();
        }
    }
    // A sky name that is not UTF-8 cannot be JSON text; its bytes show replaced.
    return lumivex::SettingsFileText(settings);
}

}  // namespace lumivex::cli
