// The sky name's one rule for both dialogs: Windows-1252 bytes to UTF-16
// and back, a character outside the code page one '?'.
#include "frontend/windows_1252.h"

#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumivex::fixtures {
namespace {

std::string EveryByteFrom1() {
    std::string bytes;
    for (int byte = 1; byte <= 0xFF; ++byte) {
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

TEST(Windows1252, EveryByteRoundTrips) {
    const std::string bytes = EveryByteFrom1();
    const std::u16string text = DecodeWindows1252(bytes);
    EXPECT_EQ(text.size(), bytes.size());
    EXPECT_EQ(EncodeWindows1252(text), bytes);
}

struct CodingCase {
    const char* name;
    std::string bytes;
    std::u16string text;
};

// Each case both ways: the text is what the bytes decode to, and the bytes
// what the text encodes to.
const CodingCase kBothWays[] = {
    {"ascii", "desert", u"desert"},
    {"row 0x80..0x9F is not Latin-1", "\x80\x8A\x9F\x82\x99", u"\u20AC\u0160\u0178\u201A\u2122"},
    {"the five holes keep their number", "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
    {"0xA0..0xFF is Latin-1", "\xA0\xE9\xFF", u"\u00A0\u00E9\u00FF"},
    {"empty", "", u""},
};

TEST(Windows1252, DecodesAndEncodesTheCodePage) {
    for (const CodingCase& c : kBothWays) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeWindows1252(c.bytes), c.text);
        EXPECT_EQ(EncodeWindows1252(c.text), c.bytes);
    }
}

// Encoding only: characters that have no byte.
const CodingCase kOutside[] = {
    {"Greek omega, which best fit would write as 'O'", "?mega", u"\u03A9mega"},
    {"CJK", "a?b", u"a\u4E2Db"},
    {"a surrogate pair is one character", "a?c", u"a\U0001F600c"},
    {"a lone surrogate", "?x?", u"\xD83Dx\xDE00"},
    {"C1 controls the row gives to other characters", "??", u"\u0080\u009F"},
    {"NUL", "?x", std::u16string(1, u'\0') + u"x"},
    {"Turkish dotted capital I", "?stanbul", u"\u0130stanbul"},
};

TEST(Windows1252, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
    for (const CodingCase& c : kOutside) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeWindows1252(c.text), c.bytes);
    }
}

// What the save asks about: any character that would become '?', and no
// text the code page holds, '?' itself included.
TEST(Windows1252, LosesCharactersExactlyWhereTheEncodingWritesAQuestionMark) {
    for (const CodingCase& c : kOutside) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(LosesCharactersInWindows1252(c.text));
    }
    for (const CodingCase& c : kBothWays) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LosesCharactersInWindows1252(c.text), c.text.find(u'\0') != std::u16string::npos);
    }
    EXPECT_FALSE(LosesCharactersInWindows1252(u"what?"));
    EXPECT_TRUE(LosesCharactersInWindows1252(u"\u043D\u0435\u0431\u043E"));
}

}  // namespace
}  // namespace lumivex::fixtures
