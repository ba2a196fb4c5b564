// The names of options and arguments in a CLI11 --help text and in a manual
// page, for the tests that hold a program's page to its --help.
#include <fstream>
#include <regex>
#include <sstream>

#include "test_support.h"

namespace lumivex::fixtures {

namespace {

// "-o", "--output": at the start of a line or after a space or comma.
const std::regex& OptionName() {
    static const std::regex option("(^|[ ,])(--?[a-z][a-z-]*)");
    return option;
}

void AddOptions(const std::string& text, std::set<std::string>& options) {
    for (std::sregex_iterator m(text.begin(), text.end(), OptionName()), end; m != end; ++m) {
        options.insert((*m)[2]);
    }
}

}  // namespace

CommandLineNames NamesInHelp(const std::string& help) {
    CommandLineNames names;
    std::istringstream lines(help);
    enum class Section { kOther, kPositionals, kOptions } section = Section::kOther;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Positionals:" || line == "Options:") {
            section = line == "Options:" ? Section::kOptions : Section::kPositionals;
            continue;
        }
        // An entry's names stand before the gap that opens its description.
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) {
            section = Section::kOther;
            continue;
        }
        const std::string entry = line.substr(start, line.find(' ', start) - start);
        if (section == Section::kOptions) {
            AddOptions(entry, names.options);
        } else if (section == Section::kPositionals) {
            names.arguments.insert(entry);
        }
    }
    return names;
}

CommandLineNames NamesInManualPage(const std::filesystem::path& page) {
    CommandLineNames names;
    std::ifstream in(page);
    EXPECT_TRUE(in) << "cannot read " << page;
    const std::regex argument(R"(^\.IR? ([A-Z][A-Z0-9_.]*)( |$))");
    bool entry_line = false;
    for (std::string line; std::getline(in, line); entry_line = line == ".TP") {
        if (!entry_line) {
            continue;
        }
        // Roff's escaped hyphens as hyphens, its font changes gone.
        line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
        AddOptions(line, names.options);
        std::smatch name;
        if (std::regex_search(line, name, argument)) {
            names.arguments.insert(name[1]);
        }
    }
    return names;
}

}  // namespace lumivex::fixtures
