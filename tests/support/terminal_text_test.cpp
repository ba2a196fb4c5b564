// EscapeControlBytes: what a terminal would obey is shown as \xHH, every
// other byte kept.
#include <string>

#include <gtest/gtest.h>

#include "support/terminal_text.h"

namespace lumivex {
namespace {

TEST(EscapeControlBytes, ShowsEachControlByteAsHexAndKeepsTheRest) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"desert", "desert"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\t\n\r\x1f", "\\x09\\x0a\\x0d\\x1f"},
        {"del\x7f", "del\\x7f"},
        {" ~", " ~"},
        // Windows-1252 letters and bytes that start no sequence stay; a C1
        // byte on its own is a control.
        {"caf\xc3\xa9 caf\xe9 \x80\x9b\xff", "caf\xc3\xa9 caf\xe9 \\x80\\x9b\xff"},
        // An OSC ... ST retitle in 8-bit controls, as a sky name might hold.
        {"\x9d"
         "0;owned\x9c",
         "\\x9d0;owned\\x9c"},
        // C1 bytes inside well-formed UTF-8 are the sequence's and stay.
        {"\xe2\x82\xac \xf0\x9f\x98\x80 \xe1\x9b\x9d \xc4\x80",
         "\xe2\x82\xac \xf0\x9f\x98\x80 \xe1\x9b\x9d \xc4\x80"},
        // U+0080 to U+009F written in UTF-8 are controls too.
        {"a\xc2\x9b"
         "2J\xc2\x80\xc2\x9f\xc2\xa0",
         "a\\xc2\\x9b2J\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
        // Ill-formed: overlong, a surrogate, past U+10FFFF, cut short; their
        // C1 bytes are escaped, the rest kept.
        {"\xc0\x80 \xe0\x80\x9b \xed\xa0\x80 \xf4\x90\x80\x80 \xe2\x82",
         "\xc0\\x80 \xe0\\x80\\x9b \xed\xa0\\x80 \xf4\\x90\\x80\\x80 \xe2\\x82"},
        {"C:\\maps\\x1b.bsp", "C:\\maps\\x1b.bsp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(EscapeControlBytes(c.text), c.shown);
    }
}

}  // namespace
}  // namespace lumivex
