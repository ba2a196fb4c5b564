// lumivex-cli's run: the command line read into a command, the command run
// by its own file, and standard output known written.
#include "cli/cli_app.h"

#include <iostream>
#include <variant>

#include "cli/command_line.h"
#include "cli/standard_output.h"

namespace lumivex::cli {

namespace {

// A batch's or a summary's children run this program's own entry point.
struct CommandRunner {
    int operator()(const SaveCommand& command) const { return RunSave(command); }
    int operator()(const BatchRequest& command) const { return RunBatch(command, &RunCli); }
    int operator()(const InfoCommand& command) const { return RunInfo(command, &RunCli); }
    int operator()(const RenderCommand& command) const { return RunRender(command); }
    int operator()(const ExportLightmapsCommand& command) const { return RunExportLightmaps(command); }
    int operator()(const ImportLightmapsCommand& command) const {
        return RunImportLightmaps(command.input, command.picture, command.sky, command.output);
    }
    int operator()(const PrintSettingsCommand& command) const {
        std::cout << command.text;
        return 0;
    }
};

}  // namespace

int RunCli(int argc, const char* const* argv) {
    const std::variant<Command, int> parsed = ParseCommandLine(argc, argv);
    const int* refused = std::get_if<int>(&parsed);
    const int status = refused != nullptr ? *refused : std::visit(CommandRunner{}, std::get<Command>(parsed));
    FlushStandardOutput();
    return status;
}

}  // namespace lumivex::cli
