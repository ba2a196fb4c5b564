// Text for a terminal: the bytes a terminal would obey as controls, C0 and
// C1, shown as hex escapes.
#include "support/terminal_text.h"

#include <cstddef>

namespace lumivex {

namespace {

constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9f;

unsigned char ByteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

bool IsContinuation(std::string_view text, std::size_t at, unsigned char low = 0x80,
                    unsigned char high = 0xbf) {
    if (at >= text.size()) {
        return false;
    }
    const unsigned char byte = ByteAt(text, at);
    return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const unsigned char lead = ByteAt(text, at);
    if (lead >= 0xc2 && lead <= 0xdf) {
        return IsContinuation(text, at + 1) ? 2 : 0;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        const unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
        const unsigned char high = lead == 0xed ? 0x9f : 0xbf;
        return IsContinuation(text, at + 1, low, high) && IsContinuation(text, at + 2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        const unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
        return IsContinuation(text, at + 1, low, high) && IsContinuation(text, at + 2) &&
                       IsContinuation(text, at + 3)
                   ? 4
                   : 0;
    }
    return 0;
}

// U+0080 to U+009F, the C1 controls written in UTF-8: 0xC2 then 0x80..0x9F.
bool IsUtf8C1(std::string_view text, std::size_t at) {
    return ByteAt(text, at) == 0xc2 && IsContinuation(text, at + 1, kFirstC1, kLastC1);
}

void AppendEscaped(std::string& shown, unsigned char byte) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    shown += "\\x";
    shown += kHexDigits[byte >> 4];
    shown += kHexDigits[byte & 0xf];
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char byte = ByteAt(text, at);
        if (byte < 0x20 || byte == 0x7f) {
            AppendEscaped(shown, byte);
            ++at;
        } else if (byte < 0x80) {
            shown += static_cast<char>(byte);
            ++at;
        } else if (IsUtf8C1(text, at)) {
            AppendEscaped(shown, byte);
            AppendEscaped(shown, ByteAt(text, at + 1));
            at += 2;
        } else if (const std::size_t length = Utf8SequenceLength(text, at); length != 0) {
            shown.append(text.substr(at, length));
            at += length;
        } else {
            // A byte of another code page; one in the C1 range is a control there.
            if (byte <= kLastC1) {
                AppendEscaped(shown, byte);
            } else {
                shown += static_cast<char>(byte);
            }
            ++at;
        }
    }
    return shown;
}

}  // namespace lumivex
