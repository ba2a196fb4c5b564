// The text rules of lumivex-cli's arguments: -p, -b, the curve's and
// --auto-factor's values and what counts as a
// path (the file-name rules themselves are tested with the support library). No process is started, so these
// run on Windows too.
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_app.h"
#include "cli/value_text.h"
#include "test_support.h"

namespace lumivex::cli {
namespace {

// Feeds tables of accepted and refused strings to the text parsers and compares whole optionals,
// so a refusal is simply a row whose expected value is empty. Brightness, position, gamma and lift
// share TextCase; percents and sizes have rows of their own, since they yield a 64-bit count and a
// pair. RunCli is called inside the test process, its failure read from the fatal message or, for
// --info, from the return value and stderr. The tests share no state and can run in any order.
struct TextCase {
    std::string text;
    // In tenths for brightness and gamma, so "1.3" is 13; the whole number itself for positions
    // and lifts.
    std::optional<std::int32_t> position;  // nothing: refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in TextCase's namespace. The
// quotes keep an empty text or a stray space visible in a trace.
void PrintTo(const TextCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

TEST(ParseBrightnessText, ReadsTenthsExactlyAndRefusesEverythingElse) {
    // A second decimal is refused, not rounded: "1.05" is neither 10 nor 11. Zeros in front are
    // accepted, but a point needs a digit on both sides.
    const TextCase cases[] = {
        {"0", 0},
        {"0.0", 0},
        {"0.1", 1},
        {"0.7", 7},
        {"0.9", 9},
        {"1", 10},
        {"1.0", 10},
        {"1.3", 13},
        {"1.8", 18},
        {"2", 20},
        {"2.0", 20},
        {"00.7", 7},
        {"1.05", {}},
        {"2.1", {}},
        {"2.01", {}},
        {"3", {}},
        {"-0.1", {}},
        {"+1.0", {}},
        {"x", {}},
        {"", {}},
        {".", {}},
        {".5", {}},
        {"1.", {}},
        {"1.0.0", {}},
        {" 1.0", {}},
        {"1.0 ", {}},
        {"0,7", {}},
        {"1e0", {}},
        {"0x1", {}},
        {"1.x", {}},
        {"99999999999.0", {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(ParseBrightnessText(c.text), c.position);
    }
}

TEST(ParsePositionText, TakesWholeNumbersFromZeroToTwenty) {
    // The last row does not fit the 32-bit result, so it has to be refused without overflowing on
    // the way.
    const TextCase cases[] = {
        {"0", 0},    {"7", 7}, {"20", 20}, {"007", 7}, {"21", {}},  {"-1", {}},          {"+5", {}},
        {"5.0", {}}, {"", {}}, {"x", {}},  {"1 ", {}}, {"0x5", {}}, {"99999999999", {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(ParsePositionText(c.text), c.position);
    }
}

TEST(ParseGammaText, ReadsTenthsFromOneToThree) {
    // The range starts at 10 here, so "0.9" and "0" are well formed and fail on their value alone.
    const TextCase cases[] = {
        {"1", 10},    {"1.0", 10},  {"1.6", 16},
        {"2", 20},    {"2.5", 25},  {"3", 30},
        {"3.0", 30},  {"01.4", 14}, {"0.9", {}},
        {"0", {}},    {"3.1", {}},  {"4", {}},
        {"1.05", {}}, {"1.", {}},   {".5", {}},
        {"", {}},     {"-1.5", {}}, {"1,5", {}},
        {"x", {}},    {" 1.5", {}}, {"99999999999.0", {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(ParseGammaText(c.text), c.position);
    }
}

TEST(ParseLiftText, TakesWholeNumbersFromZeroTo64) {
    // "016" is 16 because it is read as decimal; as octal it would be 14. "0x10" is refused
    // although it is 16 in hexadecimal.
    const TextCase cases[] = {
        {"0", 0},   {"16", 16},  {"64", 64}, {"016", 16}, {"65", {}},   {"-1", {}},
        {"+5", {}}, {"5.0", {}}, {"", {}},   {"x", {}},   {"0x10", {}}, {"99999999999", {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(ParseLiftText(c.text), c.position);
    }
}

TEST(ParsePercentText, ReadsDecimalsExactlyFromZeroToAHundred) {
    // Units are millionths of a percent, so 0.5 is 500000. A seventh decimal is refused rather
    // than dropped to 0, and "100.000001" is one unit past the end.
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"0", 0},           {"0.5", 500000},     {"0.25", 250000},   {"1", 1000000},
        {"12.5", 12500000}, {"0.000001", 1},     {"100", 100000000}, {"100.000000", 100000000},
        {"007.5", 7500000}, {"100.000001", {}},  {"101", {}},        {"0.0000001", {}},
        {"-0.5", {}},       {"+1", {}},          {".5", {}},         {"1.", {}},
        {"", {}},           {"1e2", {}},         {"0,5", {}},        {"1.2.3", {}},
        {"5%", {}},         {"99999999999", {}},
    };
    for (const auto& [text, units] : cases) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(ParsePercentText(text), units);
    }
}

// A leading '/' names a path on every system, never a Windows-style option:
// the map is opened (and is missing) rather than the command line refused.
TEST(RunCli, TakesAPathWithALeadingSlashAsAPath) {
    const struct {
        std::vector<const char*> arguments;
        const char* missing;
    } cases[] = {
        {{"lumivex-cli", "-o", "/lumivex-missing/out", "/lumivex-missing/in.bsp"}, "/lumivex-missing/in.bsp"},
        {{"lumivex-cli", "-b", "1.5", "/lumivex-missing/in.bsp", "-o", "/lumivex-missing/out"},
         "/lumivex-missing/in.bsp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        const std::string message = fixtures::FatalMessageOf(
            [&c] { RunCli(static_cast<int>(c.arguments.size()), c.arguments.data()); });
        // rfind from position 0 can match only at the start, which makes this a prefix test; the
        // reason after the colon is left unchecked.
        EXPECT_EQ(message.rfind(std::string("Error opening ") + c.missing + ": ", 0), 0u) << message;
    }
    // --info reports a map it cannot open by name and goes on.
    const char* const info[] = {"lumivex-cli", "--info", "/lumivex-missing/x.bsp"};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunCli(3, info), 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("/lumivex-missing/x.bsp: Error: Error opening /lumivex-missing/x.bsp: ", 0), 0u)
        << err;
}

TEST(ParseSizeText, SidesFrom16To8192) {
    struct SizeCase {
        std::string text;
        std::optional<std::pair<std::int32_t, std::int32_t>> size;
    };
    // Each side is tried just below 16 and just above 8192 while the other is valid, so a missing
    // check on either one shows.
    const SizeCase cases[] = {
        {"1024x768", std::pair{1024, 768}},
        {"16x16", std::pair{16, 16}},
        {"8192x8192", std::pair{8192, 8192}},
        {"016x0020", std::pair{16, 20}},
        {"15x768", {}},
        {"1024x15", {}},
        {"8193x16", {}},
        {"16x8193", {}},
        {"0x0", {}},
        {"1024", {}},
        {"1024x", {}},
        {"x768", {}},
        {"1024X768", {}},
        {"1024*768", {}},
        {"1024x768x2", {}},
        {" 1024x768", {}},
        {"-16x16", {}},
        {"99999999999x16", {}},
        {"", {}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        const std::optional<PictureSize> parsed = ParseSizeText(c.text);
        // Leaves the test on a mismatch, so c.size is known to hold a pair when the sides are
        // compared.
        ASSERT_EQ(parsed.has_value(), c.size.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->width, c.size->first);
            EXPECT_EQ(parsed->height, c.size->second);
        }
    }
}

}  // namespace
}  // namespace lumivex::cli
