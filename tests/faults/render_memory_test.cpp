// --render under an address-space limit: a map whose "wad" key names one
// WAD 300 times draws within it, the WAD being read once; a map whose
// textures need more memory than the limit leaves is refused with a
// message and status 1, never an abort.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "face_map.h"
#include "fault_support.h"
#include "test_support.h"

extern char** environ;

namespace lumivex::fixtures {
namespace {

namespace fs = std::filesystem;

// Enough for the program, its threads and a picture, far from enough for
// 300 copies of an 8 MB WAD or a thousand decoded 1024 x 1024 textures.
constexpr long long kAddressSpace = 1536LL << 20;

// This environment, the C library's per-thread arenas kept to two: each
// reserves 64 MB of address space, and one a core would make the limit
// bind the machine's cores rather than the map.
ChildOptions Limited() {
    ChildOptions options;
    options.address_space = kAddressSpace;
    options.timeout = std::chrono::seconds(60);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.emplace_back("MALLOC_ARENA_MAX=2");
    options.environment = environment;
    return options;
}

TestTexture Plain(const std::string& name) {
    return {name, 1024, 1024, std::vector<std::uint8_t>(1024 * 1024, 0), {{70, 80, 90}}};
}

// One lit wall textured with the first of names, the textures lump naming
// each of names, the world naming wad_list.
void WriteMap(const fs::path& path, const std::vector<std::string>& names, const std::string& wad_list) {
    FaceMap map;
    map.Entities("{\n\"classname\" \"worldspawn\"\n\"wad\" \"" + wad_list +
                 "\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 -28\"\n}\n");
    for (const std::string& name : names) {
        map.Texture({name, 16, 16, {}, {}});
    }
    map.Face(WallFacingCamera(64.0f, 128.0f, 1.0f, 128.0f)).Lighting(Bytes(17 * 17 * 3, 100));
    map.Builder().WriteTo(path);
}

class RenderMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        if (UnderAddressSanitizer()) {
            GTEST_SKIP() << "an address-space limit does not leave room for AddressSanitizer's shadow memory";
        }
        if (CliRunsThroughAWrapper()) {
            GTEST_SKIP() << "an address-space limit would bind the emulator, not the program";
        }
    }
    ScratchDir dir_;
};

TEST_F(RenderMemory, AWadNamed300TimesIsReadOnceAndTheMapDraws) {
    // Six textures of 1024 x 1024: about 8.4 MB.
    WriteFileBytes(dir_ / "big.wad",
                   WadFile({Plain("wall"), Plain("a"), Plain("b"), Plain("c"), Plain("d"), Plain("e")}));
    std::string list;
    for (int i = 0; i < 300; ++i) {
        list += i > 0 ? ";big.wad" : "big.wad";
    }
    WriteMap(dir_ / "named.bsp", {"wall"}, list);
    const std::string picture = (dir_ / "named.png").string();
    const ChildResult result = RunCli({"--render", picture, (dir_ / "named.bsp").string()}, Limited());
    EXPECT_TRUE(result.exited) << "killed by signal " << result.term_signal;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(fs::is_regular_file(picture));
}

TEST_F(RenderMemory, TexturesThatDoNotFitAreAMessageNotAnAbort) {
    WriteFileBytes(dir_ / "one.wad", WadFile({Plain("wall")}));
    // A thousand names of one texture: each decoded on its own, 3 MB apiece.
    WriteMap(dir_ / "many.bsp", std::vector<std::string>(1000, "wall"), "one.wad");
    const std::string picture = (dir_ / "many.png").string();
    const ChildResult result = RunCli({"--render", picture, (dir_ / "many.bsp").string()}, Limited());
    ExpectCliRefusal(result, "Not enough memory to draw many.bsp");
    EXPECT_FALSE(fs::exists(picture));
}

}  // namespace
}  // namespace lumivex::fixtures
