// The world's WAD files: each file read once however many names lead to it
// (repeated, through links, spelt as Windows paths), in the list's order,
// within the budget of bytes, and nothing once told to stop.
#include "render/world_wads.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "face_map.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::TestTexture;

TestTexture Plain(const std::string& name, std::uint8_t red, std::int32_t side = 16) {
    TestTexture texture;
    texture.name = name;
    texture.width = side;
    texture.height = side;
    texture.indices.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    texture.palette = {{red, 0, 0}};
    return texture;
}

// The red of "brick" in the first of the WADs that holds it, as the scene
// looks it up; -1 when none does.
int BrickRed(const std::vector<WadFile>& wads) {
    for (const WadFile& wad : wads) {
        if (const std::optional<PreviewTexture> found = wad.Find("brick")) {
            return found->rgb[0];
        }
    }
    return -1;
}

std::string Repeated(const std::string& names, int times) {
    std::string list;
    for (int i = 0; i < times; ++i) {
        list += (i > 0 ? ";" : "") + names;
    }
    return list;
}

// The map's folder "maps" and the base game's "valve": red.wad (brick 10),
// blue.wad (brick 20) and a malformed bad.wad beside the map, late.wad
// malformed there and whole (brick 30) in valve, empty.wad (a directory of
// no entries, smaller than the others) and links to red.wad.
class WorldWads : public ::testing::Test {
  protected:
    void SetUp() override {
        maps_ = dir_.path() / "maps";
        valve_ = dir_.path() / "valve";
        std::filesystem::create_directories(maps_);
        std::filesystem::create_directories(valve_);
        red_ = fixtures::WadFile({Plain("BRICK", 10)});
        blue_ = fixtures::WadFile({Plain("brick", 20), Plain("stone", 20)});
        fixtures::WriteFileBytes(maps_ / "red.wad", red_);
        fixtures::WriteFileBytes(maps_ / "blue.wad", blue_);
        fixtures::WriteFileBytes(maps_ / "bad.wad", Bytes(64, 'x'));
        fixtures::WriteFileBytes(maps_ / "late.wad", Bytes(64, 'x'));
        fixtures::WriteFileBytes(valve_ / "late.wad", fixtures::WadFile({Plain("brick", 30)}));
        fixtures::WriteFileBytes(maps_ / "empty.wad", fixtures::WadFile({}));
        std::error_code error;
        std::filesystem::create_symlink("red.wad", maps_ / "soft.wad", error);
        links_ = !error;
        std::filesystem::create_hard_link(maps_ / "red.wad", maps_ / "hard.wad", error);
        links_ = links_ && !error;
    }
    std::vector<WadFile> Open(const std::string& list, std::int64_t budget = MAX_WORLD_WADS_SIZE,
                              StopFlag stop = nullptr) const {
        return OpenWorldWads(list, {maps_, valve_}, budget, stop);
    }
    std::int64_t Size(const Bytes& wad) const { return static_cast<std::int64_t>(wad.size()); }

    fixtures::ScratchDir dir_;
    std::filesystem::path maps_;
    std::filesystem::path valve_;
    Bytes red_;
    Bytes blue_;
    bool links_ = false;
};

struct ListCase {
    const char* name;
    std::string list;
    std::size_t files;  // read and kept
    int red;            // of the brick the first holder gives
    bool needs_links;
};

TEST_F(WorldWads, EachFileIsReadOnceInTheListsOrder) {
    const ListCase kCases[] = {
        {"one name 300 times", Repeated("red.wad", 300), 1, 10, false},
        {"Windows paths of one file", "C:\\Games\\valve\\red.wad;D:red.wad;..\\maps\\red.wad;/x/red.wad", 1,
         10, false},
        {"a link, a hard link and the file", Repeated("soft.wad;hard.wad;red.wad", 100), 1, 10, true},
        {"two files, each many times: the first named first", Repeated("blue.wad;red.wad", 150), 2, 20,
         false},
        {"a missing file, then one there", "gone.wad;red.wad", 1, 10, false},
        {"a malformed file 300 times, then a whole one", Repeated("bad.wad", 300) + ";red.wad", 1, 10, false},
        {"malformed in the map's folder, whole in the next", Repeated("late.wad", 3), 1, 30, false},
        {"empty names between the separators", ";;red.wad;;", 1, 10, false},
        {"nothing named", "", 0, -1, false},
    };
    for (const ListCase& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.needs_links && !links_) {
            std::printf("links cannot be made here: \"%s\" left out\n", c.name);
            continue;
        }
        const std::vector<WadFile> wads = Open(c.list);
        EXPECT_EQ(wads.size(), c.files);
        EXPECT_EQ(BrickRed(wads), c.red);
    }
}

struct BudgetCase {
    const char* name;
    const char* list;
    std::int64_t budget_past_both;  // added to the sizes of blue.wad and red.wad
    std::size_t files;
    int red;
};

constexpr BudgetCase kBudgets[] = {
    {"both fit exactly", "blue.wad;red.wad", 0, 2, 20},
    {"one byte short: the second is not read", "blue.wad;red.wad", -1, 1, 20},
    {"a file too big is passed over for a later one that fits", "blue.wad;red.wad;empty.wad", -1, 2, 20},
};

TEST_F(WorldWads, AllTheFilesReadStayWithinTheBudget) {
    const std::int64_t both = Size(blue_) + Size(red_);
    for (const BudgetCase& c : kBudgets) {
        SCOPED_TRACE(c.name);
        const std::vector<WadFile> wads = Open(c.list, both + c.budget_past_both);
        EXPECT_EQ(wads.size(), c.files);
        EXPECT_EQ(BrickRed(wads), c.red);
        std::int64_t held = 0;
        for (const WadFile& wad : wads) {
            held += wad.Size();
        }
        EXPECT_LE(held, both + c.budget_past_both);
    }
    EXPECT_TRUE(Open("red.wad", 0).empty());
}

TEST_F(WorldWads, NothingOnceTheStopIsSet) {
    const std::atomic<bool> stop = true;
    EXPECT_TRUE(Open(Repeated("blue.wad;red.wad", 10), MAX_WORLD_WADS_SIZE, &stop).empty());
}

// The bytes this process has read through the system so far (Linux's own
// count); nothing where the system keeps none. Under Wine the file is
// there, but it counts the reads of Wine's own process, which reads a file
// its own way.
std::optional<std::int64_t> BytesReadSoFar() {
#ifdef _WIN32
    return std::nullopt;
#else
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return std::nullopt;
#endif
}

// A WAD of about 1.4 MB named 300 times costs one read of it.
TEST_F(WorldWads, AWadNamed300TimesIsReadOnce) {
    const Bytes big = fixtures::WadFile({Plain("brick", 40, 1024)});
    fixtures::WriteFileBytes(maps_ / "big.wad", big);
    const std::optional<std::int64_t> before = BytesReadSoFar();
    if (!before) {
        GTEST_SKIP() << "this system does not count the bytes a process reads";
    }
    const std::vector<WadFile> wads = Open(Repeated("big.wad", 300));
    const std::int64_t read = *BytesReadSoFar() - *before;
    ASSERT_EQ(wads.size(), 1U);
    EXPECT_EQ(BrickRed(wads), 40);
    EXPECT_GE(read, Size(big));
    EXPECT_LT(read, 2 * Size(big));
}

}  // namespace
}  // namespace lumivex
