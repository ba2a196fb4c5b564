// The lighting curve: the shadows and lift tables, the curve before the
// factor in what a save writes and what it clamps, and the automatic factor.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "bsp/map_store.h"
#include "expected_scaling.h"
#include "support/large_block.h"
#include "test_support.h"

namespace lumivex {
namespace {

// FNV-1a, 64 bits: enough to tell one table of 256 bytes from another.
std::uint64_t DigestOf(const ByteTable& table) {
    // The state starts at the FNV offset basis, and each byte is xored in before the
    // multiplication, which is what makes it the 1a variant. Unsigned overflow wraps modulo 2^64,
    // as the hash needs. Since every step feeds the next, swapping two different bytes changes the
    // digest as well.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::uint8_t byte : table) {
        hash = (hash ^ byte) * 0x100000001b3u;
    }
    return hash;
}

// Worked out in exact integers, not with pow: every host must make these.
struct ShadowsDigest {
    // Gamma in tenths: step 16 stands for gamma 1.6.
    std::int32_t gamma_step;
    std::uint64_t digest;
};
// One row for each step from 10 to 30. A change to the rounding of the curve changes these
// digests, and with them the bytes a save writes.
constexpr ShadowsDigest kShadowsDigests[] = {
    {10, 0x4242dc5249c33625}, {11, 0x58faf90fe6068ed6}, {12, 0xc6a6b9b96f97d84f}, {13, 0x49b1467a86b7009a},
    {14, 0x5300a9e2b433befb}, {15, 0xc25234b7fddb251c}, {16, 0xe14a17c4080f484d}, {17, 0xe9b43a0764b764f3},
    {18, 0x3f75a49cdd317285}, {19, 0xea1c6a74fd2880de}, {20, 0x284e44cb63c070e5}, {21, 0x796d02c717496153},
    {22, 0x1af0def276345149}, {23, 0x2ac8084d0066f8a5}, {24, 0x891440bb6e5715b2}, {25, 0x6fcf97521df3c1a6},
    {26, 0x801fe21e3d52c6c5}, {27, 0x8e49c4f0a352c84f}, {28, 0x154860e7b7fae152}, {29, 0x3becae947914640b},
    {30, 0xf5ebb37a4cba5bb6},
};

TEST(ShadowsTable, EveryStepHasItsPinnedBytes) {
    // Widening or narrowing the range of gamma steps stops the build here until the table has a
    // matching number of rows. Only the number is compared, so a repeated step would still pass.
    static_assert(std::size(kShadowsDigests) == MAX_GAMMA_STEP - MIN_GAMMA_STEP + 1);
    for (const ShadowsDigest& c : kShadowsDigests) {
        SCOPED_TRACE("gamma step " + std::to_string(c.gamma_step));
        const ByteTable& table = ShadowsTable(c.gamma_step);
        EXPECT_EQ(DigestOf(table), c.digest);
        // The ends are checked apart from the digest, so that a failure shows whether black or
        // full white moved; a wrong digest alone says nothing about where.
        EXPECT_EQ(table[0], 0);
        EXPECT_EQ(table[255], 255);
    }
    // Step 16 is also compared byte by byte, because the tests below work out their expected
    // values from kShadowsAt16. If the two tables differed, those tests would fail for a reason
    // that has nothing to do with the lift or the factor.
    ByteTable at16{};
    for (std::size_t v = 0; v < at16.size(); ++v) {
        at16[v] = fixtures::kShadowsAt16[v];
    }
    EXPECT_EQ(ShadowsTable(16), at16);
}

TEST(LightingCurve, NeutralKeepsEveryByteAndOthersAreNot) {
    EXPECT_TRUE(LightingCurve{}.IsNeutral());
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument
    // in two.
    EXPECT_FALSE((LightingCurve{11, 0}.IsNeutral()));
    EXPECT_FALSE((LightingCurve{10, 1}.IsNeutral()));
    const ByteTable table = CurveTable(LightingCurve{});
    for (std::size_t v = 0; v < table.size(); ++v) {
        ASSERT_EQ(table[v], v);
    }
}

// Bytes a save writes, shadows then lift then factor, worked out by hand
// (and in exact integers for the shadows).
struct CurvedCase {
    // The steps apply in the order of the fields. For {16, 16, 10, 64, 116}, the shadows turn 64
    // into 107, the lift gives 16 + floor(107 * 239 / 255) = 116, and position 10 leaves that as
    // it is.
    std::int32_t gamma_step;
    std::int32_t lift;
    std::int32_t position;
    std::int32_t input;
    std::int32_t expected;
};
// The row {20, 0, 7, 100, 111} holds the factor just under 0.7: the shadows turn 100 into 160, and
// 160 * 0.7 would be 112, but the whole part comes out as 111. The row {16, 16, 15, 128, 255}
// clamps: 128 becomes 166, then 171, and 256.5 is cut to 255.
constexpr CurvedCase kCurvedCases[] = {
    {10, 0, 10, 0, 0},      {10, 0, 10, 137, 137},  {10, 0, 10, 255, 255},  {10, 16, 10, 0, 16},
    {10, 16, 10, 1, 16},    {10, 16, 10, 128, 135}, {10, 16, 10, 255, 255}, {10, 64, 10, 0, 64},
    {10, 64, 10, 128, 159}, {10, 64, 10, 254, 254}, {16, 0, 10, 1, 8},      {16, 0, 10, 64, 107},
    {16, 0, 10, 128, 166},  {16, 16, 10, 1, 23},    {16, 16, 10, 64, 116},  {16, 16, 15, 128, 255},
    {16, 16, 15, 180, 255}, {30, 0, 10, 1, 40},     {30, 0, 10, 2, 51},     {30, 0, 10, 128, 203},
    {30, 64, 20, 1, 186},   {20, 0, 7, 100, 111},   {14, 0, 14, 100, 183},  {25, 32, 5, 255, 127},
    {11, 5, 19, 10, 32},
};

TEST(LightingTableFor, AppliesShadowsThenLiftThenTheFactor) {
    for (const CurvedCase& c : kCurvedCases) {
        SCOPED_TRACE("gamma step " + std::to_string(c.gamma_step) + ", lift " + std::to_string(c.lift) +
                     ", position " + std::to_string(c.position) + ", byte " + std::to_string(c.input));
        const ByteTable table = LightingTableFor(FactorOfPosition(c.position), {c.gamma_step, c.lift});
        EXPECT_EQ(table[static_cast<std::size_t>(c.input)], c.expected);
    }
}

TEST(LightingTableFor, NeutralCurveIsTodaysRuleAtEveryPosition) {
    // The sweep includes positions 7, 14 and 19, where whole products come out one lower: at
    // position 7, byte 10 becomes 6, not 7.
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        const ByteTable table = LightingTableFor(FactorOfPosition(position), LightingCurve{});
        for (std::int32_t v = 0; v < 256; ++v) {
            ASSERT_EQ(table[static_cast<std::size_t>(v)], fixtures::ExpectedScaled(position, v))
                << "position " << position << ", byte " << v;
        }
    }
}

TEST(LightingTableFor, IsMonotoneForEverySetting) {
    for (std::int32_t step = MIN_GAMMA_STEP; step <= MAX_GAMMA_STEP; ++step) {
        for (std::int32_t lift = MIN_LIFT; lift <= MAX_LIFT; ++lift) {
            for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
                const ByteTable table = LightingTableFor(FactorOfPosition(position), {step, lift});
                // Comparing each entry with the one before it is enough to order the whole table.
                // Equal neighbours are allowed, since clamping and rounding down both map several
                // inputs to one output.
                for (std::size_t v = 1; v < table.size(); ++v) {
                    ASSERT_LE(table[v - 1], table[v]) << "gamma step " << step << ", lift " << lift
                                                      << ", position " << position << ", byte " << v;
                }
            }
        }
    }
}

TEST(LiftTable, RaisesTheDarkestToTheLiftAndKeepsTheBrightest) {
    for (std::int32_t lift = MIN_LIFT; lift <= MAX_LIFT; ++lift) {
        const ByteTable& table = LiftTable(lift);
        // At 0 the product term vanishes and the lift alone is left; at 255 the term is exactly
        // 255 - lift, so the sum is 255 for every lift.
        EXPECT_EQ(table[0], lift);
        EXPECT_EQ(table[255], 255);
        for (std::int32_t v = 0; v < 256; ++v) {
            ASSERT_EQ(table[static_cast<std::size_t>(v)], fixtures::ExpectedLift(lift, v));
        }
    }
}

// A save with a curve: every byte of every value, through the lookup path,
// in a lump long enough for any vector lane and its tail.
TEST(ScaleLightmap, CurvedBytesAreShadowsThenLiftThenFactor) {
    for (const std::int32_t position : {7, 10, 13, 20}) {
        SCOPED_TRACE("position " + std::to_string(position));
        constexpr std::int32_t kLift = 16;
        // 773 bytes: three full runs of 256 and a tail of 5. As 7 is odd, i * 7 modulo 256 takes
        // each byte value once in every run.
        bsp_data.lighting_size = 256 * 3 + 5;
        bsp_data.lighting =
            AllocateLargeArray<std::uint8_t>(static_cast<std::size_t>(bsp_data.lighting_size));
        for (std::int32_t i = 0; i < bsp_data.lighting_size; ++i) {
            bsp_data.lighting[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
        }
        // ScaleLightmap takes no arguments, so the factor, the curve and the lump must all be in
        // place before the call.
        SetBrightnessFactor(position);
        SetLightingCurve({16, kLift});
        ScaleLightmap();
        for (std::int32_t i = 0; i < bsp_data.lighting_size; ++i) {
            // The save overwrote the lump in place, so the input byte is worked out again from its
            // index.
            const auto v = static_cast<std::uint8_t>(i * 7);
            const std::int32_t curved = fixtures::ExpectedLift(kLift, fixtures::kShadowsAt16[v]);
            ASSERT_EQ(bsp_data.lighting[static_cast<std::size_t>(i)],
                      fixtures::ExpectedScaled(position, curved))
                << "byte " << i;
        }
    }
}

TEST(ClampedByteCount, CountsTheBytesWhoseCurvedValueClamps) {
    LightingHistogram histogram{};
    for (std::size_t v = 0; v < histogram.size(); ++v) {
        // Counts run from 1 to 5 and none is zero, so a clamping threshold that is off by even one
        // value changes the total.
        histogram[v] = static_cast<std::int64_t>(v % 5 + 1);
    }
    for (const LightingCurve curve :
         {LightingCurve{}, LightingCurve{16, 0}, LightingCurve{10, 64}, LightingCurve{16, 16}}) {
        for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
            std::int64_t expected = 0;
            for (std::size_t v = 0; v < histogram.size(); ++v) {
                // Only steps 10 and 16 can be used in the curves above: step 10 leaves the value
                // alone, and 16 is the one step with an expected table.
                const std::int32_t shadows =
                    curve.gamma_step == 16 ? fixtures::kShadowsAt16[v] : static_cast<std::int32_t>(v);
                // A byte counts only when its product reaches 256, not when it merely ends up as
                // 255. At position 15 a value of 170 gives 255 and is not counted, while 171 gives
                // 256.5 and is.
                if (fixtures::ExpectedClamps(position, fixtures::ExpectedLift(curve.lift, shadows))) {
                    expected += histogram[v];
                }
            }
            EXPECT_EQ(ClampedByteCount(histogram, FactorOfPosition(position), curve), expected)
                << "gamma step " << curve.gamma_step << ", lift " << curve.lift << ", position " << position;
        }
    }
}

// A histogram of 1000 bytes: most at a value that never clamps, and some at
// a value that starts to clamp at a known position.
LightingHistogram ClampingFrom(std::size_t value, std::int64_t count) {
    LightingHistogram histogram{};
    // The value 100 reaches only 200 at the highest position. The value passed in must not be 100,
    // or the next line would overwrite this count and the total would no longer be 1000.
    histogram[100] = 1000 - count;
    histogram[value] = count;
    return histogram;
}

// Millionths of a percent.
constexpr std::int64_t Percent(double percent) {
    // The cast truncates, so adding a half first rounds to the nearest unit and keeps a fraction
    // such as 0.999999 from landing one unit low. This holds for percentages of zero or more.
    return static_cast<std::int64_t>(percent * static_cast<double>(CLIP_LIMIT_UNITS_PER_PERCENT) + 0.5);
}

struct AutoCase {
    const char* name;
    LightingHistogram histogram;
    LightingCurve curve;
    // In the units Percent returns; a share equal to the limit is still allowed.
    std::int64_t limit;
    std::int32_t expected;
};

TEST(AutoFactorPosition, TakesTheHighestPositionWithinTheLimit) {
    // 200 clamps from 1.3 (260) on, 1.2 gives 240; 255 clamps from 1.1 on.
    // At gamma 1.6, 180 becomes 205, which clamps from 1.3; at 1.0, 180 first
    // clamps at 1.5 (270; 1.4 gives 251).
    const AutoCase cases[] = {
        {"one percent clamps from 1.3, limit one percent", ClampingFrom(200, 10), {}, Percent(1), 20},
        {"the limit just under the share", ClampingFrom(200, 10), {}, Percent(0.999999), 12},
        {"a zero limit", ClampingFrom(200, 10), {}, 0, 12},
        {"a tenth of a percent, exactly the limit", ClampingFrom(200, 1), {}, Percent(0.1), 20},
        {"the brightest value clamps from 1.1", ClampingFrom(255, 1), {}, 0, 10},
        {"nothing clamps up to 2.0", ClampingFrom(120, 500), {}, 0, 20},
        {"the curve's value decides", ClampingFrom(180, 10), {16, 0}, Percent(0.5), 12},
        {"without the curve the same bytes go further", ClampingFrom(180, 10), {}, Percent(0.5), 14},
        {"a hundred percent allows everything", ClampingFrom(255, 1000), {}, Percent(100), 20},
    };
    // With 1000 bytes in each histogram, a count of 10 is one percent. Only one value can clamp,
    // so the share jumps from zero to its full size at one position, and the answer is either the
    // position just below that or 20.
    for (const AutoCase& c : cases) {
        EXPECT_EQ(AutoFactorPosition(c.histogram, c.curve, c.limit), c.expected) << c.name;
    }
}

// Bytes only switchable lights' blocks cover take the factor alone. Lift 16
// makes 0 into 16 and 10 into 16 + floor(10 * 239 / 255) = 25.
TEST(LightingTransformOf, CurvesOnlyTheBytesOutsideTheSwitchableRanges) {
    struct Case {
        const char* name;
        std::int32_t position;
        LightingCurve curve;
        // Each range leaves out its end: {1, 3} covers bytes 1 and 2. An end past the lump is cut
        // to its size.
        std::vector<ByteRange> switchable_only;
        std::vector<std::uint8_t> lighting;
        std::vector<std::uint8_t> expected;
        // True when one table serves every byte wherever it lies; false when a byte's offset
        // decides whether the curve applies to it.
        bool bytewise;
    };
    const Case kCases[] = {
        {"lifted at 1.0", 10, {10, 16}, {{1, 3}}, {0, 0, 0, 0}, {16, 0, 0, 16}, false},
        {"lifted at 2.0", 20, {10, 16}, {{0, 1}, {2, 3}}, {10, 10, 10, 10}, {20, 50, 20, 50}, false},
        {"a range past the lump's end", 10, {10, 16}, {{2, 9}}, {0, 0, 0}, {16, 16, 0}, false},
        {"no ranges: every byte curved", 10, {10, 16}, {}, {0, 10}, {16, 25}, true},
        {"neutral curve: the factor alone, a byte at a time", 20, {}, {{0, 2}}, {10, 10}, {20, 20}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const LightingTransform transform = LightingTransformOf({c.position, c.curve}, c.switchable_only);
        // This has to stop the test, because apply is called below and is empty when there is
        // nothing to change.
        ASSERT_TRUE(transform.apply);
        EXPECT_EQ(transform.bytewise, c.bytewise);
        // The transform works in place and the cases are const, so it gets a copy.
        std::vector<std::uint8_t> lighting = c.lighting;
        transform.apply(lighting);
        EXPECT_EQ(lighting, c.expected);
    }
    // Neutral at 1.0 keeps every byte, ranges or not.
    EXPECT_FALSE(LightingTransformOf({DEFAULT_SLIDER_POSITION, {}}, {{0, 4}}).apply);
}

}  // namespace
}  // namespace lumivex
