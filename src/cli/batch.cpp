// --out-dir: the checks made before anything is read, the one-map saves
// handed to child processes, and their lines printed in input order.
#include "cli/batch.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <system_error>

#include "cli/child_process.h"
#include "cli/lightmap_commands.h"
#include "cli/standard_output.h"
#include "cli/value_text.h"
#include "frontend/settings_text.h"
#include "support/ascii_case.h"
#include "support/file_identity.h"
#include "support/file_names.h"
#include "support/path_text.h"
#include "support/terminal_text.h"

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

// The pictures an import reads, by the file each leads to: inputs as much
// as the maps are, and as often the user's only copy of an edit.
std::map<FileIdentity, std::string> PicturesByFile(const BatchRequest& request) {
    std::map<FileIdentity, std::string> picture_of_file;
    if (request.kind != BatchKind::kImportLightmaps) {
        return picture_of_file;
    }
    for (const std::string& input : request.inputs) {
        const std::string picture = BatchPicturePath(request.out_dir, input);
        if (const std::optional<FileIdentity> file = IdentityOfFile(picture)) {
            picture_of_file.emplace(*file, picture);
        }
    }
    return picture_of_file;
}

// Names apart, links and hard links can still lead two paths to one file.
// An output that is any map's file, or any picture an import reads, would
// replace that input, its only copy, maybe while another save is reading
// it; two outputs that are one file would keep only one of the copies.
std::optional<std::string> SharedFileProblem(const BatchRequest& request) {
    std::vector<std::optional<FileIdentity>> input_files;
    std::map<FileIdentity, std::string> input_of_file;
    for (const std::string& input : request.inputs) {
        input_files.push_back(IdentityOfFile(input));
        if (input_files.back()) {
            input_of_file.emplace(*input_files.back(), input);
        }
    }
    const std::map<FileIdentity, std::string> picture_of_file = PicturesByFile(request);
    std::map<FileIdentity, std::size_t> writer_of_file;
    for (std::size_t i = 0; i < request.inputs.size(); ++i) {
        const std::string& input = request.inputs[i];
        const std::string output = BatchWrittenPath(request, input);
        const std::optional<FileIdentity> file = IdentityOfFile(output);
        if (!file) {
            continue;
        }
        if (file == input_files[i]) {
            return "'" + input + "' would be written over itself; choose another --out-dir";
        }
        if (const auto map = input_of_file.find(*file); map != input_of_file.end()) {
            return "'" + input + "' would be written to '" + output + "', which is the map '" + map->second +
                   "'; choose another --out-dir";
        }
        if (const auto picture = picture_of_file.find(*file); picture != picture_of_file.end()) {
            return "'" + input + "' would be written to '" + output + "', which is the picture '" +
                   picture->second + "'; choose another --out-dir";
        }
        const auto [place, added] = writer_of_file.emplace(*file, i);
        if (!added) {
            const std::string& other = request.inputs[place->second];
            return "'" + other + "' and '" + input + "' would both be written to one file: '" +
                   BatchWrittenPath(request, other) + "' and '" + output + "' are the same file";
        }
    }
    return std::nullopt;
}

// In place, a map given twice would be read by one save while another
// replaces it.
std::optional<std::string> SharedMapProblem(const std::vector<std::string>& inputs) {
    std::map<FileIdentity, std::string> input_of_file;
    for (const std::string& input : inputs) {
        const std::optional<FileIdentity> file = IdentityOfFile(input);
        if (!file) {
            continue;
        }
        const auto [place, added] = input_of_file.emplace(*file, input);
        if (!added) {
            return "'" + place->second + "' and '" + input +
                   "' are one file; --in-place would replace it twice";
        }
    }
    return std::nullopt;
}

}  // namespace

std::string BatchOutputPath(const std::string& out_dir, const std::string& input) {
    return out_dir + (EndsWithSeparator(out_dir) ? "" : "/") + WithMapExtension(FileNamePart(input));
}

std::string BatchWrittenPath(const BatchRequest& request, const std::string& input) {
    if (request.in_place) {
        return input;
    }
    return request.kind == BatchKind::kExportLightmaps ? BatchPicturePath(request.out_dir, input)
                                                       : BatchOutputPath(request.out_dir, input);
}

std::optional<std::string> CheckBatch(const BatchRequest& request) {
    if (request.in_place) {
        return SharedMapProblem(request.inputs);
    }
    std::error_code error;
    if (!std::filesystem::is_directory(PathOfText(request.out_dir), error)) {
        return "--out-dir must name an existing folder, not '" + request.out_dir + "'";
    }
    std::map<std::string, std::string> inputs_by_output;
    for (const std::string& input : request.inputs) {
        const std::string output = BatchWrittenPath(request, input);
        std::string name = FileNamePart(output);
#ifdef _WIN32
        // Windows folders do not tell letter case apart.
        for (char& c : name) {
            c = FoldAscii(c);
        }
#endif
        if (request.kind == BatchKind::kImportLightmaps &&
            output == BatchPicturePath(request.out_dir, input)) {
            return "'" + input + "' would be written over its picture '" + output + "'";
        }
        const auto [place, added] = inputs_by_output.emplace(name, input);
        if (!added) {
            return "'" + place->second + "' and '" + input + "' would both be written to '" + output + "'";
        }
    }
    return SharedFileProblem(request);
}

namespace {

void AppendLimitArguments(const BatchRequest& request, std::vector<std::string>& arguments) {
    const std::vector<std::string> limit =
        LimitArguments(request.limit.visible_limit, request.limit.keep_hue);
    arguments.insert(arguments.end(), limit.begin(), limit.end());
}

// The factor the request gives or lets --auto-factor choose, the curve
// unless it is neutral, and the limit.
void AppendFactorArguments(const BatchRequest& request, std::vector<std::string>& arguments) {
    if (request.auto_factor) {
        arguments.push_back("--auto-factor=" + *request.auto_factor);
    } else {
        arguments.push_back("--position=" + std::to_string(request.position));
    }
    if (!request.curve.IsNeutral()) {
        const std::vector<std::string> curve = CurveArguments(request.curve);
        arguments.insert(arguments.end(), curve.begin(), curve.end());
    }
    AppendLimitArguments(request, arguments);
}

void AppendSelectionArguments(const BatchRequest& request, std::vector<std::string>& arguments) {
    const std::vector<std::string> selection = SelectionArguments(request.only);
    arguments.insert(arguments.end(), selection.begin(), selection.end());
    const std::vector<std::string> parts = PartArguments(request.parts);
    arguments.insert(arguments.end(), parts.begin(), parts.end());
}

// A name that is not plain ASCII goes escaped: bytes that are no UTF-8
// (--sky-bytes gives such) would not reach a Windows child as they are.
void AppendSkyArguments(const BatchRequest& request, std::vector<std::string>& arguments) {
    if (request.sky && request.sky->empty()) {
        arguments.insert(arguments.end(), {"--sky", ""});
    } else if (request.sky && IsPlainSkyText(*request.sky)) {
        arguments.push_back("--sky=" + *request.sky);
    } else if (request.sky) {
        arguments.push_back("--sky-bytes=" + EscapedTextOfBytes(*request.sky));
    }
}

}  // namespace

std::vector<std::string> BatchArguments(const BatchRequest& request, const std::string& input) {
    // Joined forms, and "--" before the map, so that no value can be taken
    // for an option; an empty sky name apart, which the joined form would
    // leave without a value.
    std::vector<std::string> arguments;
    switch (request.kind) {
        case BatchKind::kSave:
            AppendFactorArguments(request, arguments);
            AppendSkyArguments(request, arguments);
            AppendSelectionArguments(request, arguments);
            if (request.lenient) {
                arguments.emplace_back("--lenient");
            }
            arguments.push_back(request.in_place ? std::string("--in-place")
                                                 : "--output=" + BatchOutputPath(request.out_dir, input));
            break;
        case BatchKind::kExportLightmaps:
            arguments.push_back("--position=" + std::to_string(request.position));
            AppendLimitArguments(request, arguments);
            arguments.push_back("--export-lightmaps=" + BatchPicturePath(request.out_dir, input));
            break;
        case BatchKind::kImportLightmaps:
            AppendSkyArguments(request, arguments);
            arguments.push_back("--import-lightmaps=" + BatchPicturePath(request.out_dir, input));
            arguments.push_back("--output=" + BatchOutputPath(request.out_dir, input));
            break;
    }
    arguments.push_back("--");
    arguments.push_back(input);
    return arguments;
}

int RunBatch(const BatchRequest& request, ChildEntry entry) {
    std::vector<std::vector<std::string>> commands;
    for (const std::string& input : request.inputs) {
        commands.push_back(BatchArguments(request, input));
    }
    bool all_written = true;
    RunInChildren(commands, request.jobs, entry, [&](std::size_t index, const ChildOutcome& outcome) {
        const bool written = outcome.exited && outcome.status == 0;
        all_written = all_written && written;
        std::cout << outcome.out;
        FlushStandardOutput();
        if (written) {
            std::cerr << outcome.err;
        } else if (outcome.err.empty()) {
            std::cerr << EscapeControlBytes(request.inputs[index]) << ": failed with exit status "
                      << outcome.status << "\n";
        } else {
            std::cerr << NamedLines(EscapeControlBytes(request.inputs[index]), outcome.err);
        }
        std::cerr << std::flush;
    });
    return all_written ? 0 : 1;
}

}  // namespace lumivex::cli
