// The texts a settings file and a command line carry settings in: the
// escape form that gives the sky name's exact bytes (--sky-bytes), and the
// settings file itself, a JSON object of option names and their values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumivex {

// The escape form: "\xHH" (two hexadecimal digits, either case) is the
// byte HH and "\\" one backslash; every other byte stands for itself. A
// backslash before anything else, and "\x00", are not the form.
std::optional<std::string> BytesOfEscapedText(std::string_view text);

// The form of bytes in its plainest spelling: printable ASCII as it is, a
// backslash as "\\", every other byte as "\xhh".
std::string EscapedTextOfBytes(std::string_view bytes);

// True when the sky name needs no escape on any command line: printable
// ASCII without a backslash.
bool IsPlainSkyText(std::string_view bytes);

// A setting's value in the file: none (null), a flag, a text, or the texts
// of an option that may be given again.
using SettingValue = std::variant<std::monostate, bool, std::string, std::vector<std::string>>;

struct Setting {
    std::string key;  // the option's long name without its dashes
    SettingValue value;
};

// The settings as a file --settings reads, in their order, two spaces an
// indent, with a newline at the end. Text that is not UTF-8 has each bad
// byte written as U+FFFD.
std::string SettingsFileText(const std::vector<Setting>& settings);

}  // namespace lumivex
