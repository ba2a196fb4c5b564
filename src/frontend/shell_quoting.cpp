// Quoting an argument for sh and for cmd.exe.
#include "frontend/shell_quoting.h"

#include <cstring>

namespace lumivex {

namespace {

bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Bytes each shell takes as they are, outside any quotes.
bool IsBareForPosix(char c) {
    return IsAsciiLetterOrDigit(c) || (c != '\0' && std::strchr("_-+=./:,@%", c) != nullptr);
}
bool IsBareForCmd(char c) {
    return IsAsciiLetterOrDigit(c) || (c != '\0' && std::strchr("_-./:\\", c) != nullptr);
}

bool IsBare(std::string_view argument, bool (*bare)(char)) {
    if (argument.empty()) {
        return false;
    }
    for (const char c : argument) {
        if (!bare(c)) {
            return false;
        }
    }
    return true;
}

bool IsCmdMetacharacter(char c) { return c != '\0' && std::strchr("()%!^\"<>&|", c) != nullptr; }

// The C runtime's form: backslashes are literal except before a '"', where
// each is doubled and the quote escaped.
std::string QuotedForRuntime(std::string_view argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows: the backslashes before it are doubled too.
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

}  // namespace

std::string QuotedForPosix(std::string_view argument) {
    if (IsBare(argument, &IsBareForPosix)) {
        return std::string(argument);
    }
    std::string quoted = "'";
    for (const char c : argument) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string QuotedForCmd(std::string_view argument) {
    if (IsBare(argument, &IsBareForCmd)) {
        return std::string(argument);
    }
    std::string escaped;
    for (const char c : QuotedForRuntime(argument)) {
        if (IsCmdMetacharacter(c)) {
            escaped += '^';
        }
        escaped += c;
    }
    return escaped;
}

std::string CommandLineText(const std::vector<std::string>& arguments, Shell shell) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += shell == Shell::kPosix ? QuotedForPosix(argument) : QuotedForCmd(argument);
    }
    return line;
}

}  // namespace lumivex
