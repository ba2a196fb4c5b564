// --out-dir: the checks made before anything is read, the one-map saves
// handed to child processes, and their lines printed in input order.
#include "cli/batch.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <system_error>

#include "cli/child_process.h"
#include "cli/cli_app.h"
#include "support/ascii_case.h"
#include "support/file_names.h"
#include "support/path_text.h"

namespace lumivex::cli {

namespace {

bool EndsWithSeparator(const std::string& path) { return !path.empty() && IsPathSeparator(path.back()); }

// Every line of text with the map's name before it.
std::string NamedLines(const std::string& input, const std::string& text) {
    std::string named;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        named += input + ": " + text.substr(start, end - start);
        start = end;
    }
    if (!named.empty() && named.back() != '\n') {
        named += '\n';
    }
    return named;
}

}  // namespace

std::string BatchOutputPath(const std::string& out_dir, const std::string& input) {
    return out_dir + (EndsWithSeparator(out_dir) ? "" : "/") + WithMapExtension(FileNamePart(input));
}

std::optional<std::string> CheckBatch(const BatchRequest& request) {
    std::error_code error;
    if (!std::filesystem::is_directory(PathOfText(request.out_dir), error)) {
        return "--out-dir must name an existing folder, not '" + request.out_dir + "'";
    }
    std::map<std::string, std::string> inputs_by_output;
    for (const std::string& input : request.inputs) {
        const std::string output = BatchOutputPath(request.out_dir, input);
        std::string name = FileNamePart(output);
#ifdef _WIN32
        // Windows folders do not tell letter case apart.
        for (char& c : name) {
            c = FoldAscii(c);
        }
#endif
        const auto [place, added] = inputs_by_output.emplace(name, input);
        if (!added) {
            return "'" + place->second + "' and '" + input + "' would both be written to '" + output + "'";
        }
        // A map saved over itself would lose the only copy as it was.
        if (std::filesystem::equivalent(PathOfText(input), PathOfText(output), error)) {
            return "'" + input + "' would be written over itself; choose another --out-dir";
        }
    }
    return std::nullopt;
}

std::vector<std::string> BatchSaveArguments(const BatchRequest& request, const std::string& input) {
    // Joined forms, and "--" before the map, so that no value can be taken
    // for an option; an empty sky name apart, which the joined form would
    // leave without a value.
    std::vector<std::string> arguments = {"--position=" + std::to_string(request.position)};
    if (request.sky && request.sky->empty()) {
        arguments.insert(arguments.end(), {"--sky", ""});
    } else if (request.sky) {
        arguments.push_back("--sky=" + *request.sky);
    }
    arguments.push_back("--output=" + BatchOutputPath(request.out_dir, input));
    arguments.push_back("--");
    arguments.push_back(input);
    return arguments;
}

int RunBatch(const BatchRequest& request) {
    std::vector<std::vector<std::string>> commands;
    for (const std::string& input : request.inputs) {
        commands.push_back(BatchSaveArguments(request, input));
    }
    bool all_written = true;
    RunInChildren(commands, request.jobs, [&](std::size_t index, const ChildOutcome& outcome) {
        const bool written = outcome.exited && outcome.status == 0;
        all_written = all_written && written;
        std::cout << outcome.out;
        FlushStandardOutput();
        if (written) {
            std::cerr << outcome.err;
        } else if (outcome.err.empty()) {
            std::cerr << request.inputs[index] << ": failed with exit status " << outcome.status << "\n";
        } else {
            std::cerr << NamedLines(request.inputs[index], outcome.err);
        }
        std::cerr << std::flush;
    });
    return all_written ? 0 : 1;
}

}  // namespace lumivex::cli
