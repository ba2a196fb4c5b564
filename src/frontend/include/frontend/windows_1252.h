// The sky name as the map holds it: Windows-1252 bytes, the code page maps
// of this era were written in, decoded for a dialog's field and encoded
// back. Both dialogs call these, so that a character the code page lacks
// is written the same way whichever dialog took it.
#pragma once

#include <string>
#include <string_view>

namespace lumivex {

// UTF-16 code units. Every byte 0x01..0xFF has a character (the five the
// code page leaves out decode to the control character of their number),
// so unchanged text goes back byte for byte.
std::u16string DecodeWindows1252(std::string_view bytes);

// A character the code page lacks (a surrogate pair is one character), and
// a NUL, becomes one '?'; never the look-alike a best-fit mapping would pick.
std::string EncodeWindows1252(std::u16string_view text);

// True when the text has a character the code page lacks (or a NUL): what
// EncodeWindows1252 would write as '?'.
bool LosesCharactersInWindows1252(std::u16string_view text);

}  // namespace lumivex
