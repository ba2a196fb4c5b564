// Saves whose settings apply to part of a map: the selected blocks by the
// rule, every other byte as loaded, in the lighting lump and the BSPX
// lighting alike, and _light only on the lights of a selected style.
#include "adjust/lighting_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "adjust/map_edit.h"
#include "bsp/bspx_format.h"
#include "bsp/map_store.h"
#include "expected_scaling.h"
#include "face_map.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::LumpOf;
using fixtures::ReadFileBytes;
using fixtures::ScratchDir;

bool Inside(const std::vector<ByteRange>& ranges, std::size_t at) {
    return std::any_of(ranges.begin(), ranges.end(), [at](const ByteRange& range) {
        return static_cast<std::int64_t>(at) >= range.begin && static_cast<std::int64_t>(at) < range.end;
    });
}

TEST(WithinRanges, KeepsInnersBytesInsideFromTheWholeLumpAndNoOther) {
    // Reversing reads bytes from the other end: each kept byte must come
    // from the whole lump, not from its range alone.
    const ByteFilter reverse = [](std::span<std::uint8_t> bytes) {
        std::reverse(bytes.begin(), bytes.end());
    };
    const std::vector<ByteRange> ranges = {{2, 4}, {9, 20}};
    const ByteFilter filter = WithinRanges(reverse, ranges);
    Bytes lump = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    filter(lump);
    EXPECT_EQ(lump, (Bytes{0, 1, 9, 8, 4, 5, 6, 7, 8, 2, 1, 0}));

    Bytes short_lump = {5, 6, 7};
    filter(short_lump);  // the ranges cut at its end: byte 2 alone
    EXPECT_EQ(short_lump, (Bytes{5, 6, 5}));
    EXPECT_FALSE(WithinRanges({}, ranges));
}

class SelectedSave : public ::testing::Test {
  protected:
    ScratchDir dir;
    std::string in = (dir / "in.bsp").string();
    std::string out = (dir / "out.bsp").string();

    void SetUp() override { fixtures::ResetAllModuleState(&fixtures::ThrowingFatalErrorSink); }
    void TearDown() override { fixtures::ResetAllModuleState(nullptr); }

    void Load(const fixtures::MapBuilder& map) {
        map.WriteTo(in);
        LoadMapForEditing(in.c_str(), "in.bsp");
    }

    Bytes Save(const AdjustmentSettings& settings) {
        EXPECT_TRUE(SaveAdjustedMap(settings, "desert", [this] { return std::optional<std::string>(out); }));
        return ReadFileBytes(out);
    }
};

std::string EntityText(const Bytes& image) {
    const Bytes lump = LumpOf(image, LUMP_ENTITIES);
    return std::string(lump.begin(), lump.end());
}

struct PartCase {
    const char* name;
    FaceSelection only;
    std::vector<ByteRange> inside;  // PartsOfARoom's blocks the selection holds
    const char* plain_light;        // _light of the light without a style (200), after the save
    const char* style_light;        // and of the light of style 32
};

const std::vector<PartCase>& PartCases() {
    static const std::vector<PartCase> cases = {
        {"whole map", {}, {{0, 108}}, "255", "255 128 64 150"},
        {"a texture", {.textures = {"~LIGHT*"}}, {{27, 81}}, "200", "255 128 64 100"},
        {"a brush entity", {.models = {1}}, {{81, 108}}, "200", "255 128 64 100"},
        {"a box", {.boxes = {{{0, 60, 0}, {10, 70, 0}}}}, {{81, 108}}, "200", "255 128 64 100"},
        {"the switchable style", {.styles = {32}}, {{54, 81}}, "200", "255 128 64 150"},
        {"the base style: the light without a style",
         {.styles = {0}},
         {{0, 54}, {81, 108}},
         "255",
         "255 128 64 100"},
        {"a style and a texture: lights by the style",
         {.textures = {"~LIGHT3A"}, .styles = {32}},
         {{54, 81}},
         "200",
         "255 128 64 150"},
    };
    return cases;
}

TEST_F(SelectedSave, SelectedBlocksTakeTheFactorAndEveryOtherByteStaysAsLoaded) {
    Load(fixtures::PartsOfARoom().Builder());
    const Bytes loaded = LumpOf(ReadFileBytes(in), LUMP_LIGHTING);
    for (const PartCase& c : PartCases()) {
        SCOPED_TRACE(c.name);
        AdjustmentSettings settings;
        settings.slider_position = 15;
        settings.only = c.only;
        const Bytes saved = Save(settings);
        const Bytes lighting = LumpOf(saved, LUMP_LIGHTING);
        ASSERT_EQ(lighting.size(), loaded.size());
        for (std::size_t at = 0; at < loaded.size(); ++at) {
            SCOPED_TRACE(at);
            const std::int32_t expected =
                Inside(c.inside, at) ? fixtures::ExpectedScaled(15, loaded[at]) : loaded[at];
            EXPECT_EQ(lighting[at], expected);
        }
        const std::string text = EntityText(saved);
        EXPECT_NE(text.find("\"_light\" \"" + std::string(c.plain_light) + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"_light\" \"" + std::string(c.style_light) + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"skyname\" \"desert\""), std::string::npos);
    }
}

// Each selected block follows its style's rule (the curve on the base
// light only) and the hue rule sees whole samples: inside, the bytes are
// those of the whole map's save at the same settings.
TEST_F(SelectedSave, InsideEqualsTheWholeMapsSaveWithCurveAndHue) {
    Bytes lighting(fixtures::PARTS_OF_A_ROOM_LIGHTING);
    for (std::size_t i = 0; i < lighting.size(); ++i) {
        lighting[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 140 + i : 30 + i);  // bright red in each sample
    }
    Load(fixtures::PartsOfARoom().Lighting(lighting).Builder());
    AdjustmentSettings settings;
    settings.slider_position = 20;
    settings.curve = {16, 8};
    settings.keep_hue = true;
    const Bytes whole = SavedLightingOfLoadedMap(settings);
    ASSERT_NE(whole, lighting);
    settings.only = {.models = {0}};
    const std::vector<ByteRange> inside = {{0, 81}};  // the world's blocks, base and switchable
    const Bytes part = SavedLightingOfLoadedMap(settings);
    for (std::size_t at = 0; at < lighting.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(part[at], Inside(inside, at) ? whole[at] : lighting[at]);
    }
    EXPECT_EQ(LumpOf(Save(settings), LUMP_LIGHTING), part);
}

// RGBLIGHTING shares the lighting lump's offsets; LIGHTING_E5BGR9 holds a
// sample in 4 bytes where the lump holds it in 3.
TEST_F(SelectedSave, BspxLightingIsSelectedByTheSameSamples) {
    const Bytes rgb = fixtures::PatternBytes(fixtures::PARTS_OF_A_ROOM_LIGHTING, 3);
    Bytes hdr;
    for (std::size_t sample = 0; sample < fixtures::PARTS_OF_A_ROOM_LIGHTING / 3; ++sample) {
        // Mantissas 100, 50 and 25 at exponent 15 (a channel of 100 / 512).
        const std::uint32_t value = 100u | (50u << 9) | (25u << 18) | (15u << 27);
        for (int shift = 0; shift < 32; shift += 8) {
            hdr.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    Load(fixtures::PartsOfARoom().Builder().Bspx(
        {{BSPX_RGB_LIGHTING, rgb, {}}, {BSPX_HDR_LIGHTING, hdr, {}}}));
    AdjustmentSettings settings;
    settings.slider_position = 15;
    const Bytes whole = Save(settings);
    const Bytes whole_hdr = fixtures::BspxLumpsOf(whole, fixtures::EndOfLumps(whole)).at(1).second;
    settings.only = {.models = {1}};  // bytes 81..108: samples 27..36
    const Bytes saved = Save(settings);
    std::vector<std::pair<std::string, Bytes>> lumps =
        fixtures::BspxLumpsOf(saved, fixtures::EndOfLumps(saved));
    ASSERT_EQ(lumps.size(), 2u);
    const Bytes& saved_rgb = lumps[0].second;
    const Bytes& saved_hdr = lumps[1].second;
    for (std::size_t at = 0; at < rgb.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(saved_rgb[at], at >= 81 ? fixtures::ExpectedScaled(15, rgb[at]) : rgb[at]);
    }
    ASSERT_EQ(saved_hdr.size(), hdr.size());
    ASSERT_NE(whole_hdr, hdr);
    for (std::size_t at = 0; at < hdr.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(saved_hdr[at], at >= 108 ? whole_hdr[at] : hdr[at]);
    }
}

TEST_F(SelectedSave, HistogramCountsOnlyTheSelectedBytes) {
    Load(fixtures::PartsOfARoom().Builder());
    const LightingHistogram histogram = HistogramOfLoadedSelection({.textures = {"C1A1_W1"}});
    std::int64_t total = 0;
    for (std::size_t value = 0; value < histogram.size(); ++value) {
        SCOPED_TRACE(value);
        total += histogram[value];
        // Bytes 0..27 hold 20..46, bytes 81..108 hold 101..127.
        const bool selected = (value >= 20 && value <= 46) || (value >= 101 && value <= 127);
        EXPECT_EQ(histogram[value], selected ? 1 : 0);
    }
    EXPECT_EQ(total, 54);
    EXPECT_EQ(HistogramOfLoadedSelection({})[60], 1);
}

AdjustmentSettings AtPosition(std::int32_t position) {
    AdjustmentSettings settings;
    settings.slider_position = position;
    return settings;
}

// The whole map at 1.5, the light panels at 0.8 and the door at 2.0: each
// part's bytes from the loaded ones by its own factor, a later part
// winning where parts overlap, and a part at 1.0 keeping its bytes.
TEST_F(SelectedSave, PartsReplaceTheMapsSettingsForTheirBlocksLaterWinning) {
    Load(fixtures::PartsOfARoom().Builder());
    const Bytes loaded = LumpOf(ReadFileBytes(in), LUMP_LIGHTING);
    struct PartsCase {
        const char* name;
        AdjustmentSettings settings;
        std::vector<std::pair<ByteRange, std::int32_t>> positions;  // each byte's position; later wins
        const char* plain_light;
        const char* style_light;
    };
    AdjustmentSettings two_parts = AtPosition(15);
    two_parts.parts.List() = {{{.textures = {"~LIGHT*"}}, AtPosition(8)}, {{.models = {1}}, AtPosition(20)}};
    AdjustmentSettings overlapping = AtPosition(10);
    overlapping.parts.List() = {{{.models = {0}}, AtPosition(20)}, {{.styles = {32}}, AtPosition(5)}};
    AdjustmentSettings kept = AtPosition(15);
    kept.parts.List() = {{{.models = {1}}, AtPosition(10)}};
    AdjustmentSettings within = AtPosition(15);
    within.only = {.models = {0}};
    within.parts.List() = {{{.textures = {"~LIGHT*"}}, AtPosition(5)}};
    const PartsCase cases[] = {
        {"two parts", two_parts, {{{0, 108}, 15}, {{27, 81}, 8}, {{81, 108}, 20}}, "255", "255 128 64 150"},
        {"overlapping parts",
         overlapping,
         {{{0, 108}, 10}, {{0, 81}, 20}, {{54, 81}, 5}},
         "200",
         "255 128 64 50"},
        {"a part at 1.0", kept, {{{0, 108}, 15}, {{81, 108}, 10}}, "255", "255 128 64 150"},
        {"parts inside a selection", within, {{{0, 81}, 15}, {{27, 81}, 5}}, "200", "255 128 64 100"},
    };
    for (const PartsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes saved = Save(c.settings);
        const Bytes lighting = LumpOf(saved, LUMP_LIGHTING);
        for (std::size_t at = 0; at < loaded.size(); ++at) {
            SCOPED_TRACE(at);
            std::int32_t position = DEFAULT_SLIDER_POSITION;
            for (const auto& [range, of_range] : c.positions) {
                position = Inside({range}, at) ? of_range : position;
            }
            EXPECT_EQ(lighting[at], fixtures::ExpectedScaled(position, loaded[at]));
        }
        const std::string text = EntityText(saved);
        EXPECT_NE(text.find("\"_light\" \"" + std::string(c.plain_light) + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"_light\" \"" + std::string(c.style_light) + "\""), std::string::npos) << text;
    }
}

// A part's curve applies to its base blocks only, as the map's does.
TEST_F(SelectedSave, PartsCurveLeavesItsSwitchableBlocksToTheFactor) {
    Load(fixtures::PartsOfARoom().Builder());
    AdjustmentSettings curved = AtPosition(12);
    curved.curve = {16, 8};
    const Bytes whole = SavedLightingOfLoadedMap(curved);
    AdjustmentSettings settings;
    settings.parts.List() = {{{.textures = {"~LIGHT3A"}}, curved}};
    const Bytes part = SavedLightingOfLoadedMap(settings);
    const Bytes loaded = LumpOf(ReadFileBytes(in), LUMP_LIGHTING);
    for (std::size_t at = 0; at < loaded.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(part[at], at >= 27 && at < 81 ? whole[at] : loaded[at]);
    }
    EXPECT_EQ(part[60], fixtures::ExpectedScaled(12, loaded[60]));  // style 32's block: the factor alone
}

TEST_F(SelectedSave, LightStyleIsTheStyleKeyOrZero) {
    Load(fixtures::PartsOfARoom().Builder());
    EXPECT_EQ(LightStyleOf(1), 0);
    EXPECT_EQ(LightStyleOf(2), 32);
}

}  // namespace
}  // namespace lumivex
