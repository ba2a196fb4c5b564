// The escape form of exact bytes and the settings file's JSON.
#include "frontend/settings_text.h"

#include <cstdint>

namespace lumivex {

namespace {

// Two lower-case hexadecimal digits.
std::string HexOfByte(char c) {
    constexpr std::string_view digits = "0123456789abcdef";
    // A plain char may be signed; unsigned, 0xE9 splits into 14 and 9 and gives "e9", where a
    // negative value would index outside the digits.
    const auto byte = static_cast<std::uint8_t>(c);
    return {digits[byte >> 4U], digits[byte & 0xFU]};
}

std::optional<int> HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// Bytes from 0x80 up fail whether char is signed or not: they are either negative or above '~'.
bool IsPrintableAscii(char c) { return c >= ' ' && c <= '~'; }

// How many bytes the UTF-8 character at text[at] takes; 0 when the bytes
// there are no character (a stray continuation, an overlong form, a
// surrogate, past U+10FFFF or cut short).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0, a second byte below 0xA0 would be overlong; after 0xED, one above 0x9F would
        // make a surrogate. So ED A0 80 is refused at its second byte.
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0, a second byte below 0x90 would be overlong; after 0xF4, one above 0x8F would
        // pass U+10FFFF.
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        // Only the second byte has the narrower range.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

// The result is valid UTF-8 whatever bytes come in, but bytes that form no character can't be
// recovered from it.
std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        // Steps over one byte only, so a good character right after a bad byte survives: 'a',
        // 0xFF, 'b' becomes 'a', U+FFFD, 'b'.
        if (length == 0) {
            quoted += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        const char c = text[at];
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\b': quoted += "\\b"; break;
            case '\f': quoted += "\\f"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (static_cast<std::uint8_t>(c) < 0x20) {
                    quoted.append("\\u00").append(HexOfByte(c));
                } else {
                    quoted.append(text.substr(at, length));
                }
        }
        at += length;
    }
    return quoted + "\"";
}

// A value that is none of the three types tested becomes null. The line breaks and indents of a
// list fit the two spaces SettingsFileText puts before a key.
std::string JsonValue(const SettingValue& value) {
    if (const bool* on = std::get_if<bool>(&value)) {
        return *on ? "true" : "false";
    }
    if (const std::string* text = std::get_if<std::string>(&value)) {
        return JsonString(*text);
    }
    if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
        if (texts->empty()) {
            return "[]";
        }
        std::string array = "[";
        for (std::size_t i = 0; i < texts->size(); ++i) {
            array.append(i == 0 ? "\n    " : ",\n    ").append(JsonString((*texts)[i]));
        }
        return array + "\n  ]";
    }
    return "null";
}

}  // namespace

std::optional<std::string> BytesOfEscapedText(std::string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            bytes += text[at];
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == '\\') {
            bytes += '\\';
            ++at;
            continue;
        }
        // All four characters must be there: in "\x4", at + 3 equals the size 3, so it is refused.
        if (at + 3 >= text.size() || text[at + 1] != 'x') {
            return std::nullopt;
        }
        const std::optional<int> high = HexValue(text[at + 2]);
        const std::optional<int> low = HexValue(text[at + 3]);
        // \x00 is refused, so an escape can't put a zero byte in the result.
        if (!high || !low || (*high == 0 && *low == 0)) {
            return std::nullopt;
        }
        bytes += static_cast<char>(*high * 16 + *low);
        // Skips three; the loop's own step takes the fourth. \xe9 gives 14 * 16 + 9 = 233.
        at += 3;
    }
    return bytes;
}

std::string EscapedTextOfBytes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        // Tested first because a backslash is printable and would otherwise be copied single, to
        // be misread as the start of an escape.
        if (c == '\\') {
            text += "\\\\";
        } else if (IsPrintableAscii(c)) {
            text += c;
        } else {
            text.append("\\x").append(HexOfByte(c));
        }
    }
    return text;
}

// True just when EscapedTextOfBytes would return the bytes unchanged; empty text counts as plain.
bool IsPlainSkyText(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\\' || !IsPrintableAscii(c)) {
            return false;
        }
    }
    return true;
}

// Settings keep the order given, and equal keys are not merged. Keys are escaped like text values.
std::string SettingsFileText(const std::vector<Setting>& settings) {
    if (settings.empty()) {
        return "{}\n";
    }
    std::string text = "{";
    for (std::size_t i = 0; i < settings.size(); ++i) {
        text.append(i == 0 ? "\n  " : ",\n  ").append(JsonString(settings[i].key)).append(": ");
        text.append(JsonValue(settings[i].value));
    }
    return text + "\n}\n";
}

}  // namespace lumivex
