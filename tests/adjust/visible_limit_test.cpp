// The visible limit and the hue rule: which bytes pass the limit, what the
// automatic factor chooses at it, and what a save that keeps the hue
// writes, against samples worked out by hand and every real map.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "expected_scaling.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::ExpectedProduct;
using fixtures::RealMaps;

// What a save at the settings writes for these lighting bytes.
Bytes Saved(const Bytes& lighting, const AdjustmentSettings& settings) {
    Bytes bytes = lighting;
    if (const LightingTransform transform = LightingTransformOf(settings); transform.apply) {
        transform.apply(std::span<std::uint8_t>(bytes));
    }
    return bytes;
}

AdjustmentSettings HueKept(std::int32_t position, std::int32_t limit) {
    AdjustmentSettings settings;
    settings.slider_position = position;
    settings.visible_limit = limit;
    settings.keep_hue = true;
    return settings;
}

TEST(ProductTableFor, IsTheTruncatedProductUnclampedAtEveryPosition) {
    for (std::int32_t position = MIN_SLIDER_POSITION; position <= MAX_SLIDER_POSITION; ++position) {
        const ProductTable table = ProductTableFor(FactorOfPosition(position));
        for (std::int32_t v = 0; v < 256; ++v) {
            ASSERT_EQ(table[static_cast<std::size_t>(v)], ExpectedProduct(position, v))
                << "position " << position << ", byte " << v;
        }
    }
}

struct HueCase {
    const char* name;
    Bytes lighting;
    std::int32_t position;
    std::int32_t limit;
    Bytes expected;
};

// Worked by hand: q = v * factor truncated, m the sample's largest q; above
// the limit each q * L / m, else min(q, 255).
const HueCase kHueCases[] = {
    // q = 300, 225, 150: 188, 42300 / 300 = 141, 28200 / 300 = 94.
    {"warm_light_at_1_5", {200, 150, 100}, 15, 188, {188, 141, 94}},
    {"below_the_limit_is_the_factor_alone", {100, 80, 60}, 15, 188, {150, 120, 90}},
    {"at_the_limit_is_kept", {188, 100, 50}, 10, 188, {188, 100, 50}},
    {"one_past_the_limit", {189, 100, 0}, 10, 188, {188, 99, 0}},
    // q = 400, 200, 100: 255, 51000 / 400 = 127, 25500 / 400 = 63.
    {"full_range_at_2_0", {200, 100, 50}, 20, 255, {255, 127, 63}},
    // 255 * 0.7f = 178.49..: q = 178, past 100.
    {"factor_below_its_decimal", {255, 0, 0}, 7, 100, {100, 0, 0}},
    {"black_stays_black", {0, 0, 0}, 20, 1, {0, 0, 0}},
    // The tail of one byte is a sample of its own: 250 -> 188.
    {"tail_of_one", {200, 150, 100, 250}, 10, 188, {188, 141, 94, 188}},
    // The tail of two: m = 250, 18800 / 250 = 75.
    {"tail_of_two", {10, 20, 30, 250, 100}, 10, 188, {10, 20, 30, 188, 75}},
    // Samples follow the lump's start, not the values: the second sample
    // holds the bright byte alone.
    {"triples_from_the_start", {10, 10, 10, 250, 10, 10}, 10, 188, {10, 10, 10, 188, 7, 7}},
};

class KeepHue : public testing::TestWithParam<HueCase> {};

TEST_P(KeepHue, ScalesASampleThatPassesTheLimitAsAWhole) {
    const HueCase& c = GetParam();
    EXPECT_EQ(Saved(c.lighting, HueKept(c.position, c.limit)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Samples, KeepHue, testing::ValuesIn(kHueCases),
                         [](const testing::TestParamInfo<HueCase>& tested) { return tested.param.name; });

// Without the hue rule the limit changes no byte: every byte is what the
// factor alone writes, at any limit.
TEST(LightingTransformOf, TheLimitAloneChangesNoByte) {
    Bytes every_value(256);
    for (std::size_t v = 0; v < every_value.size(); ++v) {
        every_value[v] = static_cast<std::uint8_t>(v);
    }
    for (const std::int32_t position : {0, 7, 10, 15, 20}) {
        for (const std::int32_t limit : {MIN_VISIBLE_LIMIT, STOCK_ENGINE_LIMIT, MAX_VISIBLE_LIMIT}) {
            SCOPED_TRACE("position " + std::to_string(position) + ", limit " + std::to_string(limit));
            AdjustmentSettings settings;
            settings.slider_position = position;
            settings.visible_limit = limit;
            const Bytes saved = Saved(every_value, settings);
            for (std::int32_t v = 0; v < 256; ++v) {
                ASSERT_EQ(saved[static_cast<std::size_t>(v)], fixtures::ExpectedScaled(position, v)) << v;
            }
        }
    }
}

// At the factor 1.0 and the full range no sample passes: nothing to apply.
TEST(LightingTransformOf, KeepingTheHueAtNeutralAndTheFullRangeKeepsEveryByte) {
    EXPECT_FALSE(LightingTransformOf(HueKept(DEFAULT_SLIDER_POSITION, FULL_RANGE_LIMIT)).apply);
    EXPECT_TRUE(LightingTransformOf(HueKept(DEFAULT_SLIDER_POSITION, STOCK_ENGINE_LIMIT)).apply);
    // The hue rule reads whole samples, so the store must hand it the lump whole.
    EXPECT_FALSE(LightingTransformOf(HueKept(15, STOCK_ENGINE_LIMIT)).bytewise);
}

LightingHistogram HistogramWith(std::initializer_list<std::pair<std::uint8_t, std::int64_t>> counts) {
    LightingHistogram histogram{};
    for (const auto& [value, count] : counts) {
        histogram[value] = count;
    }
    return histogram;
}

struct AboveCase {
    const char* name;
    std::int32_t position;
    LightingCurve curve;
    std::int32_t limit;
    std::int64_t expected;
};

// 99 bytes at 100, 1 at 150, 5 at 255 (worked by hand).
const AboveCase kAboveCases[] = {
    {"factor_1_0_stock", 10, {}, 188, 5},      // only 255
    {"factor_1_2_stock", 12, {}, 188, 5},      // 150 -> 180
    {"factor_1_3_stock", 13, {}, 188, 6},      // 150 -> 195
    {"factor_1_9_stock", 19, {}, 188, 105},    // 100 -> 189 (1.9f is below 1.9)
    {"factor_1_8_full", 18, {}, 255, 6},       // 150 -> 270; 100 -> 180
    {"factor_0_7_stock", 7, {}, 188, 0},       // 255 -> 178
    {"factor_0_8_stock", 8, {}, 188, 5},       // 255 -> 204
    {"limit_one", 1, {}, 1, 105},              // 255 -> 25, 150 -> 15, 100 -> 10: all pass
    {"lift_64_at_1_0", 10, {10, 64}, 188, 5},  // 100 -> 138, 150 -> 176
};

class AboveLimitByteCount : public testing::TestWithParam<AboveCase> {};

TEST_P(AboveLimitByteCount, CountsBytesWhoseTruncatedProductExceedsTheLimit) {
    const AboveCase& c = GetParam();
    const LightingHistogram histogram = HistogramWith({{100, 99}, {150, 1}, {255, 5}});
    EXPECT_EQ(lumivex::AboveLimitByteCount(histogram, FactorOfPosition(c.position), c.curve, c.limit),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Hand, AboveLimitByteCount, testing::ValuesIn(kAboveCases),
                         [](const testing::TestParamInfo<AboveCase>& tested) { return tested.param.name; });

struct AutoCase {
    const char* name;
    std::int64_t percent_units;
    std::int32_t limit;
    std::int32_t expected;
};

// 990 bytes at 100 and 10 at 150: at 188, 150 passes from 1.3 (1%) and 100
// from 1.9 (100%); at 255, 150 passes from 1.8 and 100 never.
const AutoCase kAutoCases[] = {
    {"stock_one_percent", 1000000, 188, 18},
    {"stock_just_under", 999999, 188, 12},
    {"stock_none", 0, 188, 12},
    {"full_one_percent", 1000000, 255, 20},
    {"full_none", 0, 255, 17},
    {"low_limit_falls_back", 500000, 100, 10},
};

class AutoFactorAtTheLimit : public testing::TestWithParam<AutoCase> {};

TEST_P(AutoFactorAtTheLimit, TakesTheHighestPositionWithinTheShare) {
    const AutoCase& c = GetParam();
    const LightingHistogram histogram = HistogramWith({{100, 990}, {150, 10}});
    EXPECT_EQ(AutoFactorPosition(histogram, {}, c.percent_units, c.limit), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Hand, AutoFactorAtTheLimit, testing::ValuesIn(kAutoCases),
                         [](const testing::TestParamInfo<AutoCase>& tested) { return tested.param.name; });

// At the full range the automatic factor of every real map is the one the
// clamp share alone chose before the limit, worked out here from the
// histogram with integers.
TEST(RealMaps, AutoFactorAtTheFullRangeIsTheClampedShareChoice) {
    const auto maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    for (const auto& map : maps) {
        SCOPED_TRACE(map.filename().string());
        const Bytes input = fixtures::ReadFileBytes(map);
        const Bytes lighting = fixtures::LumpOf(input, LUMP_LIGHTING);
        const LightingHistogram histogram = HistogramOf(lighting.data(), lighting.size());
        const auto counted = static_cast<std::int64_t>(lighting.size());
        for (const std::int64_t units :
             {std::int64_t{0}, std::int64_t{100000}, std::int64_t{1000000}, std::int64_t{5000000}}) {
            std::int32_t expected = DEFAULT_SLIDER_POSITION;
            for (std::int32_t position = DEFAULT_SLIDER_POSITION + 1; position <= MAX_SLIDER_POSITION;
                 ++position) {
                std::int64_t clamped = 0;
                for (std::int32_t v = 0; v < 256; ++v) {
                    clamped +=
                        fixtures::ExpectedClamps(position, v) ? histogram[static_cast<std::size_t>(v)] : 0;
                }
                if (clamped * 100 * CLIP_LIMIT_UNITS_PER_PERCENT <= units * counted) {
                    expected = position;
                }
            }
            EXPECT_EQ(AutoFactorPosition(histogram, {}, units, FULL_RANGE_LIMIT), expected) << units;
        }
    }
}

// A save that keeps the hue writes each sample of every real map as the
// rule says, worked out here from the map's own bytes.
TEST(RealMaps, ASaveThatKeepsTheHueWritesEverySampleByTheRule) {
    const auto maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    fixtures::ScratchDir dir;
    const std::string out = (dir / "out.bsp").string();
    for (const auto& map : maps) {
        SCOPED_TRACE(map.filename().string());
        const Bytes lighting = fixtures::LumpOf(fixtures::ReadFileBytes(map), LUMP_LIGHTING);
        LoadMapForOneSave(map.string().c_str(), map.filename().string().c_str());
        SaveAdjustedMapAndRelease(HueKept(15, STOCK_ENGINE_LIMIT), "", out);
        const Bytes saved = fixtures::LumpOf(fixtures::ReadFileBytes(out), LUMP_LIGHTING);
        ASSERT_EQ(saved.size(), lighting.size());
        for (std::size_t first = 0; first < lighting.size(); first += 3) {
            const std::size_t count = std::min<std::size_t>(3, lighting.size() - first);
            std::int32_t largest = 0;
            for (std::size_t c = 0; c < count; ++c) {
                largest = std::max(largest, ExpectedProduct(15, lighting[first + c]));
            }
            for (std::size_t c = 0; c < count; ++c) {
                const std::int32_t q = ExpectedProduct(15, lighting[first + c]);
                const std::int32_t expected = largest > 188 ? q * 188 / largest : std::min(q, 255);
                ASSERT_EQ(saved[first + c], expected) << "lighting byte " << first + c;
            }
        }
    }
}

}  // namespace
}  // namespace lumivex
