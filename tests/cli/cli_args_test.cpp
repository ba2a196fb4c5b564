// The text rules of lumivex-cli's arguments: -p, -b and the ".bsp" rule.
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "cli/cli_app.h"

namespace lumivex::cli {
namespace {

struct TextCase {
    std::string text;
    std::optional<std::int32_t> position;  // nothing: refused
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

TEST(ParseBrightnessText, ReadsTenthsExactlyAndRefusesEverythingElse) {
    const TextCase cases[] = {
        {"0", 0},         {"0.0", 0},       {"0.1", 1},        {"0.7", 7},       {"0.9", 9},
        {"1", 10},        {"1.0", 10},      {"1.3", 13},       {"1.8", 18},      {"2", 20},
        {"2.0", 20},      {"00.7", 7},      {"1.05", {}},      {"2.1", {}},      {"2.01", {}},
        {"3", {}},        {"-0.1", {}},     {"+1.0", {}},      {"x", {}},        {"", {}},
        {".", {}},        {".5", {}},       {"1.", {}},        {"1.0.0", {}},    {" 1.0", {}},
        {"1.0 ", {}},     {"0,7", {}},      {"1e0", {}},       {"0x1", {}},      {"1.x", {}},
        {"99999999999.0", {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(ParseBrightnessText(c.text), c.position);
    }
}

TEST(ParsePositionText, TakesWholeNumbersFromZeroToTwenty) {
    const TextCase cases[] = {
        {"0", 0},     {"7", 7},     {"20", 20},   {"007", 7},   {"21", {}},
        {"-1", {}},   {"+5", {}},   {"5.0", {}},  {"", {}},     {"x", {}},
        {"1 ", {}},   {"0x5", {}},  {"99999999999", {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(ParsePositionText(c.text), c.position);
    }
}

TEST(WithMapExtension, AddsBspOnlyWhenTheFileNameHasNoDot) {
    const std::pair<std::string, std::string> cases[] = {
        {"out", "out.bsp"},
        {"out.bsp", "out.bsp"},
        {"out.map", "out.map"},
        {"out.", "out."},
        {".hidden", ".hidden"},
        {"maps.v2/out", "maps.v2/out.bsp"},
        {"/abs/maps.v2/out.x/name", "/abs/maps.v2/out.x/name.bsp"},
        {"maps/de.dust", "maps/de.dust"},
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(WithMapExtension(given), expected);
    }
}

TEST(FileNamePart, IsWhatFollowsTheLastSlash) {
    EXPECT_EQ(FileNamePart("maps/de_dust.bsp"), "de_dust.bsp");
    EXPECT_EQ(FileNamePart("/a/b/c"), "c");
    EXPECT_EQ(FileNamePart("plain.bsp"), "plain.bsp");
}

}  // namespace
}  // namespace lumivex::cli
