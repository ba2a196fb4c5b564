// Every way a map can be refused, through lumivex-cli: the exact message,
// status 1, and no output file. Then real maps cut short at every lump
// boundary and at seeded random lengths.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_support.h"
#include "fixtures.h"
#include "support/fatal_error.h"
#include "test_support.h"

namespace lumivex::fixtures {
namespace {

namespace fs = std::filesystem;

// The entity text for maps whose fault lies elsewhere. It must stay valid itself, or its own
// message could appear in place of the expected one.
const std::string kWorld = kFaultWorld;

// The names the messages give, by lump number.
const std::array<const char*, LUMP_COUNT> kLumpNames = {
    "entities", "planes",        "textures", "vertices",      "visibility",
    "nodes",    "texture info",  "faces",    "lighting",      "clip nodes",
    "leaves",   "mark surfaces", "edges",    "surface edges", "models"};

// The order in which a load checks the lumps: the entities lump comes last.
const std::array<int, LUMP_COUNT> kLoadOrder = {
    LUMP_MODELS,       LUMP_VERTICES,   LUMP_PLANES,     LUMP_LEAVES,        LUMP_NODES,
    LUMP_TEXTURE_INFO, LUMP_CLIP_NODES, LUMP_FACES,      LUMP_MARK_SURFACES, LUMP_SURFACE_EDGES,
    LUMP_EDGES,        LUMP_TEXTURES,   LUMP_VISIBILITY, LUMP_LIGHTING,      LUMP_ENTITIES};

// The CLI refuses input with exactly this message and leaves nothing beside it.
void ExpectCliRefuses(const ScratchDir& dir, const std::string& input, const std::string& message) {
    const fs::path output = dir / "out.bsp";
    // The listing is taken after the input is written and before the program runs, so a partial
    // output or a temporary file left behind shows up as a difference.
    const std::vector<std::string> before = dir.Entries();
    ExpectCliRefusal(RunCli({"-o", output.string(), input}), message);
    EXPECT_EQ(dir.Entries(), before);
}

// One damaged map and the message it must give. The name appears in the trace of a failing check.
struct BadMap {
    std::string name;
    Bytes image;
    std::string message;  // "%s" stands for the input's path
};

// Replaces the first "%s" only; a message without one comes back unchanged. The path is not known
// when the cases are built, so this waits until the input has its place.
std::string WithPath(std::string message, const std::string& path) {
    const std::size_t at = message.find("%s");
    return at == std::string::npos ? message : message.replace(at, 2, path);
}

// An entities lump cut into entity text the load accepts but a save cannot
// write: unquoted pairs double in length once written in quotes.
std::string TextTooLongOnceQuoted() {
    std::string text = "{\n";
    // The loop stops at 100,002 characters, and the closing brace makes it 100,004, which is below
    // the 131,072 a load accepts. Each pair of 4 characters becomes 8 when written as "a" "b" and
    // a line feed, so 25,000 pairs need 200,000 characters and the save is refused.
    while (text.size() < 100000) {
        text += "a b\n";
    }
    return text + "}\n";
}

// Builds each case from the same small map with one thing changed, so the expected message can be
// tied to that change. The fixed list covers the header, the entity text and the textures
// directory; the loop below then damages the directory entry of each lump in turn.
std::vector<BadMap> BadMaps() {
    const Bytes good = SmallMap(kWorld).Build();
    const BspHeader header = HeaderOf(good);
    const auto entry = [&](int lump) { return header.lumps[static_cast<std::size_t>(lump)]; };
    const auto file_size = static_cast<std::int32_t>(good.size());
    // Several sizes are one step past a limit: 123 bytes against a header of 124, 131,073 against
    // 131,072 and 1025 entities against 1024. The second textures case names 2 entries but has
    // room for one offset: 4 bytes of count and 2 offsets of 4 would need 12 bytes, and the lump
    // has 8.
    std::vector<BadMap> maps = {
        {"empty file", {}, "%s is too short to be a BSP file (0 bytes, the header alone takes 124)"},
        {"header cut", Bytes(good.begin(), good.begin() + 123),
         "%s is too short to be a BSP file (123 bytes, the header alone takes 124)"},
        {"version 29", SmallMap(kWorld).Version(29).Build(), "%s is version 29, not 30"},
        {"version -1", SmallMap(kWorld).Version(-1).Build(), "%s is version -1, not 30"},
        {"entities too long", SmallMap("").Entities(std::string(131073, ' '), false).Build(),
         "CopyLump: entities lump longer than 131072 bytes"},
        {"textures lump of 3 bytes", SmallMap(kWorld).Lump(LUMP_TEXTURES, Bytes{1, 0, 0}).Build(),
         "CopyLump: textures lump too short for its directory"},
        {"textures directory short of its count",
         SmallMap(kWorld).Lump(LUMP_TEXTURES, Bytes{2, 0, 0, 0, 8, 0, 0, 0}).Build(),
         "CopyLump: textures lump too short for its directory"},
        {"no opening brace", SmallMap("x\n").Build(), "ParseEntity: { not found"},
        {"braces run together", SmallMap("{}\n").Build(), "ParseEntity: { not found"},
        {"no closing brace", SmallMap("{\n\"a\" \"b\"\n").Build(), "ParseEntity: EOF without closing brace"},
        {"1025 entities",
         SmallMap([] {
             std::string text;
             // Entities without pairs are enough here, since each one still takes an index.
             for (int i = 0; i < 1025; ++i) {
                 text += "{\n}\n";
             }
             return text;
         }())
             .Build(),
         "num_entities == MAX_MAP_ENTITIES"},
        {"key of 31 characters", SmallMap("{\n\"" + std::string(31, 'k') + "\" \"v\"\n}\n").Build(),
         "ParseEpar: key token too long"},
        {"value of 4095 characters", SmallMap("{\n\"k\" \"" + std::string(4095, 'v') + "\"\n}\n").Build(),
         "ParseEpar: value token too long"},
        {"value on the next line", SmallMap("{\n\"k\"\n\"v\"\n}\n").Build(), "Line 2 is incomplete\n"},
        {"token of 4096 characters", SmallMap("{\n\n\"k\" \"" + std::string(4096, 'v') + "\"\n}\n").Build(),
         "Token too large on line 3\n"},
        {"include", SmallMap("{\n$include \"other.txt\"\n}\n").Build(), "ExpandPath called without qdir set"},
        {"entity text too long once written", SmallMap(TextTooLongOnceQuoted()).Build(),
         "Entity text too long"},
    };
    for (int lump = 0; lump < LUMP_COUNT; ++lump) {
        const std::string name = kLumpNames[static_cast<std::size_t>(lump)];
        // The undamaged entry: most cases below change one of its two fields and keep the other.
        const LumpEntry e = entry(lump);
        const std::string negative = "CopyLump: " + name + " lump has a negative offset or length";
        const std::string past_end = "CopyLump: " + name + " lump reaches past the end of the file";
        maps.push_back({name + " offset -4", SmallMap(kWorld).Entry(lump, -4, e.length).Build(), negative});
        maps.push_back({name + " length -1", SmallMap(kWorld).Entry(lump, e.offset, -1).Build(), negative});
        // Moves the lump so that offset plus length is file_size + 1, the smallest overrun there
        // is.
        maps.push_back({name + " one byte past the end",
                        SmallMap(kWorld).Entry(lump, file_size - e.length + 1, e.length).Build(), past_end});
        // An empty lump has no bytes to read, but its offset is checked all the same.
        maps.push_back({name + " empty, one past the end",
                        SmallMap(kWorld).Entry(lump, file_size + 1, 0).Build(), past_end});
        // Offset and length each fit 32 bits; their sum does not.
        maps.push_back({name + " sum beyond 32 bits",
                        SmallMap(kWorld).Entry(lump, 0x7FFFFFF0, 0x7FFFFFF0).Build(), past_end});
        // Taken from the program's own lump table, so the case follows the record size the load
        // uses.
        const std::int32_t record = lump_table[static_cast<std::size_t>(lump)].record_size;
        // With records of one byte any length is whole, so there is nothing to refuse. For the
        // others, one byte less than a whole number of records cannot be whole. The lump must not
        // be empty in the small map: a length of 0 would become -1 and give the negative message.
        if (lump != LUMP_ENTITIES && record > 1) {
            maps.push_back({name + " not whole records",
                            SmallMap(kWorld).Entry(lump, e.offset, e.length - 1).Build(),
                            "CopyLump: odd lump size"});
        }
    }
    return maps;
}

TEST(BadInputs, EveryRefusalHasItsMessageAndLeavesNoOutput) {
    ScratchDir dir;
    const fs::path input = dir / "in.bsp";
    for (const BadMap& map : BadMaps()) {
        SCOPED_TRACE(map.name);
        // The same input file is overwritten for each case, and must be in place before
        // ExpectCliRefuses takes its listing.
        WriteFileBytes(input, map.image);
        ExpectCliRefuses(dir, input.string(), WithPath(map.message, input.string()));
    }
}

TEST(BadInputs, MissingAndOversizedInputsAreRefused) {
    ScratchDir dir;
    const fs::path missing = dir / "missing.bsp";
    ExpectCliRefuses(dir, missing.string(),
                     "Error opening " + missing.string() + ": No such file or directory");

    // 2 GiB, sparse: refused from its length, before anything is allocated or read.
    const fs::path huge = dir / "huge.bsp";
    WriteFileBytes(huge, SmallMap(kWorld).Build());
    // The length is 2,147,483,648, one more than a signed 32-bit number can hold. The shift is
    // done in uintmax_t because 1 << 31 does not fit an int.
    fs::resize_file(huge, std::uintmax_t{1} << 31);
    ExpectCliRefuses(dir, huge.string(), "Error opening " + huge.string() + ": File too large");
}

TEST(BadInputs, MapThatDoesNotFitInMemoryIsRefused) {
    if (UnderAddressSanitizer()) {
        GTEST_SKIP() << "an address-space limit does not leave room for AddressSanitizer's shadow memory";
    }
    ScratchDir dir;
    // A lighting lump of 128 MiB, sparse, read straight into its array (no
    // image of the whole file) by a load that holds every lump, as the
    // summary's does: under either limit that array cannot be had. A save
    // holds none of it, scaling it on its way to the copy, and succeeds.
    constexpr std::int32_t kLighting = 128 << 20;
    // The small map's own size, used as the offset of the lighting lump, so the lump lies behind
    // the other data and overlaps none of it.
    const std::int32_t end = static_cast<std::int32_t>(SmallMap(kWorld).Build().size());
    const fs::path input = dir / "in.bsp";
    WriteFileBytes(input, SmallMap(kWorld).Entry(LUMP_LIGHTING, end, kLighting).Build());
    // The entry written above points past the end of the file until this call extends it; without
    // it the load would refuse the lump for its bounds and never try to allocate.
    fs::resize_file(input, static_cast<std::uintmax_t>(end) + kLighting);
    // Both limits, 120 and 64 MiB, are below the 128 MiB of the lump, so the array cannot fit
    // whatever else the process needs.
    const std::vector<std::pair<long long, std::string>> cases = {
        {120LL << 20, "Error allocating memory for BSP file lump!\n"},
        {64LL << 20, "Error allocating memory for BSP file lump!\n"},
    };
    for (const auto& [address_space, message] : cases) {
        SCOPED_TRACE(address_space);
        ChildOptions limits;
        limits.address_space = address_space;
        const ChildResult info = RunCli({"--info", input.string()}, limits);
        EXPECT_EQ(info.status, 1);
        // The summary puts the input's path before the console line, unlike the refusals checked
        // through ExpectCliRefuses.
        EXPECT_EQ(info.err, input.string() + ": " + FormatConsoleError(message));
        const fs::path output = dir / "out.bsp";
        const ChildResult save = RunCli({"-o", output.string(), input.string()}, limits);
        EXPECT_EQ(save.status, 0) << save.err;
        std::ifstream written(output, std::ios::binary);
        // The header is enough to see that the lump kept its length; reading the whole copy would
        // bring 128 MiB into the test.
        Bytes header(BSP_HEADER_SIZE);
        written.read(reinterpret_cast<char*>(header.data()), BSP_HEADER_SIZE);
        EXPECT_EQ(HeaderOf(header).lumps[LUMP_LIGHTING].length, kLighting);
        written.close();
        // Removed so that the listing can show in.bsp alone, and so that the next limit starts
        // from the same folder.
        fs::remove(output);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp"}));
    }
}

// What a load of the first length bytes of image must say; empty when the
// cut leaves every lump whole.
std::string MessageForCut(const Bytes& image, std::size_t length, const std::string& path) {
    if (length < BSP_HEADER_SIZE) {
        return path + " is too short to be a BSP file (" + std::to_string(length) +
               " bytes, the header alone takes 124)";
    }
    // The header is read from the whole image, which is valid because a cut of at least 124 bytes
    // leaves it untouched.
    const BspHeader header = HeaderOf(image);
    // A cut may damage several lumps, and the program reports the first it checks, so the search
    // goes by load order and not by position in the file.
    for (const int lump : kLoadOrder) {
        const LumpEntry& e = header.lumps[static_cast<std::size_t>(lump)];
        // A lump that ends exactly at the cut is whole: with offset 1000 and length 200, a cut to
        // 1200 bytes passes and one to 1199 does not.
        if (static_cast<std::size_t>(e.offset) + static_cast<std::size_t>(e.length) > length) {
            return std::string("CopyLump: ") + kLumpNames[static_cast<std::size_t>(lump)] +
                   " lump reaches past the end of the file";
        }
    }
    return {};
}

// Gives the lengths to cut to, sorted and without repeats: the start and end of each lump, one
// byte before each of these, and random ones. Repeats merge, so fewer than random_count may be
// added.
std::vector<std::size_t> CutLengths(const Bytes& image, int random_count) {
    std::set<std::size_t> lengths;
    const BspHeader header = HeaderOf(image);
    for (const LumpEntry& e : header.lumps) {
        for (const std::size_t at :
             {static_cast<std::size_t>(e.offset),
              static_cast<std::size_t>(e.offset) + static_cast<std::size_t>(e.length)}) {
            // A boundary at the end of the file is left out, since keeping that many bytes cuts
            // nothing.
            if (at < image.size()) {
                lengths.insert(at);
                if (at > 0) {
                    lengths.insert(at - 1);
                }
            }
        }
    }
    // The fixed seed gives the same lengths on each run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(2024);
    // The upper bound is one below the size, so at least one byte is missing. An empty image would
    // wrap it.
    std::uniform_int_distribution<std::size_t> length(0, image.size() - 1);
    for (int i = 0; i < random_count; ++i) {
        lengths.insert(length(random));
    }
    return {lengths.begin(), lengths.end()};
}

void ExpectEveryCutRefused(const fs::path& map, int random_count) {
    const Bytes image = ReadFileBytes(map);
    ScratchDir dir;
    const fs::path input = dir / "cut.bsp";
    int accepted = 0;
    for (const std::size_t length : CutLengths(image, random_count)) {
        SCOPED_TRACE(map.filename().string() + " cut to " + std::to_string(length) + " bytes");
        WriteFileBytes(input, Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)));
        // The expected message is worked out from the header and the length alone, apart from the
        // program's own checks, and decides which of the two outcomes below is wanted.
        const std::string message = MessageForCut(image, length, input.string());
        if (!message.empty()) {
            ExpectCliRefuses(dir, input.string(), message);
            continue;
        }
        // Only padding after the last lump was cut: the map is whole.
        const ChildResult result = RunCli({"-o", (dir / "out.bsp").string(), input.string()});
        EXPECT_EQ(result.status, 0) << result.err;
        // A copy left here would be in the listing taken before the next refusal and could hide an
        // output that should not exist.
        fs::remove(dir / "out.bsp");
        ++accepted;
    }
    // Bounds the cuts taken as harmless. Without it, a MessageForCut that wrongly found the lumps
    // whole could turn many refusals into expected successes unnoticed.
    EXPECT_LE(accepted, 3);
}

TEST(BadInputs, SampleMapCutShortIsRefusedAtEveryLength) { ExpectEveryCutRefused(LUMIVEX_SAMPLE_MAP, 200); }

TEST(BadInputs, RealMapCutShortIsRefusedAtEveryLength) {
    const std::vector<fs::path> maps = RealMaps();
    SKIP_WITHOUT_REAL_MAPS(maps);
    // Two real maps of different compilers' layouts, each small enough to cut often.
    std::vector<fs::path> by_size = maps;
    // Sorted by size so that the two picks below are the smallest map and the one in the middle.
    // With four maps those are the indexes 0 and 2; with a single map both are index 0 and it is
    // tested twice.
    std::sort(by_size.begin(), by_size.end(),
              [](const fs::path& a, const fs::path& b) { return fs::file_size(a) < fs::file_size(b); });
    ExpectEveryCutRefused(by_size[0], 150);
    ExpectEveryCutRefused(by_size[by_size.size() / 2], 150);
}

}  // namespace
}  // namespace lumivex::fixtures
