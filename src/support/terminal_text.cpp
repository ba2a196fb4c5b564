/*
 * Copies text byte by byte, spelling control bytes out as four visible characters.
 */
#include "support/terminal_text.h"

namespace lumivex {

std::string EscapeControlBytes(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, 0xE9 would be negative and so pass for a control byte.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            shown += "\\x";
            shown += kHexDigits[byte >> 4];
            shown += kHexDigits[byte & 0xf];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace lumivex
