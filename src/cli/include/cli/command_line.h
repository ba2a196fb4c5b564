// lumivex-cli's arguments read once into the command they give.
#pragma once

#include <string>
#include <variant>

#include "cli/batch.h"
#include "cli/info_command.h"
#include "cli/lightmap_commands.h"
#include "cli/render_command.h"
#include "cli/save_command.h"
#include "cli/settings_file.h"

namespace lumivex::cli {

// What one command line asks for; a new kind of command is one more member.
using Command = std::variant<SaveCommand, BatchRequest, InfoCommand, RenderCommand, ExportLightmapsCommand,
                             ImportLightmapsCommand, PrintSettingsCommand>;

// The command the arguments give. When they ask for --help or --version,
// or break a rule, that is printed here and the exit status comes instead.
// Nothing of any map is read, except to tell whether two paths are one file.
std::variant<Command, int> ParseCommandLine(int argc, const char* const* argv);

// Prints the reason, the usage lines and the pointer to --help on standard
// error; the exit status of a usage error.
int UsageError(const std::string& reason);

}  // namespace lumivex::cli
