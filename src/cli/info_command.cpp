// lumivex-cli --info: each map's summary, or the report of why it could
// not be read.
#include "cli/info_command.h"

#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "adjust/map_edit.h"
#include "cli/child_process.h"
#include "cli/map_description.h"
#include "cli/selection_description.h"
#include "cli/standard_output.h"
#include "cli/value_text.h"
#include "support/fatal_error.h"
#include "support/file_names.h"
#include "support/terminal_text.h"

namespace lumivex::cli {

namespace {

// A fatal error while one map is described comes back as this, so that the
// map's report can name it.
struct UnreadableMap {
    std::string message;
};

void ThrowUnreadableMap(const std::string& message) { throw UnreadableMap{message}; }

// Puts the sink back however the description ends.
class FatalErrorsThrown {
  public:
    FatalErrorsThrown() : previous_(SetFatalErrorSink(&ThrowUnreadableMap)) {}
    ~FatalErrorsThrown() { SetFatalErrorSink(previous_); }
    FatalErrorsThrown(const FatalErrorsThrown&) = delete;
    FatalErrorsThrown& operator=(const FatalErrorsThrown&) = delete;

  private:
    FatalErrorSink previous_;
};

// The error with the map's name in front on standard error, or with --json
// an object {"map", "error"} on a line of standard output.
void ReportUnreadableMap(const std::string& input, const std::string& message, bool json) {
    if (!json) {
        std::cerr << input << ": " << FormatConsoleError(message) << std::flush;
        return;
    }
    nlohmann::ordered_json report;
    report["map"] = input;
    report["error"] =
        !message.empty() && message.back() == '\n' ? message.substr(0, message.size() - 1) : message;
    std::cout << report.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

// One map's summary, or its report when it cannot be read; the exit status.
// Nothing else is loaded in this process afterwards, so whatever a refused
// load leaves in the core is never read.
int DescribeOneMap(const std::string& input, bool json, const AdjustmentSettings& counted,
                   const SelectionChoice& only) {
    std::string description;
    try {
        const FatalErrorsThrown thrown;
        LoadMapForEditing(input.c_str(), FileNamePart(input).c_str());
        CheckSelectionHoldsFaces(only);
        description = json ? WithSelectionJson(DescribeLoadedMapAsJson(input, counted), only, counted) + "\n"
                           : DescribeLoadedMap(input, counted) + DescribeLoadedSelection(only, counted);
    } catch (const UnreadableMap& failure) {
        ReportUnreadableMap(input, failure.message, json);
        return 1;
    }
    std::cout << description;
    return 0;
}

// Why a child gave no report of its own: it was killed, or never started.
std::string ChildFailure(const ChildOutcome& outcome) {
    std::string reason = outcome.err;
    if (!reason.empty() && reason.back() == '\n') {
        reason.pop_back();
    }
    return reason.empty() ? "failed with exit status " + std::to_string(outcome.status) : reason;
}

// Several maps each in a child process of its own, as the batch saves them:
// a map that cannot be read, or that brings its reader down, stops only its
// own description, and no map's state can reach the next. The reports come
// in the order given, a blank line between summaries, or with --json one
// object a line.
int DescribeInChildren(const InfoCommand& info, ChildEntry entry) {
    const std::vector<std::string>& inputs = info.inputs;
    std::vector<std::vector<std::string>> commands;
    for (const std::string& input : inputs) {
        std::vector<std::string> command = {"--info"};
        if (info.json) {
            command.push_back("--json");
        }
        if (!info.curve.IsNeutral()) {
            const std::vector<std::string> curve_arguments = CurveArguments(info.curve);
            command.insert(command.end(), curve_arguments.begin(), curve_arguments.end());
        }
        if (!info.colour.IsNeutral()) {
            const std::vector<std::string> colour_arguments = ColourArguments(info.colour);
            command.insert(command.end(), colour_arguments.begin(), colour_arguments.end());
        }
        const std::vector<std::string> limit_arguments =
            LimitArguments(info.limit.visible_limit, info.limit.keep_hue);
        command.insert(command.end(), limit_arguments.begin(), limit_arguments.end());
        const std::vector<std::string> selection_arguments = SelectionArguments(info.only);
        command.insert(command.end(), selection_arguments.begin(), selection_arguments.end());
        command.insert(command.end(), {"--", input});
        commands.push_back(std::move(command));
    }
    bool all_described = true;
    bool described_before = false;
    const int jobs = static_cast<int>(std::thread::hardware_concurrency());
    RunInChildren(commands, jobs, entry, [&](std::size_t index, const ChildOutcome& outcome) {
        all_described = all_described && outcome.exited && outcome.status == 0;
        // Status 1 is a report the child made itself, as DescribeOneMap does.
        if (outcome.exited && (outcome.status == 0 || outcome.status == 1)) {
            if (!info.json && described_before && !outcome.out.empty()) {
                std::cout << "\n";
            }
            described_before = described_before || !outcome.out.empty();
            std::cout << outcome.out;
            std::cerr << outcome.err << std::flush;
        } else {
            ReportUnreadableMap(inputs[index], ChildFailure(outcome), info.json);
        }
        FlushStandardOutput();
    });
    return all_described ? 0 : 1;
}

}  // namespace

int RunInfo(const InfoCommand& command, ChildEntry entry) {
    return command.inputs.size() == 1 ? DescribeOneMap(command.inputs.front(), command.json,
                                                       SettingsOf(DEFAULT_SLIDER_POSITION, command.curve,
                                                                  command.limit, command.colour),
                                                       command.only)
                                      : DescribeInChildren(command, entry);
}

}  // namespace lumivex::cli
