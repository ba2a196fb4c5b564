// The summary of a loaded map: counts, lighting figures, lump sizes and the
// bytes that clamp at each position, read without changing anything.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adjust/adjustments.h"
#include "adjust/map_edit.h"
#include "adjust/map_summary.h"
#include "bsp/map_store.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::MapBuilder;
using fixtures::ScratchDir;
using fixtures::SmallMap;

// Seven entities chosen for how classes are matched: "LIGHT" and "Light_Environment" test the case
// of names, the second light has no "_light" value, light_fluoro is a class the light count leaves
// out, and the last entity holds no pairs at all.
const std::string kMapText =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n"
    "{\n\"classname\" \"light\"\n\"_light\" \"200\"\n}\n"
    "{\n\"classname\" \"LIGHT\"\n}\n"
    "{\n\"classname\" \"light_spot\"\n\"_light\" \"255 128 64 300\"\n}\n"
    "{\n\"classname\" \"Light_Environment\"\n\"_light\" \"100\"\n}\n"
    "{\n\"classname\" \"light_fluoro\"\n}\n"
    "{\n}\n";

// 255, 240 and 233 clamp from 1.1 on, 232 (255.2 at 1.1) from 1.2; 128
// reaches 256 only at 2.0.
const Bytes kLighting = {0, 255, 100, 240, 10, 0, 128, 255, 50, 233, 232};

// Each test gets a fresh fixture from gtest, but the loaded map lives in globals such as bsp_data
// and sky_text, which outlast the fixture.
class Summary : public ::testing::Test {
  protected:
    ScratchDir dir;

    // Goes through a real file because the loader takes a path. SummarizeLoadedMap reads the
    // globals this fills, so Load must come first. A second call in one test overwrites the same
    // in.bsp.
    void Load(const MapBuilder& builder) {
        const std::string path = (dir / "in.bsp").string();
        builder.WriteTo(path);
        LoadMapForEditing(path.c_str(), "in.bsp");
    }
};

TEST_F(Summary, CountsTheMapAsLoaded) {
    const MapBuilder builder = SmallMap(kMapText).Lump(LUMP_LIGHTING, kLighting);
    Load(builder);
    const MapSummary summary = SummarizeLoadedMap();

    EXPECT_EQ(summary.sky_text, "desert");
    EXPECT_EQ(summary.entity_count, 7);
    // Two of class light, one light_spot and one light_environment; the light without a "_light"
    // value counts too.
    EXPECT_EQ(summary.light_count, 4);
    // Fatal on a mismatch, since the loop below indexes three entries.
    ASSERT_EQ(summary.lights.size(), 3u);
    // The order is part of the expectation, and the names come back in lower case: "LIGHT" adds to
    // light, making 2.
    const std::array<std::pair<std::string, std::int32_t>, 3> lights = {
        {{"light", 2}, {"light_spot", 1}, {"light_environment", 1}}};
    for (std::size_t c = 0; c < lights.size(); ++c) {
        EXPECT_EQ(summary.lights[c].class_name, lights[c].first);
        EXPECT_EQ(summary.lights[c].count, lights[c].second);
    }

    EXPECT_EQ(summary.lighting_size, 11);
    // The eleven bytes of kLighting add up to 1503.
    EXPECT_DOUBLE_EQ(summary.lighting_mean, 1503.0 / 11.0);
    EXPECT_EQ(summary.lighting_histogram[0], 2);
    EXPECT_EQ(summary.lighting_histogram[255], 2);
    EXPECT_EQ(summary.lighting_histogram[232], 1);
    EXPECT_EQ(summary.lighting_histogram[1], 0);

    for (int lump = 0; lump < LUMP_COUNT; ++lump) {
        SCOPED_TRACE(lump_table[static_cast<std::size_t>(lump)].name);
        EXPECT_EQ(summary.lump_sizes[static_cast<std::size_t>(lump)],
                  static_cast<std::int64_t>(builder.LumpBytes(lump).size()));
    }

    // Indexed by slider position, with 10 standing for 1.0. Position 11 counts 255 twice, 240 and
    // 233, which makes 4; 12 adds 232, and 20 adds 128 for 6. At 10 a byte of 255 stays 255 and is
    // not counted.
    const std::array<std::int64_t, MAX_SLIDER_POSITION + 1> clamped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                       4, 5, 5, 5, 5, 5, 5, 5, 5, 6};
    EXPECT_EQ(summary.clamped_bytes, clamped);
}

TEST_F(Summary, EmptyLightingAndNoSky) {
    Load(SmallMap("{\n\"classname\" \"worldspawn\"\n\"message\" \"Two words\"\n}\n").Lump(LUMP_LIGHTING, {}));
    const MapSummary summary = SummarizeLoadedMap();
    EXPECT_EQ(summary.sky_text, "");
    EXPECT_EQ(summary.entity_count, 1);
    EXPECT_EQ(summary.light_count, 0);
    EXPECT_EQ(summary.lighting_size, 0);
    // With no bytes to average the mean is a plain zero, not the result of 0 / 0.
    EXPECT_EQ(summary.lighting_mean, 0.0);
    EXPECT_EQ(summary.lump_sizes[LUMP_LIGHTING], 0);
    EXPECT_EQ(summary.clamped_bytes, (std::array<std::int64_t, MAX_SLIDER_POSITION + 1>{}));
}

TEST_F(Summary, ChangesNoState) {
    Load(SmallMap(kMapText).Lump(LUMP_LIGHTING, kLighting));
    // The factor is set by the test after the load, so a summary that worked through the positions
    // by way of this global would be noticed.
    SetBrightnessFactor(3);
    const float factor = brightness_factor;
    // A copy, because a comparison with the live buffer would hold whatever the summary did to it.
    const std::string entity_text(bsp_data.entity_text.data(),
                                  static_cast<std::size_t>(bsp_data.entity_text_size));
    const Bytes lighting(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size);

    const MapSummary first = SummarizeLoadedMap();
    EXPECT_EQ(brightness_factor, factor);
    EXPECT_EQ(std::string(bsp_data.entity_text.data(), static_cast<std::size_t>(bsp_data.entity_text_size)),
              entity_text);
    EXPECT_EQ(Bytes(bsp_data.lighting.get(), bsp_data.lighting.get() + bsp_data.lighting_size), lighting);
    EXPECT_EQ(sky_text, "desert");
    EXPECT_EQ(SummarizeLoadedMap().clamped_bytes, first.clamped_bytes);
}

// The BSPX lumps by name and size in their order; other bytes after the
// lumps counted, with why they are kept as they are.
TEST_F(Summary, NamesWhatFollowsTheLumps) {
    // Either the trailer is a readable BSPX directory, and its lumps are listed with no kept text,
    // or it is kept and described with no lumps listed. "LIES" holds 3 bytes but claims 99.
    const struct {
        const char* name;
        MapBuilder builder;
        std::vector<std::pair<std::string, std::int64_t>> bspx;
        std::string kept;
    } cases[] = {
        {"none", SmallMap(kMapText), {}, ""},
        {"BSPX",
         SmallMap(kMapText).Bspx(
             {{"RGBLIGHTING", Bytes(27, 1), std::nullopt}, {"LMSHIFT", Bytes(5, 2), std::nullopt}}),
         {{"RGBLIGHTING", 27}, {"LMSHIFT", 5}},
         ""},
        {"one byte",
         SmallMap(kMapText).After(Bytes{9}),
         {},
         "1 byte after the lumps kept as they are (not a BSPX directory)"},
        {"lying BSPX",
         SmallMap(kMapText).Bspx({{"LIES", Bytes(3, 3), 99}}),
         {},
         "47 bytes after the lumps kept as they are (a BSPX directory that lies about its sizes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.builder);
        const MapSummary summary = SummarizeLoadedMap();
        // Turned into pairs so that names, sizes and order are compared in one step.
        std::vector<std::pair<std::string, std::int64_t>> bspx;
        for (const BspxLumpSize& lump : summary.bspx_lumps) {
            bspx.emplace_back(lump.name, lump.size);
        }
        EXPECT_EQ(bspx, c.bspx);
        EXPECT_EQ(KeptTrailerText(summary.kept_trailer), c.kept);
        // The trailer can also be asked for without a summary, and both ways must give the same
        // text.
        EXPECT_EQ(KeptTrailerText(KeptTrailerOfLoadedMap()), c.kept);
        // Drops the map so that the next case starts with none loaded.
        ReleaseMap();
    }
}

}  // namespace
}  // namespace lumivex
