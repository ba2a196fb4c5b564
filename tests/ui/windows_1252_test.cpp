// The sky name's bytes survive the field: Windows-1252 both ways.
#include "ui/windows_1252.h"

#include <QLineEdit>

#include "scripted_platform.h"
#include "test_support.h"

namespace lumivex::testing {
namespace {

std::string EveryByteFrom1() {
    std::string bytes;
    for (int byte = 1; byte <= 0xFF; ++byte) {
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

TEST(Windows1252, EveryByteRoundTripsThroughAnEditField) {
    TestApplication();
    const std::string bytes = EveryByteFrom1();
    QLineEdit field;
    field.setText(DecodeWindows1252(bytes));
    EXPECT_EQ(EncodeWindows1252(field.text()), bytes);
}

TEST(Windows1252, DecodesTheCodePageNotUtf8OrLatin1) {
    EXPECT_EQ(DecodeWindows1252("\x80\x8A\x9F\xE9\xFF"), QString::fromUtf8("€ŠŸéÿ"));
    // The five holes of the code page still carry their byte.
    EXPECT_EQ(DecodeWindows1252("\x81\x8D\x8F\x90\x9D"), QString::fromUtf8("\u0081\u008D\u008F\u0090\u009D"));
}

TEST(Windows1252, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
    EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("sky€é")), "sky\x80\xE9");
    EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("a中b😀c")), "a?b?c");
    EXPECT_EQ(EncodeWindows1252(QString(QChar(0)) + QStringLiteral("x")), "?x");
}

}  // namespace
}  // namespace lumivex::testing
