// The value of each lighting byte before the factor, as a save takes it
// (its style's curve, then the colour), and the counts of --info, the
// automatic factor and the preview's share, which must agree with the save.
// The expected values are worked out here with integers only.
#include "adjust/pre_factor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adjust/map_edit.h"
#include "adjust/map_summary.h"
#include "bsp/map_store.h"
#include "expected_scaling.h"
#include "face_map.h"
#include "fixtures.h"
#include "render/preview_scene.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;

// Faces of 9 x 9 samples, 243 bytes a block: a base block then a style-1
// block at 0, a style-5 block at 486 whose end a base block at 600 takes
// back, a base block at 729, then two bytes no face covers.
constexpr std::int32_t kBlock = 243;
constexpr std::size_t kLumpSize = 974;
struct PlacedFace {
    std::int32_t offset;
    std::array<std::uint8_t, 4> styles;
};
const PlacedFace kFaces[] = {
    {0, {0, 1, 255, 255}}, {486, {5, 255, 255, 255}}, {600, {0, 255, 255, 255}}, {729, {0, 255, 255, 255}}};

// The bytes only switchable blocks cover, by the layout above.
std::vector<bool> SwitchableOnly() {
    std::vector<bool> only(kLumpSize, false);
    for (std::size_t i = kBlock; i < 600; ++i) {
        only[i] = true;
    }
    return only;
}

Bytes StyledMapImage(const Bytes& lighting) {
    fixtures::FaceMap map;
    for (const PlacedFace& placed : kFaces) {
        fixtures::TestFace face = fixtures::WallFacingCamera(64.0f, 64.0f, 1.0f, 64.0f);
        face.light_offset = placed.offset;
        face.styles = placed.styles;
        map.Face(face);
    }
    fixtures::TestTexture plain;
    plain.name = "plain";
    map.Texture(plain).Lighting(lighting).Entities(
        "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"light\"\n\"_light\" \"200 150 100 "
        "300\"\n}\n");
    return map.Builder().Build();
}

std::vector<std::int32_t> ExpectedValues(const Bytes& lump, const std::vector<bool>& switchable,
                                         const LightingCurve& curve, const LightingColour& colour) {
    EXPECT_TRUE(curve.gamma_step == 10 || curve.gamma_step == 16);
    return fixtures::ExpectedPreFactorValues(lump, switchable, curve.gamma_step, curve.lift,
                                             colour.saturation, colour.tint);
}

struct Setting {
    const char* name;
    LightingCurve curve;
    LightingColour colour;
};

const Setting kSettings[] = {
    {"neutral", {}, {}},
    {"lift 64", {10, 64}, {}},
    {"gamma 1.6 and lift 16", {16, 16}, {}},
    {"grey", {}, {0, {100, 100, 100}}},
    {"night: lift 16, saturation 60, tint 80 90 130", {10, 16}, {60, {80, 90, 130}}},
    {"gamma 1.6, saturation 200, tint 200", {16, 0}, {200, {200, 200, 200}}},
    {"lift 64, saturation 33, tint 0 150 101", {10, 64}, {33, {0, 150, 101}}},
};

class CountsAgreeWithTheSave : public testing::Test {
  protected:
    fixtures::ScratchDir dir_;
    Bytes lighting_ = fixtures::PatternBytes(kLumpSize, 34);
    std::string path_ = (dir_ / "styled.bsp").string();

    void SetUp() override {
        fixtures::WriteFileBytes(path_, StyledMapImage(lighting_));
        LoadMapForEditing(path_.c_str(), "styled.bsp");
    }
};

TEST_F(CountsAgreeWithTheSave, SavesTakeEachByteThroughItsStyleAndTheColour) {
    const std::string out = (dir_ / "out.bsp").string();
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.name);
        const std::vector<std::int32_t> values =
            ExpectedValues(lighting_, SwitchableOnly(), s.curve, s.colour);
        for (const std::int32_t position : {0, 7, 10, 14, 20}) {
            SCOPED_TRACE(position);
            AdjustmentSettings settings;
            settings.slider_position = position;
            settings.curve = s.curve;
            settings.colour = s.colour;
            ASSERT_TRUE(SaveAdjustedMap(settings, "", [&] { return std::optional<std::string>(out); }));
            const Bytes saved = fixtures::LumpOf(fixtures::ReadFileBytes(out), LUMP_LIGHTING);
            ASSERT_EQ(saved.size(), kLumpSize);
            for (std::size_t i = 0; i < saved.size(); ++i) {
                ASSERT_EQ(saved[i], fixtures::ExpectedScaled(position, values[i])) << "byte " << i;
            }
            // The hue rule's q is taken after the colour too.
            settings.keep_hue = true;
            settings.visible_limit = 150;
            ASSERT_TRUE(SaveAdjustedMap(settings, "", [&] { return std::optional<std::string>(out); }));
            EXPECT_EQ(fixtures::LumpOf(fixtures::ReadFileBytes(out), LUMP_LIGHTING),
                      fixtures::ExpectedHueKept(values, position, 150));
        }
    }
}

TEST_F(CountsAgreeWithTheSave, InfoAutoFactorAndPreviewCountWhatTheSaveWrites) {
    const PreviewScene scene = BuildPreviewScene(LoadedMapFolder());
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.name);
        const std::vector<std::int32_t> values =
            ExpectedValues(lighting_, SwitchableOnly(), s.curve, s.colour);
        for (const std::int32_t limit : {100, 188, 255}) {
            SCOPED_TRACE(limit);
            const MapSummary summary = SummarizeLoadedMap(s.curve, limit, s.colour);
            std::array<std::int64_t, MAX_SLIDER_POSITION + 1> above{};
            for (std::int32_t position = 0; position <= MAX_SLIDER_POSITION; ++position) {
                SCOPED_TRACE(position);
                const auto at = static_cast<std::size_t>(position);
                std::int64_t clamped = 0;
                std::int64_t hue_kept = 0;
                for (std::size_t i = 0; i < values.size(); ++i) {
                    above[at] += fixtures::ExpectedProduct(position, values[i]) > limit ? 1 : 0;
                    clamped += fixtures::ExpectedClamps(position, values[i]) ? 1 : 0;
                }
                for (std::size_t i = 0; i < values.size(); i += 3) {
                    bool passes = false;
                    for (std::size_t k = i; k < i + 3 && k < values.size(); ++k) {
                        passes = passes || fixtures::ExpectedProduct(position, values[k]) > limit;
                    }
                    hue_kept += passes ? 1 : 0;
                }
                EXPECT_EQ(summary.above_limit_bytes[at], above[at]);
                EXPECT_EQ(summary.clamped_bytes[at], clamped);
                EXPECT_EQ(summary.hue_kept_samples[at], hue_kept);
                const ShadeSettings shade{FactorOfPosition(position), s.curve, limit, false, s.colour};
                EXPECT_DOUBLE_EQ(AboveLimitLightingShare(scene, shade),
                                 static_cast<double>(above[at]) / static_cast<double>(kLumpSize));
            }
            // The largest position from 1.1 up within each share, 1.0 when none is.
            for (const std::int64_t units :
                 {std::int64_t{0}, std::int64_t{5'000'000}, std::int64_t{40'000'000}}) {
                SCOPED_TRACE(units);
                std::int32_t expected = DEFAULT_SLIDER_POSITION;
                for (std::int32_t position = DEFAULT_SLIDER_POSITION + 1; position <= MAX_SLIDER_POSITION;
                     ++position) {
                    if (above[static_cast<std::size_t>(position)] * 100'000'000 <=
                        units * static_cast<std::int64_t>(kLumpSize)) {
                        expected = position;
                    }
                }
                EXPECT_EQ(AutoFactorPositionOfLoadedMap(s.curve, units, limit, s.colour), expected);
            }
        }
    }
}

// A selection counts its own blocks' bytes, each as the whole map's save
// takes it (a style-1 block keeps the neutral curve), and a save of the
// selection writes those bytes so and keeps the rest as loaded. The
// blocks by the layout above: style 1 at 243, style 5 at 486, and the base
// blocks at 0 and from 600 to 972.
TEST_F(CountsAgreeWithTheSave, ASelectionCountsAndSavesItsOwnBlocks) {
    struct Selected {
        std::int32_t style;
        std::vector<std::pair<std::size_t, std::size_t>> bytes;
    };
    const Selected kSelections[] = {{1, {{243, 486}}}, {5, {{486, 729}}}, {0, {{0, 243}, {600, 972}}}};
    const std::string out = (dir_ / "out.bsp").string();
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.name);
        const std::vector<std::int32_t> values =
            ExpectedValues(lighting_, SwitchableOnly(), s.curve, s.colour);
        for (const Selected& selected : kSelections) {
            SCOPED_TRACE(selected.style);
            const FaceSelection only{.styles = {selected.style}};
            std::vector<bool> inside(kLumpSize, false);
            for (const auto& [begin, end] : selected.bytes) {
                std::fill(inside.begin() + static_cast<std::ptrdiff_t>(begin),
                          inside.begin() + static_cast<std::ptrdiff_t>(end), true);
            }
            const PreFactorCounts counts = LoadedPreFactorCounts(s.curve, s.colour, only);
            for (const std::int32_t position : {7, 10, 14, 20}) {
                SCOPED_TRACE(position);
                std::int64_t above = 0;
                std::int64_t clamped = 0;
                for (std::size_t i = 0; i < kLumpSize; ++i) {
                    above += inside[i] && fixtures::ExpectedProduct(position, values[i]) > 188 ? 1 : 0;
                    clamped += inside[i] && fixtures::ExpectedClamps(position, values[i]) ? 1 : 0;
                }
                EXPECT_EQ(CountAboveLimit(counts.bytes, FactorOfPosition(position), 188), above);
                EXPECT_EQ(CountClamped(counts.bytes, FactorOfPosition(position)), clamped);

                AdjustmentSettings settings;
                settings.slider_position = position;
                settings.curve = s.curve;
                settings.colour = s.colour;
                settings.only = only;
                ASSERT_TRUE(SaveAdjustedMap(settings, "", [&] { return std::optional<std::string>(out); }));
                const Bytes saved = fixtures::LumpOf(fixtures::ReadFileBytes(out), LUMP_LIGHTING);
                ASSERT_EQ(saved.size(), kLumpSize);
                for (std::size_t i = 0; i < kLumpSize; ++i) {
                    ASSERT_EQ(saved[i],
                              inside[i] ? fixtures::ExpectedScaled(position, values[i]) : lighting_[i])
                        << "byte " << i;
                }
            }
        }
    }
}

// (200, 100, 50): Y = (15400 + 15000 + 1450 + 128) >> 8 = 124, the
// differences 76, -24 and -74. At 33 % -24 * 33 / 100 is -7.92, truncated
// toward zero to -7 (floor would give -8).
TEST(SaturatedSample, WorkedByHand) {
    struct Case {
        std::int32_t saturation;
        std::array<std::int32_t, 3> expected;
    };
    const Case kCases[] = {
        {0, {124, 124, 124}},  {50, {162, 112, 87}}, {33, {149, 117, 100}},
        {100, {200, 100, 50}}, {200, {255, 76, 0}},  {150, {238, 88, 13}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.saturation);
        EXPECT_EQ(SaturatedSample({200, 100, 50}, c.saturation), c.expected);
    }
    // Grey stays grey at any saturation; the luma of white rounds to 255.
    EXPECT_EQ(SaturatedSample({90, 90, 90}, 200), (std::array<std::int32_t, 3>{90, 90, 90}));
    EXPECT_EQ(SaturatedSample({255, 255, 255}, 0), (std::array<std::int32_t, 3>{255, 255, 255}));
}

// Whole lumps through a save's transform: two samples and a tail of two,
// which takes the tint of red and green and no saturation.
TEST(ColourTransform, SamplesFromTheLumpsStartAndTheShorterTail) {
    struct Case {
        const char* name;
        std::int32_t position;
        LightingColour colour;
        Bytes expected;
    };
    const Bytes lump = {200, 100, 50, 10, 20, 30, 200, 100};
    const Case kCases[] = {
        // (10, 20, 30): Y = (770 + 3000 + 870 + 128) >> 8 = 18.
        {"grey", 10, {0, {100, 100, 100}}, {124, 124, 124, 18, 18, 18, 200, 100}},
        // 200 * 110 / 100 = 220; 50 * 90 / 100 = 45; 30 * 90 / 100 = 27.
        {"warm", 10, {100, {110, 100, 90}}, {220, 100, 45, 11, 20, 27, 220, 100}},
        // Tint 200 passes 255 before the factor: 400 * 0.5 = 200.
        {"double at 0.5", 5, {100, {200, 200, 200}}, {200, 100, 50, 10, 20, 30, 200, 100}},
        {"double at 1.0 clamps", 10, {100, {200, 200, 200}}, {255, 200, 100, 20, 40, 60, 255, 200}},
        // Grey then cool: 124 * 80 / 100 = 99, 124 * 130 / 100 = 161; the tail
        // 200 * 80 / 100 = 160.
        {"grey and cool", 10, {0, {80, 100, 130}}, {99, 124, 161, 14, 18, 23, 160, 100}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        AdjustmentSettings settings;
        settings.slider_position = c.position;
        settings.colour = c.colour;
        const LightingTransform transform = LightingTransformOf(settings);
        ASSERT_TRUE(transform.apply);
        EXPECT_FALSE(transform.bytewise);
        EXPECT_TRUE(transform.samplewise);
        Bytes bytes = lump;
        transform.apply(bytes);
        EXPECT_EQ(bytes, c.expected);
    }
}

// The neutral colour is today's save: the same transform, bytewise, and
// none at all at 1.0.
TEST(ColourTransform, NeutralKeepsEveryByteAsTheFactorAloneWritesIt) {
    Bytes every(256);
    for (std::size_t v = 0; v < every.size(); ++v) {
        every[v] = static_cast<std::uint8_t>(v);
    }
    for (const std::int32_t position : {0, 7, 10, 13, 20}) {
        SCOPED_TRACE(position);
        AdjustmentSettings settings;
        settings.slider_position = position;
        settings.colour = LightingColour{};
        const LightingTransform transform = LightingTransformOf(settings);
        EXPECT_EQ(static_cast<bool>(transform.apply), position != DEFAULT_SLIDER_POSITION);
        if (!transform.apply) {
            continue;
        }
        EXPECT_TRUE(transform.bytewise);
        Bytes bytes = every;
        transform.apply(bytes);
        for (std::size_t v = 0; v < bytes.size(); ++v) {
            ASSERT_EQ(bytes[v], fixtures::ExpectedScaled(position, static_cast<std::int32_t>(v))) << v;
        }
    }
}

// A colour streamed in pieces of whole samples gives the lump it gives
// whole; a curve with switchable ranges reads where a byte lies and goes
// whole.
TEST(ColourTransform, PiecesOfWholeSamplesGiveTheWholeLump) {
    const Bytes lump = fixtures::PatternBytes(3 * 1000 + 2, 9);
    AdjustmentSettings settings;
    settings.slider_position = 13;
    settings.colour = {70, {120, 95, 60}};
    const LightingTransform transform = LightingTransformOf(settings);
    ASSERT_TRUE(transform.samplewise);
    Bytes whole = lump;
    transform.apply(whole);
    Bytes pieces = lump;
    for (std::size_t first = 0; first < pieces.size(); first += 3 * 7) {
        const std::size_t count = std::min<std::size_t>(3 * 7, pieces.size() - first);
        transform.apply(std::span<std::uint8_t>(pieces.data() + first, count));
    }
    EXPECT_EQ(pieces, whole);
    settings.curve = {10, 16};
    EXPECT_FALSE(LightingTransformOf(settings, {{3, 9}}).samplewise);
    EXPECT_TRUE(LightingTransformOf(settings).samplewise);
}

// A save of a map read for one store takes the lump from the file a buffer
// at a time: each buffer must start at a sample, or the channels shift. The
// lump spans several buffers and ends in a tail of one byte.
TEST(ColourTransform, AOneSaveStreamsTheLumpInWholeSamples) {
    fixtures::ScratchDir dir;
    const std::string in = (dir / "in.bsp").string();
    const std::string out = (dir / "out.bsp").string();
    const Bytes lighting = fixtures::PatternBytes(3 * 300'000 + 1, 77);
    fixtures::SmallMap("{\n\"classname\" \"worldspawn\"\n}\n").Lump(LUMP_LIGHTING, lighting).WriteTo(in);
    AdjustmentSettings settings;
    settings.slider_position = 12;
    settings.colour = {40, {100, 130, 70}};
    LoadMapForOneSave(in.c_str(), "in.bsp");
    SaveAdjustedMapAndRelease(settings, "", out);
    const std::vector<std::int32_t> values = fixtures::ExpectedPreFactorValues(
        lighting, std::vector<bool>(lighting.size()), 10, 0, 40, {100, 130, 70});
    const Bytes saved = fixtures::LumpOf(fixtures::ReadFileBytes(out), LUMP_LIGHTING);
    ASSERT_EQ(saved.size(), lighting.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        ASSERT_EQ(saved[i], fixtures::ExpectedScaled(12, values[i])) << "byte " << i;
    }
}

}  // namespace
}  // namespace lumivex
