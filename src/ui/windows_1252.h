// The sky name as the map holds it: Windows-1252 bytes, the code page maps
// of this era were written in, decoded for the field and encoded back.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace lumivex {

// Every byte 0x01..0xFF has a character, so unchanged text goes back byte for byte.
QString DecodeWindows1252(std::string_view bytes);

// A character the code page lacks (and a NUL) becomes '?', one per character.
std::string EncodeWindows1252(const QString& text);

}  // namespace lumivex
