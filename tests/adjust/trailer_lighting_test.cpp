// The BSPX lighting lumps through a save: E5BGR9 samples at the edges of
// their format, the filters a save's settings give, and whole saves of a
// map whose entity text changes length, so that every BSPX lump moves.
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "adjust/trailer_lighting.h"
#include "bsp/map_store.h"
#include "expected_scaling.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::BspxLump;
using fixtures::BspxLumpsOf;
using fixtures::Bytes;
using fixtures::EndOfLumps;
using fixtures::LumpOf;
using fixtures::PatternBytes;
using fixtures::ReadFileBytes;
using fixtures::ScratchDir;
using fixtures::SmallMap;

// Red in bits 0-8, green 9-17, blue 18-26, the exponent above them.
constexpr std::uint32_t Sample(std::uint32_t exponent, std::uint32_t red, std::uint32_t green,
                               std::uint32_t blue) {
    // The fields are not masked, so callers must keep the mantissas within 511 and the exponent
    // within 31. A red of 512 would set the lowest bit of green.
    return exponent << 27 | blue << 18 | green << 9 | red;
}

// Writes the lowest byte first whatever the host's byte order: 0x01020304 becomes 4, 3, 2, 1.
Bytes LittleEndianWords(const std::vector<std::uint32_t>& words) {
    Bytes bytes;
    for (const std::uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    return bytes;
}

// The three exponents cover a scale of exactly one (24 - 24 = 0), the smallest step (2 to the -24,
// or 1 / 16777216) and the largest value (511 * 2^7 = 65408). All of these are exact in a double,
// so plain equality is enough.
TEST(E5bgr9, DecodesEachChannelAsMantissaTimesTwoToTheExponentLess24) {
    const std::array<double, 3> unit = DecodeE5bgr9(Sample(24, 1, 2, 511));
    EXPECT_EQ(unit, (std::array<double, 3>{1.0, 2.0, 511.0}));
    const std::array<double, 3> small = DecodeE5bgr9(Sample(0, 3, 0, 1));
    EXPECT_EQ(small, (std::array<double, 3>{3.0 / 16777216.0, 0.0, 1.0 / 16777216.0}));
    const std::array<double, 3> large = DecodeE5bgr9(Sample(31, 511, 0, 0));
    EXPECT_EQ(large, (std::array<double, 3>{65408.0, 0.0, 0.0}));
}

// One row of channels and the packed word they must give. For 511.5 / 16, about 31.97, the
// exponent starts as 4 + 16 = 20 and the mantissa as 511.5, which rounds to 512 and no longer fits
// nine bits. The exponent becomes 21, the mantissa 256, and the 1.0 beside it is stored as 8.
struct EncodeCase {
    const char* name;
    std::array<double, 3> channels;
    std::uint32_t expected;
};

// Worked by hand: the exponent is floor(log2(largest)) + 16, at least 0.
const EncodeCase kEncodeCases[] = {
    {"zero", {0.0, 0.0, 0.0}, 0},
    {"largest mantissa", {511.0 / 16.0, 0.0, 16.0}, Sample(20, 511, 0, 256)},
    {"halves round up", {1.0, 2.5 / 256.0, 1.5 / 256.0}, Sample(16, 256, 3, 2)},
    {"just under the exponent step", {511.49 / 16.0, 0.0, 0.0}, Sample(20, 511, 0, 0)},
    {"a mantissa of 512 raises the exponent", {511.5 / 16.0, 0.0, 1.0}, Sample(21, 256, 0, 8)},
    {"overflow gives the largest value", {1.0e6, 70000.0, 3.0}, Sample(31, 511, 511, 0)},
    {"the smallest exponent", {3.0 / 16777216.0, 0.0, 0.5 / 16777216.0}, Sample(0, 3, 0, 1)},
    {"below the smallest step", {0.49 / 16777216.0, 0.0, 0.0}, 0},
    {"negative and not a number", {-5.0, std::nan(""), 1.0}, Sample(16, 0, 0, 256)},
};

TEST(E5bgr9, EncodesAsTheSharedExponentFormatDoes) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeE5bgr9(c.channels), c.expected);
    }
}

// The factor is a float, as its rounding is part of what is tested: 0.7f lies slightly below 0.7.
struct ScaleCase {
    const char* name;
    std::uint32_t sample;
    float factor;
    std::uint32_t expected;
};

// Doubling Sample(31, 511, 100, 0) clamps red at 511 while green still goes from 100 to 200, so
// each channel is limited by itself and the ratio between them is not kept.
const ScaleCase kScaleCases[] = {
    {"zero stays zero", 0, 2.0f, 0},
    // 100, 200, 300 times 0.7f (0.699999988...) are 69.99999..., 139.99999...,
    // 209.99999...: exponent 23, mantissas twice those, rounded.
    {"0.7 in double", Sample(24, 100, 200, 300), 0.7f, Sample(23, 140, 280, 420)},
    {"doubled past the largest value", Sample(31, 511, 100, 0), 2.0f, Sample(31, 511, 200, 0)},
    {"doubled up an exponent", Sample(20, 511, 3, 0), 2.0f, Sample(21, 511, 3, 0)},
    {"a canonical sample at 1.0", Sample(20, 511, 0, 256), 1.0f, Sample(20, 511, 0, 256)},
    {"a wasteful exponent is made canonical", Sample(24, 1, 2, 3), 1.0f, Sample(17, 128, 256, 384)},
    {"factor 0", Sample(30, 511, 511, 511), 0.0f, 0},
};

// A sample is encoded afresh even at 1.0, so Sample(24, 1, 2, 3) comes back as another word for
// the same colour. A save at 1.0 can therefore keep the bytes only by having no HDR filter.
TEST(E5bgr9, ScalesTheDecodedValuesAndEncodesThemAgain) {
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScaleE5bgr9(c.sample, c.factor), c.expected);
    }
}

// Gives a pointer into the transform, so the transform must outlive it; the tests hold it in a
// local for that reason. Null means that the lump has no filter.
const TrailerFilter* FilterNamed(const TrailerTransform& transform, const std::string& name) {
    for (const TrailerFilter& filter : transform) {
        if (filter.lump_name == name) {
            return &filter;
        }
    }
    return nullptr;
}

// The shadow curve alone brings in the RGB filter but not the HDR one, while a factor other than
// 1.0 brings in both.
TEST(TrailerTransform, NamesOnlyTheLumpsASaveChanges) {
    const struct {
        const char* name;
        AdjustmentSettings settings;
        bool rgb;
        bool hdr;
    } cases[] = {
        {"1.0", {DEFAULT_SLIDER_POSITION, {}}, false, false},
        {"1.0 with shadows", {DEFAULT_SLIDER_POSITION, {20, NEUTRAL_LIFT}}, true, false},
        {"1.5", {15, {}}, true, true},
        {"0.0", {0, {}}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TrailerTransform transform = TrailerTransformOf(c.settings);
        EXPECT_EQ(FilterNamed(transform, "RGBLIGHTING") != nullptr, c.rgb);
        EXPECT_EQ(FilterNamed(transform, "LIGHTING_E5BGR9") != nullptr, c.hdr);
        // Comparing the size as well rules out a filter for some further lump, which the two
        // lookups by name would miss.
        EXPECT_EQ(transform.size(), static_cast<std::size_t>(c.rgb) + static_cast<std::size_t>(c.hdr));
    }
}

TEST(TrailerTransform, RgbLightingFollowsTheLightingLumpAndHdrTheFactorAlone) {
    const AdjustmentSettings settings{15, {20, 8}};
    const TrailerTransform transform = TrailerTransformOf(settings);
    const TrailerFilter* rgb_filter = FilterNamed(transform, "RGBLIGHTING");
    const TrailerFilter* hdr_filter = FilterNamed(transform, "LIGHTING_E5BGR9");
    ASSERT_TRUE(rgb_filter != nullptr && rgb_filter->apply && hdr_filter != nullptr && hdr_filter->apply);
    // Holds each byte value once, so the two filters are compared over the whole range of input.
    Bytes rgb(256);
    for (std::size_t v = 0; v < rgb.size(); ++v) {
        rgb[v] = static_cast<std::uint8_t>(v);
    }
    // Copied before either filter runs, because both change their bytes in place.
    Bytes lighting = rgb;
    rgb_filter->apply(rgb);
    LightingTransformOf(settings).apply(lighting);
    EXPECT_EQ(rgb, lighting);

    // The curve is not applied to HDR samples; a last piece shorter than a
    // sample is kept.
    Bytes hdr = LittleEndianWords({Sample(24, 100, 0, 2), Sample(0, 0, 0, 0)});
    // Three bytes cannot form a four-byte sample. The whole sample before them goes from 100 and 2
    // to 150 and 3, which at exponent 23 are the mantissas 300 and 6.
    hdr.insert(hdr.end(), {7, 8, 9});
    hdr_filter->apply(hdr);
    Bytes expected = LittleEndianWords({Sample(23, 300, 0, 6), 0});
    expected.insert(expected.end(), {7, 8, 9});
    EXPECT_EQ(hdr, expected);
}

// The colour reaches RGBLIGHTING as it reaches the lighting lump, by the
// rule worked out in the test, and never the HDR samples: at 1.0 there is
// no HDR filter at all.
TEST(TrailerTransform, RgbLightingTakesTheColourAndHdrNone) {
    AdjustmentSettings settings;
    settings.colour = {0, {110, 100, 90}};
    const TrailerTransform transform = TrailerTransformOf(settings);
    const TrailerFilter* rgb_filter = FilterNamed(transform, "RGBLIGHTING");
    ASSERT_TRUE(rgb_filter != nullptr && rgb_filter->apply);
    EXPECT_EQ(FilterNamed(transform, "LIGHTING_E5BGR9"), nullptr);
    // Seven bytes make two whole samples and one byte over, so a lump that ends inside a sample is
    // covered too.
    Bytes rgb = {0, 1, 100, 101, 200, 255, 7};
    // Worked out before the filter runs, since apply overwrites the bytes these values are
    // computed from.
    const std::vector<std::int32_t> values =
        fixtures::ExpectedPreFactorValues(rgb, std::vector<bool>(rgb.size()), 10, 0, 0, {110, 100, 90});
    rgb_filter->apply(rgb);
    ASSERT_EQ(rgb.size(), values.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        EXPECT_EQ(rgb[i], fixtures::ExpectedScaled(10, values[i])) << i;
    }
}

// ---- Whole saves

const std::string kWorld = "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n";
// Chosen for their results at 1.5: 101 gives 151.5 and 7 gives 10.5, which show truncation, and
// 200 gives 300, which shows the clamp at 255.
const Bytes kRgb = {0, 1, 100, 101, 200, 255, 7};
const std::vector<std::uint32_t> kHdrSamples = {Sample(24, 100, 0, 2), Sample(31, 511, 300, 1), 0};

// Lumps without a filter stand before, and after, the two lighting ones. The order matters: a test
// below replaces the HDR lump by its index, 2. The empty last field leaves the directory with the
// lump's true size.
std::vector<BspxLump> TrailerLumps() {
    return {
        {"LMSHIFT", PatternBytes(13, 1), std::nullopt},
        {"RGBLIGHTING", kRgb, std::nullopt},
        {"LIGHTING_E5BGR9", LittleEndianWords(kHdrSamples), std::nullopt},
        {"UNKNOWN", PatternBytes(300, 2), std::nullopt},
    };
}

// dir must stay the first member, since members are initialised in order of declaration and both
// paths are built from it.
class TrailerSave : public ::testing::Test {
  protected:
    ScratchDir dir;
    std::string in = (dir / "in.bsp").string();
    std::string out = (dir / "out.bsp").string();
};

// Each load and each save: the longer sky name moves every BSPX lump by the
// entity text's growth, and the lighting ones come out at 1.5.
TEST_F(TrailerSave, ScalesTheBspxLightingAndKeepsTheRestWhereverItMoves) {
    SmallMap(kWorld).Bspx(TrailerLumps()).WriteTo(in);
    const Bytes image = ReadFileBytes(in);
    const std::vector<std::pair<std::string, Bytes>> expected = {
        {"LMSHIFT", PatternBytes(13, 1)},
        // Each byte times 1.5, truncated, clamped.
        {"RGBLIGHTING", {0, 1, 150, 151, 255, 255, 10}},
        {"LIGHTING_E5BGR9", LittleEndianWords({Sample(23, 300, 0, 6), Sample(31, 511, 450, 2), 0})},
        {"UNKNOWN", PatternBytes(300, 2)},
    };
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture the fixture's in path. They
        // rebuild it from the folder of the output path instead.
        void (*save)(const std::string& out);
    } saves[] = {
        {"loaded for editing",
         [](const std::string& path) {
             LoadMapForEditing((std::filesystem::path(path).parent_path() / "in.bsp").string().c_str(),
                               "in.bsp");
             // ASSERT_TRUE leaves only the lambda when it fails, not the test, and it compiles
             // here because the lambda returns void.
             ASSERT_TRUE(
                 SaveAdjustedMap(15, "a_longer_sky_name", [&] { return std::optional<std::string>(path); }));
             ReleaseMap();
         }},
        {"loaded for one save",
         [](const std::string& path) {
             LoadMapForOneSave((std::filesystem::path(path).parent_path() / "in.bsp").string().c_str(),
                               "in.bsp");
             SaveAdjustedMapAndRelease(15, "a_longer_sky_name", path);
         }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        save.save(out);
        const Bytes written = ReadFileBytes(out);
        // Shows that the lumps really moved: the new sky name is 11 characters longer than
        // "desert". Without growth, the next check could pass with every offset left alone.
        EXPECT_GT(LumpOf(written, LUMP_ENTITIES).size(), LumpOf(image, LUMP_ENTITIES).size());
        // The end of the lumps is looked up again in the written file, because the BSPX part now
        // starts later. Comparing the vectors checks names, contents and order at once.
        EXPECT_EQ(BspxLumpsOf(written, EndOfLumps(written)), expected);
    }
}

// At 1.0 every BSPX lump is written as it is, a wasteful HDR exponent too.
TEST_F(TrailerSave, AtOneEveryBspxLumpIsKeptByteForByte) {
    std::vector<BspxLump> lumps = TrailerLumps();
    // Encoding this sample again would store Sample(17, 128, 256, 384), so unchanged bytes show
    // that the lump was not decoded and encoded at 1.0.
    lumps[2].bytes = LittleEndianWords({Sample(24, 1, 2, 3)});
    SmallMap(kWorld).Bspx(lumps).WriteTo(in);
    LoadMapForOneSave(in.c_str(), "in.bsp");
    SaveAdjustedMapAndRelease(DEFAULT_SLIDER_POSITION, "desert", out);
    const Bytes written = ReadFileBytes(out);
    const auto found = BspxLumpsOf(written, EndOfLumps(written));
    // Keeps the indexing below within bounds; the lumps are then matched by position, and the name
    // only labels a failure.
    ASSERT_EQ(found.size(), lumps.size());
    for (std::size_t i = 0; i < lumps.size(); ++i) {
        EXPECT_EQ(found[i].second, lumps[i].bytes) << lumps[i].name;
    }
}

// A directory that lies about a size is kept as it is, lighting and all:
// nothing in it can be trusted to be what its name says.
TEST_F(TrailerSave, ALyingDirectoryIsKeptAsItIsThroughAScaledSave) {
    std::vector<BspxLump> lumps = TrailerLumps();
    // The directory states 4096 bytes for a lump that has 8. The other entries are as in the tests
    // above, so this one alone must stop the scaling of both lighting lumps.
    lumps.push_back({"LIES", PatternBytes(8, 3), 4096});
    SmallMap(kWorld).Bspx(lumps).WriteTo(in);
    const Bytes image = ReadFileBytes(in);
    // Takes everything after the lumps, directory and contents together, as the bytes to expect.
    const Bytes trailer(image.begin() + static_cast<std::ptrdiff_t>(EndOfLumps(image)), image.end());
    LoadMapForOneSave(in.c_str(), "in.bsp");
    SaveAdjustedMapAndRelease(15, "a_longer_sky_name", out);
    const Bytes written = ReadFileBytes(out);
    // The start differs between the two files because the entity text grew, yet the bytes from
    // there on must match exactly. That includes whatever the directory stores, and the lighting
    // stays unscaled although the factor is 1.5.
    EXPECT_EQ(Bytes(written.begin() + static_cast<std::ptrdiff_t>(EndOfLumps(written)), written.end()),
              trailer);
}

}  // namespace
}  // namespace lumivex
