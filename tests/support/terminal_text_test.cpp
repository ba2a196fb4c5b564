// EscapeControlBytes: what a terminal would obey is shown as \xHH, every
// other byte kept.
#include <string>

#include <gtest/gtest.h>

#include "support/terminal_text.h"

namespace lumivex {
namespace {

// Runs a table of strings through EscapeControlBytes and compares each result with the expected
// text, covering the empty string, an embedded zero byte, 0x7f, and bytes from 0x80 up, which pass
// unchanged.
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
        {"caf\xc3\xa9 caf\xe9 \x80\x9b\xff", "caf\xc3\xa9 caf\xe9 \x80\x9b\xff"},
        {"C:\\maps\\x1b.bsp", "C:\\maps\\x1b.bsp"},
    };
    for (const auto& c : cases) {
        // The trace names the case by its escaped form, which holds no raw control byte.
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(EscapeControlBytes(c.text), c.shown);
    }
}

}  // namespace
}  // namespace lumivex
