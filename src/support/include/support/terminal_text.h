// Text shown to a person at a terminal. A map's text is any bytes, and a
// control byte among them (ESC above all) would be obeyed by the terminal:
// a map could move the cursor, clear the screen or retitle the window.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

// Each control byte (0x00 to 0x1F, and 0x7F) as "\x" and two lowercase hex
// digits, "\x1b" for ESC; every other byte as it is, so UTF-8 and
// Windows-1252 text, and a Windows path's backslashes, read unchanged.
std::string EscapeControlBytes(std::string_view text);

}  // namespace lumivex
