// The brightness factor, the scaling rule, _light rewriting, the lightmap
// and the sky-name edit.
#include <algorithm>
#include <array>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "bsp/map_store.h"
#include "entities/entity_list.h"
#include "expected_scaling.h"
#include "test_support.h"

namespace lumivex {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Fills the entity table directly, so that values reach the adjustments
// exactly as written here, whatever the tokenizer would make of them.
void SetEntities(const std::vector<Pairs>& entities) {
    // The loop below appends with push_back, so the table must be emptied first. The locale test
    // calls this once for each light case, and pairs left in entry 0 would pile up ahead of the
    // new ones.
    FreeAllEntities();
    for (std::size_t i = 0; i < entities.size(); ++i) {
        for (const auto& [key, value] : entities[i]) {
            entity_table[i].pairs.push_back(EntityPair{key, value});
        }
    }
    // The entities fill the table from index 0 without gaps, so the list's size is the count. The
    // tests that check a whole table loop up to this number.
    num_entities = static_cast<std::int32_t>(entities.size());
}

// Copies the pairs in their stored order, duplicates included, so a comparison with a literal list
// also catches a moved, added or dropped pair, which looking up a single value would not show.
Pairs PairsOf(std::int32_t index) {
    Pairs pairs;
    for (const EntityPair& pair : entity_table[static_cast<std::size_t>(index)].pairs) {
        pairs.emplace_back(pair.key, pair.value);
    }
    return pairs;
}

// The factor of each position, by the bits of its 32-bit float.
struct FactorCase {
    std::int32_t position;
    // Compared as an integer, so a factor one unit in the last place away fails. At position 0 a
    // negative zero would fail too, though as a float it equals zero.
    std::uint32_t bits;
};
// One row for each slider position from 0 to 20. The same bits also seed kLightingFactors further
// down, so a changed row alters the factors that the byte scaling is tested with.
constexpr FactorCase kFactors[] = {
    {0, 0x00000000},  {1, 0x3DCCCCCD},  {2, 0x3E4CCCCD},  {3, 0x3E99999A},  {4, 0x3ECCCCCD},
    {5, 0x3F000000},  {6, 0x3F19999A},  {7, 0x3F333333},  {8, 0x3F4CCCCD},  {9, 0x3F666667},
    {10, 0x3F800000}, {11, 0x3F8CCCCD}, {12, 0x3F99999A}, {13, 0x3FA66667}, {14, 0x3FB33333},
    {15, 0x3FC00000}, {16, 0x3FCCCCCD}, {17, 0x3FD9999A}, {18, 0x3FE66667}, {19, 0x3FF33333},
    {20, 0x40000000},
};

TEST(BrightnessFactor, EveryPositionHasItsExactBitPattern) {
    for (const FactorCase& c : kFactors) {
        SCOPED_TRACE("position " + std::to_string(c.position));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(FactorOfPosition(c.position)), c.bits);
        // The same bits must arrive by both routes: the function's return value and the global
        // that the scaling reads.
        SetBrightnessFactor(c.position);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(brightness_factor), c.bits);
    }
}

// The slider has no position outside 0..20: one from elsewhere is a fault.
TEST(BrightnessFactor, APositionOffTheSliderStops) {
    // EXPECT_DEATH runs the statement in a child process, so the stop does not end the test
    // program. The second argument is a pattern searched for in what the child writes to its error
    // output.
    EXPECT_DEATH(FactorOfPosition(-1), "internal error: position >= 0");
    EXPECT_DEATH(FactorOfPosition(MAX_SLIDER_POSITION + 1), "internal error: .*MAX_SLIDER_POSITION");
}

TEST(FactorText, ShowsWholeAndTenthsOfAPosition) {
    // The text is the position divided by ten, a point and the remainder: 13 gives 1 and 3. The
    // cases at 0, 10 and 20 hold that a whole factor still shows its ".0".
    const std::pair<std::int32_t, std::string> cases[] = {{0, "0.0"},  {1, "0.1"},  {7, "0.7"},  {10, "1.0"},
                                                          {13, "1.3"}, {15, "1.5"}, {19, "1.9"}, {20, "2.0"}};
    for (const auto& [position, text] : cases) {
        EXPECT_EQ(FactorText(position), text) << "position " << position;
    }
}

TEST(BrightnessFactor, DiffersFromDivisionWhereDivisionRoundsOtherwise) {
    // The three positions where p / 10 gives another float: a factor built
    // that way would pass the values at every other position.
    for (const std::int32_t position : {9, 13, 18}) {
        SCOPED_TRACE("position " + std::to_string(position));
        SetBrightnessFactor(position);
        // At position 9 the table has 0x3F666667, while 9 / 10 in float rounds to 0x3F666666, one
        // unit lower. Positions 13 and 18 differ by one unit in the same way.
        EXPECT_NE(brightness_factor, static_cast<float>(position) / 10.0f);
        // The second tempting formula: multiply in double and round once to float. It gives the
        // float nearest to the tenth, which at these three positions is again not the factor
        // wanted.
        EXPECT_NE(brightness_factor, static_cast<float>(position * 0.1));
    }
}

struct ScaleCase {
    std::int32_t position;
    std::int32_t input;
    std::int32_t expected;
};
// Many rows sit where the factor falls just under its tenth. At position 7 it is about 0.69999999,
// so 10 gives 6.9999999 and truncates to 6. A product rounded to float would become exactly 7, so
// this row also fixes the precision of the multiply. At position 14, 180 gives 251.999996 and so
// 251, while 185 gives 259 and is clamped to 255.
constexpr ScaleCase kScaleCases[] = {
    {0, 0, 0},      {0, 200, 0},    {0, 255, 0},    {1, 255, 25},   {5, 1, 0},      {5, 255, 127},
    {7, 10, 6},     {7, 100, 69},   {7, 101, 70},   {7, 250, 174},  {7, 255, 178},  {9, 10, 9},
    {10, 0, 0},     {10, 128, 128}, {10, 255, 255}, {10, 300, 255}, {10, -5, 0},    {1, -5, 0},
    {14, 5, 6},     {14, 100, 139}, {14, 180, 251}, {14, 185, 255}, {19, 10, 18},   {19, 100, 189},
    {19, 130, 246}, {20, 100, 200}, {20, 127, 254}, {20, 128, 255}, {20, 255, 255},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScaleCase. It makes a failure show the case in words instead of the struct's raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << "position " << c.position << ", " << c.input << " -> " << c.expected;
}

class ScaleBrightness : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleBrightness, TruncatesThenClamps) {
    // The factor is global state and must be set before the call; ScaleBrightnessValue takes only
    // the value to scale.
    SetBrightnessFactor(GetParam().position);
    EXPECT_EQ(ScaleBrightnessValue(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleBrightness, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& case_info) {
                             const ScaleCase& c = case_info.param;
                             std::string name = "p";
                             name += std::to_string(c.position);
                             // Test names may hold only letters, digits and underscores, so the
                             // sign is spelled out: position 10 with -5 becomes p10_minus5. Names
                             // must also be unique, so a position and input pair may appear only
                             // once in the table.
                             name += c.input < 0 ? "_minus" : "_";
                             name += std::to_string(c.input < 0 ? -c.input : c.input);
                             return name;
                         });

TEST(ScaleBrightnessValue, EveryByteAtEveryPositionFollowsTheDecimalRule) {
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        SetBrightnessFactor(position);
        for (std::int32_t byte = 0; byte < 256; ++byte) {
            // ASSERT rather than EXPECT: a wrong rule would fail at thousands of the 21 * 256
            // combinations, and the first one is enough to see what went wrong.
            ASSERT_EQ(ScaleBrightnessValue(byte), fixtures::ExpectedScaled(position, byte))
                << "position " << position << ", byte " << byte;
        }
    }
}

TEST(ScaleBrightnessValue, ClampsTheWholeIntRange) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    for (const std::int32_t position : {0, 1, 7, 10, 20}) {
        SCOPED_TRACE("position " + std::to_string(position));
        SetBrightnessFactor(position);
        EXPECT_EQ(ScaleBrightnessValue(kMin), 0);
        EXPECT_EQ(ScaleBrightnessValue(-1), 0);
        // At position 20 the product is about twice the largest int. Converting such a float
        // straight to a 32-bit int is undefined in C++, so the clamp cannot be left until after
        // that conversion. At position 0 even this input gives 0, hence the two expected values.
        EXPECT_EQ(ScaleBrightnessValue(kMax), position == 0 ? 0 : 255);
        EXPECT_EQ(ScaleBrightnessValue(1 << 24), position == 0 ? 0 : 255);
    }
}

TEST(ScalingClamps, ExactlyWhenTheDecimalProductReaches256) {
    // No position's product lands on 256 exactly, so the float nearest each
    // tenth cannot move a byte across the line.
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        const float factor = FactorOfPosition(position);
        for (std::int32_t byte = 0; byte < 256; ++byte) {
            // The expected side stays in integers: byte * position / 10 >= 256 is multiplied out
            // to 2560. At position 11, byte 232 gives 2552 and does not clamp, while 233 gives
            // 2563 and does.
            ASSERT_EQ(ScalingClamps(byte, factor), byte * position >= 2560)
                << "position " << position << ", byte " << byte;
        }
    }
    EXPECT_FALSE(ScalingClamps(232, FactorOfPosition(11)));  // 255.2 truncates to 255 unclamped
    // 256 is no byte value, but the question is also answered for larger numbers: at factor 1 it
    // is the first whole number to be clamped.
    EXPECT_TRUE(ScalingClamps(256, FactorOfPosition(10)));
}

TEST(ScaleLightmap, EveryByteBecomesItsScaledValue) {
    // Not a multiple of eight, so the bytes after the last full group count too.
    constexpr std::size_t kSize = 256 * 3 + 5;
    // Size and array are set as a pair, since the scaling goes by both. 773 bytes hold each value
    // at least three times and leave five after the last group of eight.
    bsp_data.lighting_size = kSize;
    bsp_data.lighting = AllocateLargeArray<std::uint8_t>(kSize);
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        // ScaleLightmap works in place, so the bytes are written afresh for each position. Without
        // this, position 0 would leave only zeros and the later positions would test nothing.
        for (std::size_t i = 0; i < kSize; ++i) {
            bsp_data.lighting[i] = static_cast<std::uint8_t>(255 - i % 256);
        }
        SetBrightnessFactor(position);
        ScaleLightmap();
        for (std::size_t i = 0; i < kSize; ++i) {
            const auto byte = static_cast<std::int32_t>(255 - i % 256);
            // The original byte is worked out again from the index, because the array now holds
            // only the result.
            ASSERT_EQ(bsp_data.lighting[i], ScaleBrightnessValue(byte)) << "byte " << byte;
        }
    }
}

// The slider's factors and others that test the multiply's edges: just
// below and above a whole product, the smallest, and beyond the clamp.
const std::vector<float> kLightingFactors = [] {
    // Built once at start-up. kFactors is constexpr and so is ready before this runs, whatever the
    // order in which other globals are initialised.
    std::vector<float> factors;
    for (const FactorCase& c : kFactors) {
        factors.push_back(std::bit_cast<float>(c.bits));
    }
    for (const float f : {0.5f, 1.0f, 2.0f, 1.0f / 3.0f, 255.0f / 256.0f}) {
        // nextafter steps to the adjacent float in the direction of its second argument. All five
        // values lie between 0 and 4, so this line gives the float just below and the next line
        // the one just above.
        factors.push_back(std::nextafter(f, 0.0f));
        factors.push_back(std::nextafter(f, 4.0f));
    }
    // Here 1e-30 takes every byte to 0, 300 takes every byte but 0 past the clamp, and -1 makes
    // the products negative, which must end at 0 and not wrap around.
    for (const float f : {1e-30f, 0.00390625f, 0.0041f, 1.5f / 255.0f, 3.0f, 300.0f, -1.0f}) {
        factors.push_back(f);
    }
    return factors;
}();

TEST(ScaleLightingBytes, EqualsTheTableAtEveryFactorLaneAndTail) {
    // 16 runs of all 256 values, each run shifted by one, so every value
    // passes through every lane of a vector of up to 16 bytes.
    constexpr std::size_t kRuns = 16;
    std::vector<std::uint8_t> runs(256 * kRuns);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Run r holds value v at offset (v - r) mod 256. Value 0 is at index 0 in the first run,
        // at 511 in the second and at 766 in the third: lanes 0, 15 and 14 of sixteen. After 16
        // runs it has been in each lane.
        runs[i] = static_cast<std::uint8_t>(i + i / 256);
    }
    // Every start within 32 bytes and every length up to 64, between guard bytes.
    constexpr std::size_t kStarts = 32;
    constexpr std::size_t kLengths = 65;
    constexpr std::uint8_t kGuard = 0xA5;
    // The largest start is 31 and the largest length 64, so the scaled part ends before index 95.
    // The buffer has 97 bytes, which leaves at least two guard bytes behind it in every round.
    std::vector<std::uint8_t> buffer(kStarts + kLengths + 1);
    for (const float factor : kLightingFactors) {
        SCOPED_TRACE("factor bits " + std::to_string(std::bit_cast<std::uint32_t>(factor)));
        // Set directly, since most of the added factors belong to no slider position and
        // SetBrightnessFactor could not produce them.
        brightness_factor = factor;
        std::array<std::uint8_t, 256> table{};
        for (std::int32_t byte = 0; byte < 256; ++byte) {
            // The one-value function is the reference. The table is built before any bytes are
            // scaled, so the bulk routine is measured against it and not against itself.
            table[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(ScaleBrightnessValue(byte));
        }

        std::vector<std::uint8_t> scaled = runs;
        ScaleLightingBytes(scaled.data(), scaled.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            ASSERT_EQ(scaled[i], table[runs[i]]) << "byte " << int{runs[i]} << " at " << i;
        }

        for (std::size_t start = 0; start < kStarts; ++start) {
            for (std::size_t length = 0; length < kLengths; ++length) {
                // The whole buffer is reset each round, so a byte written outside the range shows
                // up in the round that wrote it. Length 0 must leave nothing but guard bytes.
                std::fill(buffer.begin(), buffer.end(), kGuard);
                for (std::size_t i = 0; i < length; ++i) {
                    // 37 is odd, so the up to 64 bytes of one round all differ and a byte written
                    // to the wrong place is likely to show. The start shifts the pattern from
                    // round to round.
                    buffer[start + i] = static_cast<std::uint8_t>(i * 37 + start * 11);
                }
                ScaleLightingBytes(buffer.data() + start, length);
                for (std::size_t i = 0; i < buffer.size(); ++i) {
                    const bool inside = i >= start && i < start + length;
                    // In front of the range i - start wraps around, which is well defined for
                    // unsigned numbers. The value is then not used, as the guard byte is expected
                    // there.
                    const auto original = static_cast<std::uint8_t>((i - start) * 37 + start * 11);
                    ASSERT_EQ(buffer[i], inside ? table[original] : kGuard)
                        << "start " << start << ", length " << length << ", at " << i;
                }
            }
        }
    }
}

TEST(LightingTableFor, IsWhatASaveAtThatPositionWrites) {
    bsp_data.lighting_size = 256;
    bsp_data.lighting = AllocateLargeArray<std::uint8_t>(256);
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        for (std::size_t i = 0; i < 256; ++i) {
            bsp_data.lighting[i] = static_cast<std::uint8_t>(i);
        }
        // The global factor is first set to the mirrored position, so a table built from it
        // instead of from the argument would differ. Position 10 is its own mirror and cannot show
        // this.
        SetBrightnessFactor(MAX_SLIDER_POSITION - position);
        const std::array<std::uint8_t, 256> table = LightingTableFor(FactorOfPosition(position));
        // Asking for a table leaves the save's factor alone.
        EXPECT_EQ(brightness_factor, FactorOfPosition(MAX_SLIDER_POSITION - position));
        // Only now does the global get the position under test. The table was taken earlier, so it
        // cannot have borrowed this factor.
        SetBrightnessFactor(position);
        ScaleLightmap();
        for (std::size_t i = 0; i < 256; ++i) {
            ASSERT_EQ(table[i], bsp_data.lighting[i]) << "byte " << i;
            ASSERT_EQ(table[i], fixtures::ExpectedScaled(position, static_cast<std::int64_t>(i)))
                << "byte " << i;
        }
    }
}

TEST(ScaleLightmap, AbsentOrEmptyLightingIsLeftAlone) {
    SetBrightnessFactor(20);
    ScaleLightmap();
    EXPECT_FALSE(bsp_data.lighting);

    bsp_data.lighting = AllocateLargeArray<std::uint8_t>(1);
    // The factor is 2 here, so a byte that was touched would become 200. With the size at 0 it
    // must stay 100: the size decides how much is scaled, not the presence of the array.
    bsp_data.lighting[0] = 100;
    bsp_data.lighting_size = 0;
    ScaleLightmap();
    EXPECT_EQ(bsp_data.lighting[0], 100);
}

struct LightCase {
    const char* name;
    std::int32_t position;
    std::string value;
    std::string expected;
};
// The expected values show the rule. Four numbers keep the first three and scale the fourth: at
// position 7, 300 gives 209.99 and so 209. With fewer than four, only the first is kept and
// scaled. A fourth number of -1 also selects the one-number form, judged by value, so -0001
// counts. The numbers are written back in plain form, so +007 becomes 7, and the first three of
// four are not clamped, so -12 stays.
const LightCase kLightCases[] = {
    {"OneNumberAtTen", 10, "200", "200"},
    {"OneNumberAtZero", 0, "200", "0"},
    {"OneNumberAtSeven", 7, "200", "139"},
    {"OneNumberClampsHigh", 10, "300", "255"},
    {"OneNumberClampsLow", 10, "-5", "0"},
    {"FourNumbersAtZero", 0, "255 128 0 200", "255 128 0 0"},
    {"FourNumbersAtSeven", 7, "255 128 64 300", "255 128 64 209"},
    {"FourNumbersClamp", 10, "255 255 255 800", "255 255 255 255"},
    {"TwoNumbersKeepTheFirst", 10, "255 128", "255"},
    {"ThreeNumbersKeepTheFirst", 10, "255 128 64", "255"},
    {"FiveNumbersDropTheFifth", 10, "1 2 3 4 5", "1 2 3 4"},
    {"FourthMinusOneIsOneNumber", 7, "255 255 255 -1", "178"},
    {"FourthMinusOneWithZeros", 10, "9 2 3 -0001", "9"},
    {"PlusSignAndLeadingZeros", 10, "+007", "7"},
    {"SignsInTheFourNumberForm", 10, "-0012 +5 007 +100", "-12 5 7 100"},
    {"CommasStopAfterOne", 10, "255,255,255,200", "255"},
    {"TrailingTextDropped", 10, "100x", "100"},
    {"HexStopsAfterTheZero", 10, "0x10", "0"},
    {"SignWithoutDigitsStops", 10, "7 8 9 +-1", "7"},
    {"MinusStartsTheNextNumber", 10, "5-3", "5"},
    {"AllCWhiteSpace", 7, " \t\n255\v128\f64\r100 ", "255 128 64 69"},
    // Nothing is read: the value stays as it is.
    {"OnlyWhiteSpace", 10, " \t ", " \t "},
    {"Words", 10, "bright", "bright"},
    {"LoneSign", 10, "-", "-"},
    {"SignThenLetter", 10, "+x5", "+x5"},
    {"NoBreakSpaceIsNotWhiteSpace", 10,
     "\xA0"
     "50",
     "\xA0"
     "50"},
    // Beyond 32 bits the numbers saturate.
    {"HugeOneNumber", 10, "99999999999", "255"},
    {"HugeNegativeOneNumber", 10, "-99999999999", "0"},
    {"HundredDigits", 20, std::string(100, '9'), "255"},
    {"HugeLeadingNumbers", 10, "99999999999 -99999999999 2147483648 100",
     "2147483647 -2147483648 2147483647 100"},
    {"JustPastTheRange", 10, "-2147483649 2147483647 -2147483648 10",
     "-2147483648 2147483647 -2147483648 10"},
    {"HugeBrightness", 10, "1 2 3 99999999999", "1 2 3 255"},
    {"HugeNegativeBrightnessIsNotMinusOne", 10, "1 2 3 -99999999999", "1 2 3 0"},
};

// Only the name is printed: some values hold control characters or bytes that are not valid UTF-8,
// and one is a hundred digits long.
void PrintTo(const LightCase& c, std::ostream* os) { *os << c.name; }

class ScaleLight : public ::testing::TestWithParam<LightCase> {};

TEST_P(ScaleLight, RewritesTheValue) {
    const LightCase& c = GetParam();
    // The pairs on either side of _light are there to show that the value is rewritten in place
    // and not removed and appended.
    SetEntities({{{"classname", "light"}, {"_light", c.value}, {"origin", "0 0 0"}}});
    SetBrightnessFactor(c.position);
    ScaleLightEntity(0);
    // The pair keeps its place among the entity's pairs.
    EXPECT_EQ(PairsOf(0), (Pairs{{"classname", "light"}, {"_light", c.expected}, {"origin", "0 0 0"}}));
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleLight, ::testing::ValuesIn(kLightCases),
                         [](const ::testing::TestParamInfo<LightCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

// A colour takes a _light of four numbers: the first three, clamped to
// 0..255, through saturation and tint and clamped again; the fourth by the
// factor. (255, 128, 64): Y = (19635 + 19200 + 1856 + 128) >> 8 = 159.
struct ColouredLightCase {
    const char* name;
    std::int32_t position;
    LightingColour colour;
    std::string value;
    std::string expected;
};

// Each colour is the saturation, then the three tints, in percent. In WarmClampsRed, 255 * 1.1 is
// clamped to 255 and 64 * 0.9 truncates to 57. In DoubleSaturationAtHalf, 200 becomes 124 + 2 * 76
// = 276 and is clamped to 255, 100 becomes 124 - 48 = 76, and 50 falls below zero. The neutral row
// skips the clamp as well, or its -12 would come out as 0.
const ColouredLightCase kColouredLightCases[] = {
    {"Grey", 10, {0, {100, 100, 100}}, "255 128 64 200", "159 159 159 200"},
    {"WarmClampsRed", 7, {100, {110, 100, 90}}, "255 128 64 300", "255 128 57 209"},
    {"OutOfRangeClampedFirst", 10, {100, {50, 100, 100}}, "300 -20 64 100", "127 0 64 100"},
    // (200, 100, 50): Y = 124; at 200 % the differences double.
    {"DoubleSaturationAtHalf", 5, {200, {100, 100, 100}}, "200 100 50 100", "255 76 0 50"},
    {"OneNumberTakesNoColour", 7, {0, {50, 50, 50}}, "200", "139"},
    {"FourthMinusOneTakesNoColour", 7, {0, {50, 50, 50}}, "255 255 255 -1", "178"},
    {"NeutralKeepsTheNumbersAsRead", 10, {}, "-0012 +5 007 +100", "-12 5 7 100"},
};

void PrintTo(const ColouredLightCase& c, std::ostream* os) { *os << c.name; }

class ScaleColouredLight : public ::testing::TestWithParam<ColouredLightCase> {};

TEST_P(ScaleColouredLight, ColoursTheFirstThreeOfFourNumbers) {
    const ColouredLightCase& c = GetParam();
    SetEntities({{{"classname", "light"}, {"_light", c.value}}});
    SetBrightnessFactor(c.position);
    ScaleLightEntity(0, c.colour);
    EXPECT_EQ(ValueOfKey(entity_table[0], "_light"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleColouredLight, ::testing::ValuesIn(kColouredLightCases),
                         [](const ::testing::TestParamInfo<ColouredLightCase>& case_info) {
                             return std::string(case_info.param.name);
                         });

// Tries locales whose character classes differ from the C locale's; at
// least C.UTF-8 exists on every Debian system.
TEST(ScaleLightEntity, ReadsTheSameInAnyProcessLocale) {
    // With a null name setlocale only reports the current locale. The result is copied into a
    // string because later calls may overwrite the buffer it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* chosen = nullptr;
    for (const char* name :
         {"de_DE.ISO-8859-1", "en_US.ISO-8859-1", "de_DE.UTF-8", "en_US.UTF-8", "C.UTF-8", "C.utf8"}) {
        // A null result means that the locale is not installed and that the current one is
        // unchanged, so the next name can simply be tried.
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) {
        // This leaves the test at once. No setlocale call has succeeded by then, so there is
        // nothing to restore.
        GTEST_SKIP() << "no locale other than C is installed";
    }
    SCOPED_TRACE(std::string("locale ") + chosen);
    for (const LightCase& c : kLightCases) {
        SCOPED_TRACE(c.name);
        SetEntities({{{"classname", "light"}, {"_light", c.value}}});
        SetBrightnessFactor(c.position);
        ScaleLightEntity(0);
        // EXPECT, not ASSERT, throughout this test: an ASSERT that failed would return before the
        // locale is restored at the end, and later tests would run in the wrong one.
        EXPECT_EQ(ValueOfKey(entity_table[0], "_light"), c.expected);
    }
    // Latin-1 white space such as 0x85 and 0xA0 is no white space here.
    SetEntities({{{"classname", "light"},
                  {"_light",
                   "\x85"
                   "100"}},
                 {{"classname", "light"},
                  {"_light",
                   "1 2 3\xA0"
                   "4"}}});
    SetBrightnessFactor(5);
    ScaleAllLights();
    // The leading 0x85 stops the reading before any number is found, so the value stays as it was.
    EXPECT_EQ(ValueOfKey(entity_table[0], "_light"),
              "\x85"
              "100");
    // 0xA0 ends the reading after three numbers, so only the first is kept, and 1 * 0.5 truncates
    // to 0. Taken as white space, it would have given four numbers and "1 2 3 2".
    EXPECT_EQ(ValueOfKey(entity_table[1], "_light"), "0");
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(ScaleLightEntity, LeavesEntitiesWithoutAUsableKeyAsTheyAre) {
    // The key must match exactly, capitals and underscore included. The factor is 0.5, so a 200
    // read from the wrong key would show as 100.
    const std::vector<Pairs> entities = {
        {{"classname", "light"}, {"_Light", "200"}},
        {{"classname", "light"}, {"light", "200"}},
        {{"classname", "light"}, {"_light", ""}},
        {{"classname", "light"}},
    };
    SetEntities(entities);
    SetBrightnessFactor(5);
    ScaleAllLights();
    for (std::int32_t i = 0; i < num_entities; ++i) {
        EXPECT_EQ(PairsOf(i), entities[static_cast<std::size_t>(i)]) << "entity " << i;
    }
}

TEST(ScaleLightEntity, OnlyTheFirstLightPairChanges) {
    SetEntities({{{"classname", "light"}, {"_light", "100"}, {"_light", "100"}}});
    SetBrightnessFactor(5);
    ScaleLightEntity(0);
    EXPECT_EQ(PairsOf(0), (Pairs{{"classname", "light"}, {"_light", "50"}, {"_light", "100"}}));
}

TEST(ScaleAllLights, ScalesTheThreeClassesInAnyLetterCaseAndNothingElse) {
    SetEntities({
        {{"classname", "worldspawn"}, {"_light", "100"}},
        {{"classname", "light"}, {"_light", "100"}},
        {{"classname", "LIGHT_SPOT"}, {"_light", "255 0 0 100"}},
        {{"ClassName", "Light_Environment"}, {"_light", "100"}},
        {{"classname", "info_player_start"}, {"_light", "100"}},
        {{"classname", "light_spotlight"}, {"_light", "100"}},
        {{"classname", "info_null"}, {"classname", "light_environment"}, {"_light", "100"}},
    });
    SetBrightnessFactor(15);
    ScaleAllLights();
    // The fourth entity shows that the classname key is matched in any letter case too.
    // light_spotlight stays at 100, as a class must match as a whole and not by its beginning. The
    // last one is scaled although its first classname is info_null: any classname pair can match.
    const char* expected[] = {"100", "150", "255 0 0 150", "150", "100", "100", "150"};
    for (std::int32_t i = 0; i < num_entities; ++i) {
        EXPECT_EQ(ValueOfKey(entity_table[static_cast<std::size_t>(i)], "_light"), expected[i])
            << "entity " << i;
    }
}

TEST(ScaleAllLights, AnEntityOfTwoLightClassesIsScaledInEachPass) {
    SetEntities({{{"classname", "light"}, {"classname", "light_spot"}, {"_light", "50"}}});
    SetBrightnessFactor(20);
    ScaleAllLights();
    // The pass for light turns 50 into 100 and the pass for light_spot doubles that again. Merging
    // the passes into one would give 100 and change what such an entity ends up with.
    EXPECT_EQ(ValueOfKey(entity_table[0], "_light"), "200");
}

struct SkyCase {
    const char* name;
    std::vector<Pairs> entities;
    const char* sky;
    std::vector<Pairs> expected;
};

void PrintTo(const SkyCase& c, std::ostream* os) { *os << c.name; }

class ApplySky : public ::testing::TestWithParam<SkyCase> {};

TEST_P(ApplySky, SetsOrRemovesTheWorldsSkyName) {
    SetEntities(GetParam().entities);
    ApplySkyName(GetParam().sky);
    const std::vector<Pairs>& expected = GetParam().expected;
    // ASSERT, because the loop below indexes the expected list by the entity count and must not
    // run past its end. It also holds that the edit adds or removes no entity.
    ASSERT_EQ(num_entities, static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 0; i < num_entities; ++i) {
        EXPECT_EQ(PairsOf(i), expected[static_cast<std::size_t>(i)]) << "entity " << i;
    }
}

// This light carries a skyname of its own, so an edit that reached beyond the worldspawn entity
// would change "keep" and be noticed.
const Pairs kLight = {{"classname", "light"}, {"skyname", "keep"}};

// Position matters in these lists: an existing skyname is replaced where it stands, while a new
// one goes after the last pair. Two worldspawn entities show that the search stops at the first.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplySky,
    ::testing::Values(
        SkyCase{"ReplacesInPlace",
                {kLight, {{"classname", "worldspawn"}, {"skyname", "old"}, {"wad", "a.wad"}}},
                "new sky",
                {kLight, {{"classname", "worldspawn"}, {"skyname", "new sky"}, {"wad", "a.wad"}}}},
        SkyCase{"AppendsWhenAbsent",
                {{{"classname", "worldspawn"}, {"wad", "a.wad"}}},
                "desert",
                {{{"classname", "worldspawn"}, {"wad", "a.wad"}, {"skyname", "desert"}}}},
        SkyCase{"EmptyRemovesOnlyTheFirst",
                {{{"skyname", "a"}, {"classname", "worldspawn"}, {"skyname", "b"}}},
                "",
                {{{"classname", "worldspawn"}, {"skyname", "b"}}}},
        SkyCase{"EmptyWithoutSkyNameChangesNothing",
                {{{"classname", "worldspawn"}, {"message", "m"}}},
                "",
                {{{"classname", "worldspawn"}, {"message", "m"}}}},
        SkyCase{"KeyCaseMatters",
                {{{"classname", "worldspawn"}, {"SkyName", "old"}}},
                "new",
                {{{"classname", "worldspawn"}, {"SkyName", "old"}, {"skyname", "new"}}}},
        SkyCase{"ClassCaseDoesNot",
                {{{"classname", "WorldSpawn"}}},
                "new",
                {{{"classname", "WorldSpawn"}, {"skyname", "new"}}}},
        SkyCase{"OnlyTheFirstWorld",
                {{{"classname", "worldspawn"}}, {{"classname", "worldspawn"}}},
                "new",
                {{{"classname", "worldspawn"}, {"skyname", "new"}}, {{"classname", "worldspawn"}}}},
        SkyCase{"NoWorldNoChange", {kLight}, "new", {kLight}},
        SkyCase{"NoWorldEmptyNoChange", {kLight}, "", {kLight}}),
    [](const ::testing::TestParamInfo<SkyCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace lumivex
