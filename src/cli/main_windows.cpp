// Entry point of lumivex-cli on Windows. The arguments come wide, so that a
// path outside the system's code page arrives whole, and go to the parser
// in UTF-8; standard output and error go out through WriteText.
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "cli/console_streams.h"
#include "support/wide_text.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(lumivex::Utf8FromWide(argv[i]));
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    pointers.push_back(nullptr);
    lumivex::cli::SendStandardStreamsThroughWriteText();
    return lumivex::cli::RunCli(argc, pointers.data());
}
