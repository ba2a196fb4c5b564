// Messages for standard output and error. On Windows a stream that is a
// console is given UTF-16 through WriteConsoleW, so that every character of
// a path shows whatever the console's code page; a stream that is
// redirected (a file, a pipe) gets the UTF-8 bytes as they are, as it does
// on every other system.
#pragma once

#include <cstdio>
#include <string_view>

namespace lumivex {

// Writes the whole text; false when the stream refused it.
bool WriteText(std::FILE* stream, std::string_view utf8);

}  // namespace lumivex
