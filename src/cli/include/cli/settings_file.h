// --settings and --print-settings: the options that are settings, read from
// a JSON object keyed by their long names and written back as one.
#pragma once

#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/option_table.h"

namespace lumivex::cli {

// --print-settings: the settings file's text, written to standard output.
struct PrintSettingsCommand {
    std::string text;
};

// What the file at path gives, checked key by key with the command line's
// own parsers and rules, stored into args for every setting the command line
// leaves to it: not one it gives, nor one that excludes or is excluded by
// one it gives (-p, -b and --auto-factor are one group), nor a repeatable
// one it gives any of. Unless printing, a setting is also left out where
// the command takes no such option or lacks one it needs. The usage error,
// naming the key, when the file breaks a rule.
std::optional<std::string> ApplySettingsFile(const std::string& path, OptionSet given, bool printing,
                                             Arguments& args);

// Every setting with its value as a settings file holds it: what args hold,
// else the row's default; null for one left to its group's other member.
std::string SettingsFileText(Arguments args);

}  // namespace lumivex::cli
