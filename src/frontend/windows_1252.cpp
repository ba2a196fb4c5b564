// Windows-1252: Latin-1 but for the row 0x80..0x9F, which this table holds.
#include "frontend/windows_1252.h"

#include <array>

namespace lumivex {

namespace {

constexpr unsigned char kRowStart = 0x80;
constexpr char16_t kSurrogateFirst = 0xD800;
constexpr char16_t kLowSurrogateFirst = 0xDC00;
// One past the last surrogate; both ranges are tested as first <= c < end.
constexpr char16_t kSurrogateEnd = 0xE000;

// The characters of bytes 0x80..0x9F; the code page's five holes keep their number.
constexpr std::array<char16_t, 32> kRow = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool InRow(unsigned char byte) { return byte >= kRowStart && byte < kRowStart + kRow.size(); }

// Characters up to 0xFF outside the row keep their number; the rest are looked up, and the index
// found gives the byte: U+20AC is at 0, so 0x80. What isn't found becomes '?', including U+0000
// and U+0080, which the first test turns away.
char EncodeOne(char16_t c) {
    if (c != 0 && c <= 0xFF && !InRow(static_cast<unsigned char>(c))) {
        return static_cast<char>(c);
    }
    for (std::size_t i = 0; i < kRow.size(); ++i) {
        if (kRow[i] == c) {
            return static_cast<char>(kRowStart + i);
        }
    }
    return '?';
}

}  // namespace

// Each byte gives exactly one unit, so no input fails and the length stays the same.
std::u16string DecodeWindows1252(std::string_view bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.push_back(InRow(byte) ? kRow[byte - kRowStart] : char16_t{byte});
    }
    return text;
}

std::string EncodeWindows1252(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A surrogate without its partner is no pair; EncodeOne makes it a '?' of its own.
        const bool pair = c >= kSurrogateFirst && c < kLowSurrogateFirst && i + 1 < text.size() &&
                          text[i + 1] >= kLowSurrogateFirst && text[i + 1] < kSurrogateEnd;
        if (pair) {
            ++i;  // one character outside the code page, one '?'
        }
        bytes.push_back(pair ? '?' : EncodeOne(c));
    }
    return bytes;
}

// Compares a round trip instead of looking for '?', so a question mark already in the text doesn't
// count as a loss.
bool LosesCharactersInWindows1252(std::u16string_view text) {
    return DecodeWindows1252(EncodeWindows1252(text)) != text;
}

}  // namespace lumivex
