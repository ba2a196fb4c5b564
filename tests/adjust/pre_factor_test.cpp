// The value of each lighting byte before the factor, as a save takes it
// (its style's curve, then the colour), and the counts of --info, the
// automatic factor and the preview's share, which must agree with the save.
// The expected values are worked out here with integers only.
#include "adjust/pre_factor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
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

// The curve by the integer rules (gamma 1.0 or 1.6 only), then saturation
// over whole triples, then the tint of each byte's channel.
std::vector<std::int32_t> ExpectedValues(const Bytes& lump, const std::vector<bool>& switchable,
                                         const LightingCurve& curve, const LightingColour& colour) {
    std::vector<std::int32_t> values(lump.size());
    for (std::size_t i = 0; i < lump.size(); ++i) {
        const std::int32_t v = lump[i];
        if (switchable[i]) {
            values[i] = v;
            continue;
        }
        EXPECT_TRUE(curve.gamma_step == 10 || curve.gamma_step == 16);
        const std::int32_t shadows = curve.gamma_step == 16 ? fixtures::kShadowsAt16[lump[i]] : v;
        values[i] = fixtures::ExpectedLift(curve.lift, shadows);
    }
    for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
        const std::int32_t luma = (77 * values[i] + 150 * values[i + 1] + 29 * values[i + 2] + 128) / 256;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::int32_t scaled = (values[i + c] - luma) * colour.saturation;
            const std::int32_t toward_zero = scaled < 0 ? -(-scaled / 100) : scaled / 100;
            const std::int32_t saturated = luma + toward_zero;
            values[i + c] = saturated < 0 ? 0 : (saturated > 255 ? 255 : saturated);
        }
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = values[i] * colour.tint[i % 3] / 100;
    }
    return values;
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

}  // namespace
}  // namespace lumivex
