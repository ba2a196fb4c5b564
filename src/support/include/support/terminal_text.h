// Text shown to a person at a terminal. A map's text is any bytes, and a
// control byte among them (ESC above all, or an 8-bit one such as 0x9D) would be
// obeyed by the terminal: a map could move the cursor, clear the screen or
// retitle the window.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

// Each control as "\x" and two lowercase hex digits a byte, "\x1b" for ESC:
// the C0 bytes 0x00 to 0x1F and 0x7F; the C1 bytes 0x80 to 0x9F where they
// are not part of a well-formed UTF-8 sequence; and U+0080 to U+009F
// written in UTF-8 ("\xc2\x9b"). Every other byte as it is, so UTF-8 text,
// Windows-1252 letters and a Windows path's backslashes read unchanged.
std::string EscapeControlBytes(std::string_view text);

}  // namespace lumivex
