// Inputs that are not what they seem: a folder, a FIFO or a device is
// refused at once without reading, and a file that shrinks between taking
// its length and reading it ends with "File read failure".
#include <cstdio>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "adjust/map_edit.h"
#include "bsp/map_store.h"
#include "fault_support.h"
#include "fixtures.h"
#include "test_support.h"

namespace {

// What happens to the file being read right after its length was taken:
// the load seeks back to the start, and this runs just after that seek.
struct ArmedChange {
    ino_t inode = 0;
    std::string path;
    off_t shrink_to = -1;  // truncate to this length, or unlink when negative
};
ArmedChange armed_change;

void Arm(const std::string& path, off_t shrink_to) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    armed_change = ArmedChange{info.st_ino, path, shrink_to};
}

}  // namespace

// Stands in for the C library's fseeko in this test program, so that a
// file can change at the one moment that matters. Unarmed, it only passes on.
extern "C" int fseeko(FILE* stream, off_t offset, int whence) {
    using Seek = int (*)(FILE*, off_t, int);
    static const Seek real = reinterpret_cast<Seek>(dlsym(RTLD_NEXT, "fseeko"));
    const int result = real(stream, offset, whence);
    struct stat info {};
    if (whence == SEEK_SET && armed_change.inode != 0 && fstat(fileno(stream), &info) == 0 &&
        info.st_ino == armed_change.inode) {
        const ArmedChange change = armed_change;
        armed_change = ArmedChange{};
        if (change.shrink_to < 0 ? unlink(change.path.c_str()) != 0
                                 : truncate(change.path.c_str(), change.shrink_to) != 0) {
            std::perror(change.path.c_str());
        }
    }
    return result;
}

namespace lumivex::fixtures {
namespace {

namespace fs = std::filesystem;

const std::string kWorld = "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n";

// A small file is read whole into the stream's buffer while its length is
// taken; a larger one is read from the file itself.
MapBuilder LargerThanTheStreamBuffer() {
    return SmallMap(kWorld).Lump(LUMP_LIGHTING, PatternBytes(1 << 16, 3));
}

TEST(LoadFaults, InputThatShrinksBeforeTheReadEndsWithFileReadFailure) {
    ScratchDir dir;
    const fs::path input = dir / "in.bsp";
    const Bytes image = LargerThanTheStreamBuffer().Build();
    for (const off_t shrink_to : {off_t{0}, off_t{BSP_HEADER_SIZE}, static_cast<off_t>(image.size() - 1)}) {
        SCOPED_TRACE(shrink_to);
        WriteFileBytes(input, image);
        EXPECT_FATAL_EXIT(
            {
                Arm(input.string(), shrink_to);
                LoadMapForEditing(input.c_str(), "in.bsp");
            },
            "File read failure");
    }
}

TEST(LoadFaults, InputRemovedAfterItWasOpenedStillLoadsWhole) {
    ScratchDir dir;
    const fs::path input = dir / "in.bsp";
    const MapBuilder map = LargerThanTheStreamBuffer();
    map.WriteTo(input);
    Arm(input.string(), -1);
    LoadMapForEditing(input.c_str(), "in.bsp");
    EXPECT_FALSE(fs::exists(input));
    EXPECT_EQ(sky_text, "desert");
    ASSERT_EQ(bsp_data.lighting_size, static_cast<std::int32_t>(map.LumpBytes(LUMP_LIGHTING).size()));
    EXPECT_TRUE(std::equal(map.LumpBytes(LUMP_LIGHTING).begin(), map.LumpBytes(LUMP_LIGHTING).end(),
                           bsp_data.lighting.get()));
}

TEST(LoadFaults, InputThatIsNoRegularFileIsRefusedWithoutReading) {
    ScratchDir dir;
    const fs::path folder = dir / "folder.bsp";
    fs::create_directory(folder);
    const fs::path fifo = dir / "fifo.bsp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path target = dir / "out.bsp";
    struct Case {
        std::string input;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {folder.string(), "Is a directory"},
        {fifo.string(), "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ChildOptions limits;
        limits.timeout = std::chrono::seconds(10);
        const std::string message = "Error opening " + c.input + ": " + c.reason;
        ExpectCliRefusal(RunCli({"-o", target.string(), c.input}, limits), message);
        const ChildResult info = RunCli({"--info", c.input}, limits);
        EXPECT_FALSE(info.timed_out);
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(info.err, c.input + ": " + ConsoleErrorLine(message));
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"fifo.bsp", "folder.bsp"}));
    }
}

}  // namespace
}  // namespace lumivex::fixtures
