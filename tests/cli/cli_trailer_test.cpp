// lumivex-cli on maps with bytes after their lumps: what a save and the
// batch write and say, and what --info shows, as text and as JSON.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bsp/bsp_format.h"
#include "child_process.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::BspxLump;
using fixtures::BspxLumpsOf;
using fixtures::Bytes;
using fixtures::ChildResult;
using fixtures::EndOfLumps;
using fixtures::MapBuilder;
using fixtures::PatternBytes;
using fixtures::ReadFileBytes;
using fixtures::RunCli;
using fixtures::ScratchDir;
using fixtures::SmallMap;

// Entity text of the three maps below. Its sky name "desert" (6 characters) is what a save reports
// when no -s is given, as in the batch test.
const std::string kWorld = "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n";
// At brightness 1.5 these give both ends and the rounding: 101 becomes 151.5 and is written as
// 151, 200 becomes 300 and is held at 255, and 1 stays 1.
const Bytes kRgb = {0, 1, 100, 101, 200, 255};
// Red 100 at exponent 24 (the value 100), then zero.
const Bytes kHdr = {100, 0, 0, 0xC0, 0, 0, 0, 0};

// The last field overrides the size the directory states; left empty, as here, the entry matches
// its data. DECOUPLED_LM must come through a save unchanged, unlike the two lighting lumps before
// it.
std::vector<BspxLump> Lumps() {
    return {
        {"RGBLIGHTING", kRgb, std::nullopt},
        {"LIGHTING_E5BGR9", kHdr, std::nullopt},
        {"DECOUPLED_LM", PatternBytes(21, 4), std::nullopt},
    };
}

MapBuilder BspxMap() { return SmallMap(kWorld).Bspx(Lumps()); }

// The text is 17 bytes with its newline. That number is written out in the expected messages and
// the JSON below, so a change of the text must change them too.
MapBuilder TextTrailerMap() {
    const std::string text = "compiled by hand\n";
    return SmallMap(kWorld).After(Bytes(text.begin(), text.end()));
}

// Three honest entries and one that claims 800 bytes for 8. One bad entry must be enough to keep
// the whole trailer as it was, so even RGBLIGHTING is not brightened here.
MapBuilder LyingMap() {
    std::vector<BspxLump> lumps = Lumps();
    lumps.push_back({"LIES", PatternBytes(8, 5), 800});
    return SmallMap(kWorld).Bspx(lumps);
}

// Members are built in the order declared, so dir must stay above in and out, which take their
// paths from it. The batch writes to a folder of its own because its outputs carry the same file
// names as their sources.
class CliTrailer : public ::testing::Test {
  protected:
    ScratchDir dir;
    ScratchDir batch;
    std::string in = (dir / "in.bsp").string();
    std::string out = (dir / "out.bsp").string();
};

// The BSPX lumps move with the longer sky name and their lighting comes
// out at 1.5: RGB bytes as the lighting lump's, the HDR red 150 encoded at
// exponent 23 (mantissa 300).
TEST_F(CliTrailer, SaveWritesTheBspxLumpsAgainAndSaysWhatItKeptAsItWas) {
    // The empty text of the lying case is filled in by the loop, since its byte count depends on
    // the map as built.
    const struct {
        const char* name;
        MapBuilder map;
        std::string said;  // after the line of the save
    } cases[] = {
        {"BSPX", BspxMap(), ""},
        {"text", TextTrailerMap(), "17 bytes after the lumps kept as they are (not a BSPX directory)\n"},
        {"lying BSPX", LyingMap(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.map.WriteTo(in);
        // Read back from disk, so that the trailer can be measured and compared with what the save
        // wrote.
        const Bytes image = ReadFileBytes(in);
        const ChildResult run = RunCli({"-b", "1.5", "-s", "a_longer_sky", "-o", out, in});
        ASSERT_EQ(run.status, 0) << run.err;
        std::string said = c.said;
        if (std::string(c.name) == "lying BSPX") {
            said = std::to_string(image.size() - EndOfLumps(image)) +
                   " bytes after the lumps kept as they are (a BSPX directory that lies about its sizes)\n";
        }
        // The whole output is compared, so the BSPX case also shows that nothing is said when the
        // lumps are written anew.
        EXPECT_EQ(run.out, "Wrote " + out + " (brightness 1.5, sky name \"a_longer_sky\")\n" + said);
        const Bytes written = ReadFileBytes(out);
        if (std::string(c.name) == "BSPX") {
            // The HDR bytes 2C 01 00 B8 read as the little-endian word 0xB800012C: the low 9 bits
            // are 0x12C, or 300, and the top 5 bits are 23. That is 300 * 2^(23 - 24) = 150.
            const std::vector<std::pair<std::string, Bytes>> expected = {
                {"RGBLIGHTING", {0, 1, 150, 151, 255, 255}},
                {"LIGHTING_E5BGR9", {0x2C, 1, 0, 0xB8, 0, 0, 0, 0}},
                {"DECOUPLED_LM", PatternBytes(21, 4)},
            };
            EXPECT_EQ(BspxLumpsOf(written, EndOfLumps(written)), expected);
        } else {
            // Measured back from the end of both files, because the longer sky name moves where
            // the trailer starts.
            const std::size_t kept = image.size() - EndOfLumps(image);
            EXPECT_EQ(Bytes(written.end() - static_cast<std::ptrdiff_t>(kept), written.end()),
                      Bytes(image.end() - static_cast<std::ptrdiff_t>(kept), image.end()));
            // Equal tails alone would let extra bytes slip in between the lumps and the trailer;
            // the total size rules that out.
            EXPECT_EQ(written.size(), EndOfLumps(written) + kept);
        }
    }
}

// The batch's children save as a single save does, the BSPX lumps too.
TEST_F(CliTrailer, BatchWritesTheTrailersAsSingleSavesDo) {
    const std::vector<std::string> maps = {(dir / "bspx.bsp").string(), (dir / "text.bsp").string(),
                                           (dir / "lying.bsp").string()};
    BspxMap().WriteTo(maps[0]);
    TextTrailerMap().WriteTo(maps[1]);
    LyingMap().WriteTo(maps[2]);
    std::vector<std::string> args = {"-b", "1.5", "--out-dir", batch.path().string()};
    args.insert(args.end(), maps.begin(), maps.end());
    const ChildResult run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // Searched as one string, so the note on the trailer must come straight after the line of its
    // own map, wherever the other maps' lines stand.
    EXPECT_NE(run.out.find("Wrote " + (batch / "text.bsp").string() +
                           " (brightness 1.5, sky name \"desert\")\n"
                           "17 bytes after the lumps kept as they are (not a BSPX directory)\n"),
              std::string::npos)
        << run.out;
    for (const std::string& map : maps) {
        SCOPED_TRACE(map);
        // Each pass overwrites out, so the comparison has to follow at once. No -s is given here,
        // just as in the batch.
        ASSERT_EQ(RunCli({"-b", "1.5", "-o", out, map}).status, 0);
        EXPECT_EQ(ReadFileBytes(batch / std::filesystem::path(map).filename()), ReadFileBytes(out));
    }
    // The loop shows only that batch and single save agree; this checks that what they agree on is
    // brightened lighting.
    const Bytes written = ReadFileBytes(batch / "bspx.bsp");
    EXPECT_EQ(BspxLumpsOf(written, EndOfLumps(written)).at(0).second, (Bytes{0, 1, 150, 151, 255, 255}));
}

// The three maps take turns at the same path, so both --info runs on one map must come before the
// next is written.
TEST_F(CliTrailer, InfoNamesEachBspxLumpAndCountsOtherTrailingBytes) {
    BspxMap().WriteTo(in);
    const ChildResult bspx = RunCli({"--info", in});
    ASSERT_EQ(bspx.status, 0) << bspx.err;
    // The text runs from the last row of the lump table to the next heading, which fixes the place
    // of the BSPX table and leaves no room for another row.
    EXPECT_NE(bspx.out.find("  models                  64\n"
                            "BSPX lumps (bytes):\n"
                            "  RGBLIGHTING                       6\n"
                            "  LIGHTING_E5BGR9                   8\n"
                            "  DECOUPLED_LM                     21\n"
                            "Lighting bytes clamped at 255:\n"),
              std::string::npos)
        << bspx.out;
    EXPECT_EQ(bspx.out.find("Trailing bytes"), std::string::npos);
    // Output that is not valid JSON makes parse throw, which fails the test.
    const nlohmann::json bspx_json = nlohmann::json::parse(RunCli({"--info", "--json", in}).out);
    EXPECT_EQ(bspx_json["bspx_lumps"], nlohmann::json::parse(R"([{"name": "RGBLIGHTING", "size": 6},
        {"name": "LIGHTING_E5BGR9", "size": 8}, {"name": "DECOUPLED_LM", "size": 21}])"));
    // The text form leaves the line out when there is nothing to count, while the JSON keeps the
    // key and says 0.
    EXPECT_EQ(bspx_json["trailing_bytes"], 0);

    TextTrailerMap().WriteTo(in);
    const ChildResult text = RunCli({"--info", in});
    EXPECT_NE(
        text.out.find("  models                  64\n"
                      "Trailing bytes:  17 bytes after the lumps kept as they are (not a BSPX directory)\n"
                      "Lighting bytes clamped"),
        std::string::npos)
        << text.out;
    const nlohmann::json text_json = nlohmann::json::parse(RunCli({"--info", "--json", in}).out);
    // An empty array, not null or a missing key, so a reader of the JSON can loop over it without
    // a check.
    EXPECT_EQ(text_json["bspx_lumps"], nlohmann::json::array());
    EXPECT_EQ(text_json["trailing_bytes"], 17);

    // A map that ends with its lumps: the text as before, the JSON says none.
    SmallMap(kWorld).WriteTo(in);
    const ChildResult plain = RunCli({"--info", in});
    EXPECT_EQ(plain.out.find("BSPX"), std::string::npos);
    EXPECT_EQ(plain.out.find("Trailing"), std::string::npos);
    const nlohmann::json plain_json = nlohmann::json::parse(RunCli({"--info", "--json", in}).out);
    EXPECT_EQ(plain_json["bspx_lumps"], nlohmann::json::array());
    EXPECT_EQ(plain_json["trailing_bytes"], 0);
}

}  // namespace
}  // namespace lumivex
