// The bytes after a map's lumps: a BSPX directory and its lumps written
// again after the lumps, anything else kept as it is, through both loads.
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bsp/map_store.h"
#include "fixtures.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::BspxLump;
using fixtures::BspxLumpsOf;
using fixtures::Bytes;
using fixtures::EndOfLumps;
using fixtures::LumpOf;
using fixtures::MapBuilder;
using fixtures::PatternBytes;
using fixtures::ReadFileBytes;
using fixtures::ScratchDir;
using fixtures::SmallMap;

const std::string kWorld = "{\n\"classname\" \"worldspawn\"\n}\n";
// SmallMap's 9 lighting bytes end the file 3 bytes short of a multiple of 4.
constexpr std::array<int, LUMP_COUNT> kLightingLast = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 8};

struct Loader {
    const char* name;
    void (*read)(const char* path);
};
const Loader kLoaders[] = {
    {"whole", [](const char* path) { ReadBspFile(path); }},
    {"for one store", [](const char* path) { ReadBspFileForOneStore(path); }},
};

// Odd lengths, an empty lump and a name of the full 24 bytes.
std::vector<BspxLump> KnownAndUnknownLumps() {
    return {
        {"RGBLIGHTING", PatternBytes(27, 1), std::nullopt},
        {"LMSHIFT", PatternBytes(5, 2), std::nullopt},
        {"EMPTY", {}, std::nullopt},
        {"AN_UNKNOWN_LUMP_NAMED_24", PatternBytes(70001, 3), std::nullopt},
    };
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

class MapTrailerStore : public ::testing::Test {
  protected:
    ScratchDir dir;
    std::string in = (dir / "in.bsp").string();
    std::string out = (dir / "out.bsp").string();
};

// Each BSPX lump after the lumps, in its order, each at a multiple of 4
// after the directory and the padding between them zero: the file ends
// with the last one's padding.
void ExpectBspxWritten(const Bytes& written, const std::vector<BspxLump>& lumps) {
    const std::size_t directory = EndOfLumps(written);
    const auto found = BspxLumpsOf(written, directory);
    ASSERT_EQ(found.size(), lumps.size());
    std::size_t expected_at = directory + 8 + 32 * lumps.size();
    for (std::size_t i = 0; i < lumps.size(); ++i) {
        SCOPED_TRACE(lumps[i].name);
        EXPECT_EQ(found[i].first, lumps[i].name);
        EXPECT_EQ(found[i].second, lumps[i].bytes);
        const std::size_t entry = directory + 8 + 32 * i;
        std::uint32_t at = 0;
        for (int b = 0; b < 4; ++b) {
            at |= std::uint32_t{written[entry + 24 + static_cast<std::size_t>(b)]} << (8 * b);
        }
        EXPECT_EQ(at, expected_at);
        for (std::size_t pad = expected_at + lumps[i].bytes.size(); pad % 4 != 0; ++pad) {
            EXPECT_EQ(written[pad], 0) << "padding byte at " << pad;
        }
        expected_at = (expected_at + lumps[i].bytes.size() + 3) & ~std::size_t{3};
    }
    EXPECT_EQ(written.size(), expected_at);
}

TEST_F(MapTrailerStore, BspxLumpsAreWrittenAgainAfterTheLumpsInTheirOrder) {
    const std::vector<BspxLump> lumps = KnownAndUnknownLumps();
    const struct {
        const char* name;
        MapBuilder builder;
    } cases[] = {
        {"aligned", SmallMap(kWorld).Bspx(lumps)},
        {"after unaligned lumps and gaps", SmallMap(kWorld).Alignment(1).Gap(3).Bspx(lumps)},
        {"no lumps", SmallMap(kWorld).Bspx({})},
    };
    for (const Loader& loader : kLoaders) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(loader.name) + ", " + c.name);
            c.builder.WriteTo(in);
            loader.read(in.c_str());
            EXPECT_EQ(bsp_data.trailer.kind, TrailerKind::kBspx);
            StoreBspFile(out.c_str());
            const Bytes written = ReadFileBytes(out);
            for (int lump = 0; lump < LUMP_COUNT; ++lump) {
                EXPECT_EQ(LumpOf(written, lump), c.builder.LumpBytes(lump));
            }
            ExpectBspxWritten(written, std::string(c.name) == "no lumps" ? std::vector<BspxLump>{} : lumps);
            FreeBspData();
        }
    }
}

// Whatever is not a BSPX trailer that holds true goes after the lumps as it
// is, and a map that ends with its lumps (and their zero padding) gets
// nothing after them.
TEST_F(MapTrailerStore, OtherTrailersAreKeptByteForByteAfterTheLumps) {
    std::vector<BspxLump> lying = KnownAndUnknownLumps();
    lying.push_back({"LIES", PatternBytes(8, 4), 9});
    Bytes long_count = Text("BSPX");
    long_count.insert(long_count.end(), {0xFF, 0xFF, 0x00, 0x00});
    Bytes lump_over_directory = Text("BSPX");
    lump_over_directory.insert(lump_over_directory.end(), {1, 0, 0, 0});
    lump_over_directory.resize(lump_over_directory.size() + 24, 'N');
    lump_over_directory.insert(lump_over_directory.end(), {0, 0, 0, 0, 4, 0, 0, 0});
    const struct {
        const char* name;
        MapBuilder builder;
        TrailerKind kind;
        std::size_t kept;  // bytes at the end of the file kept as they are
    } cases[] = {
        {"text", SmallMap(kWorld).After(Text("compiled by hand\n")), TrailerKind::kOther, 17},
        {"unaligned filler", SmallMap(kWorld).Alignment(1).Gap(3).Trailing(5), TrailerKind::kOther, 5},
        {"BSPX too short for its count", SmallMap(kWorld).After(Text("BSPX\x01")), TrailerKind::kOther, 5},
        {"a lump past the end", SmallMap(kWorld).Bspx(lying), TrailerKind::kFalseBspx, 0},
        {"a directory past the end", SmallMap(kWorld).After(long_count), TrailerKind::kFalseBspx, 8},
        {"a lump over the directory", SmallMap(kWorld).After(lump_over_directory), TrailerKind::kFalseBspx,
         40},
        {"none", SmallMap(kWorld), TrailerKind::kNone, 0},
        {"zero padding alone", SmallMap(kWorld).Placement(kLightingLast).After(Bytes{0, 0, 0}),
         TrailerKind::kNone, 0},
        {"padding that is not zero", SmallMap(kWorld).Placement(kLightingLast).After(Bytes{0, 7, 0}),
         TrailerKind::kOther, 3},
    };
    for (const Loader& loader : kLoaders) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(loader.name) + ", " + c.name);
            const Bytes image = c.builder.Build();
            fixtures::WriteFileBytes(in, image);
            loader.read(in.c_str());
            EXPECT_EQ(bsp_data.trailer.kind, c.kind);
            // A lying directory is kept from its "BSPX" on, with what came before it.
            const std::size_t kept =
                c.kind == TrailerKind::kFalseBspx && c.kept == 0 ? image.size() - EndOfLumps(image) : c.kept;
            EXPECT_EQ(bsp_data.trailer.size, static_cast<std::int64_t>(kept));
            StoreBspFile(out.c_str());
            const Bytes written = ReadFileBytes(out);
            for (int lump = 0; lump < LUMP_COUNT; ++lump) {
                EXPECT_EQ(LumpOf(written, lump), c.builder.LumpBytes(lump));
            }
            const std::size_t lumps_end = EndOfLumps(written);
            ASSERT_EQ(written.size(), lumps_end + kept);
            EXPECT_EQ(Bytes(written.begin() + static_cast<std::ptrdiff_t>(lumps_end), written.end()),
                      Bytes(image.end() - static_cast<std::ptrdiff_t>(kept), image.end()));
            FreeBspData();
        }
    }
}

// The directory names each lump; its filter gets the whole lump, however it
// was loaded, and only the lumps no filter names are copied as they are.
TEST_F(MapTrailerStore, EachNamedFilterTakesItsWholeLump) {
    const std::vector<BspxLump> lumps = KnownAndUnknownLumps();
    SmallMap(kWorld).Bspx(lumps).WriteTo(in);
    const auto invert = [](std::span<std::uint8_t> bytes) {
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(~byte);
        }
    };
    for (const Loader& loader : kLoaders) {
        SCOPED_TRACE(loader.name);
        loader.read(in.c_str());
        std::vector<std::size_t> sizes;
        const TrailerTransform transform = {
            {"RGBLIGHTING",
             [&](std::span<std::uint8_t> bytes) { sizes.push_back(bytes.size()), invert(bytes); }},
            {"LMSHIFT", {}},
            {"NOT_IN_THE_MAP", invert},
        };
        StoreBspFile(out.c_str(), {}, transform);
        EXPECT_EQ(sizes, std::vector<std::size_t>{27});
        std::vector<BspxLump> expected = lumps;
        invert(expected[0].bytes);
        ExpectBspxWritten(ReadFileBytes(out), expected);
        FreeBspData();
    }
}

TEST(MapTrailer, LumpNamesEndAtTheirFirstNul) {
    TrailerLump lump;
    EXPECT_EQ(TrailerLumpName(lump), "");
    std::memcpy(lump.name.data(), "RGBLIGHTING\0junk", 16);
    EXPECT_EQ(TrailerLumpName(lump), "RGBLIGHTING");
    lump.name.fill('A');
    EXPECT_EQ(TrailerLumpName(lump), std::string(24, 'A'));
}

}  // namespace
}  // namespace lumivex
