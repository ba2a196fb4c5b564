// A command line as a shell reads it back: each argument quoted so that the
// shell hands the program exactly its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivex {

// The shell a copied line is pasted into.
enum class Shell : std::uint8_t {
    kPosix,  // sh and its kin: Linux, and the page, whose users run the tool on any system
    kCmd,    // cmd.exe at its prompt, starting a program that splits its line as the C runtime does
};

// Bare where every byte is one sh takes as it is, else in single quotes,
// each "'" as '\''.
std::string QuotedForPosix(std::string_view argument);

// Bare where every byte is a letter, a digit or one of "_-./:\\"; else in
// double quotes with the C runtime's rules (a '"' as \" and the
// backslashes before one doubled), then every character cmd.exe would act
// on (the quotes too) behind a '^', so that no '%', '!', '&' or '"' reaches
// cmd's own rules. At the prompt "^%" stays a '%'.
std::string QuotedForCmd(std::string_view argument);

// The arguments, program first, each quoted for shell and joined by spaces.
std::string CommandLineText(const std::vector<std::string>& arguments, Shell shell);

}  // namespace lumivex
