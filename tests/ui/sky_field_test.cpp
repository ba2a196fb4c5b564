// Qt's edit field keeps every character the sky name's bytes decode to, the
// holes' control characters among them, so an untouched name saves as read.
#include <QLineEdit>

#include "frontend/windows_1252.h"
#include "scripted_platform.h"
#include "test_support.h"

namespace lumivex::fixtures {
namespace {

TEST(SkyField, EveryByteRoundTripsThroughAnEditField) {
    TestApplication();
    std::string bytes;
    for (int byte = 1; byte <= 0xFF; ++byte) {
        bytes.push_back(static_cast<char>(byte));
    }
    QLineEdit field;
    field.setText(QString::fromStdU16String(DecodeWindows1252(bytes)));
    EXPECT_EQ(EncodeWindows1252(field.text().toStdU16String()), bytes);
}

}  // namespace
}  // namespace lumivex::fixtures
