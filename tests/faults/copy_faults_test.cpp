// The kernel's copy of the lumps a save passes through unchanged, when it
// cannot be had: refused at once (as between two file systems), stopping
// part of the way with an error, or copying nothing. What it leaves goes
// through the buffer, and the copy is byte for byte what a save of the
// whole loaded map writes. And the map's file changed by another program
// while the copy is under way.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include "adjust/map_edit.h"
#include "fault_support.h"
#include "fixtures.h"
#include "test_support.h"

namespace {

enum class KernelCopy { kPassedOn, kRefused, kStopsPartWay, kCopiesNothing };
KernelCopy kernel_copy = KernelCopy::kPassedOn;
int kernel_copy_calls = 0;
// Run once, at the next call, before the copy it asks for.
std::function<void()> before_kernel_copy;

}  // namespace

// Stands in for the C library's copy_file_range in this test program.
extern "C" ssize_t copy_file_range(int in, off_t* in_at, int out, off_t* out_at, size_t length,
                                   unsigned int flags) {
    using Copy = ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned int);
    static const Copy real = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "copy_file_range"));
    ++kernel_copy_calls;
    if (before_kernel_copy) {
        std::exchange(before_kernel_copy, nullptr)();
    }
    switch (kernel_copy) {
        case KernelCopy::kRefused: errno = EXDEV; return -1;
        case KernelCopy::kCopiesNothing: return 0;
        case KernelCopy::kStopsPartWay:
            if (kernel_copy_calls % 3 == 0) {
                errno = EIO;
                return -1;
            }
            return real(in, in_at, out, out_at, std::min<size_t>(length, 1000), flags);
        case KernelCopy::kPassedOn: break;
    }
    return real(in, in_at, out, out_at, length, flags);
}

namespace lumivex::fixtures {
namespace {

TEST(CopyFaults, CopyTheKernelCannotMakeGoesThroughTheBuffer) {
    ScratchDir dir;
    const std::string in = (dir / "in.bsp").string();
    SmallMap(kFaultWorld)
        .Lump(LUMP_TEXTURES, TextureLump({4}, PatternBytes(300000, 5)))
        .Lump(LUMP_VISIBILITY, PatternBytes(5000, 6))
        .Records(LUMP_FACES, 3000)
        .Gap(3)
        .WriteTo(in);
    const std::string whole = (dir / "whole.bsp").string();
    LoadMapForEditing(in.c_str(), "in.bsp");
    ASSERT_TRUE(SaveAdjustedMap(13, "night", [&] { return std::optional<std::string>(whole); }));

    const std::pair<const char*, KernelCopy> cases[] = {
        {"passed on", KernelCopy::kPassedOn},
        {"refused", KernelCopy::kRefused},
        {"stops part of the way", KernelCopy::kStopsPartWay},
        {"copies nothing", KernelCopy::kCopiesNothing},
    };
    const std::string once = (dir / "once.bsp").string();
    for (const auto& [name, behaviour] : cases) {
        SCOPED_TRACE(name);
        kernel_copy = behaviour;
        kernel_copy_calls = 0;
        LoadMapForOneSave(in.c_str(), "in.bsp");
        SaveAdjustedMapAndRelease(13, "night", once);
        kernel_copy = KernelCopy::kPassedOn;
        EXPECT_GT(kernel_copy_calls, 0) << "the kernel was never asked";
        EXPECT_EQ(ReadFileBytes(once), ReadFileBytes(whole));
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "once.bsp", "whole.bsp"}));
    }
}

// A map written to or replaced by another program while its lumps are
// copied would give a copy of two maps: the save fails, the target keeps
// its old bytes, and no temporary file is left. A map loaded whole holds
// every byte it writes and saves as loaded whatever happens to its file.
TEST(CopyFaults, MapChangedWhileItsLumpsAreCopiedIsNeverWritten) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    const std::string in = (dir / "in.bsp").string();
    const std::string target = (dir / "out.bsp").string();
    const Bytes old_target = {'o', 'l', 'd'};
    const auto write_map = [&] {
        SmallMap(kFaultWorld)
            .Lump(LUMP_TEXTURES, TextureLump({4}, PatternBytes(300000, 5)))
            .Lump(LUMP_VISIBILITY, PatternBytes(5000, 6))
            .WriteTo(in);
        // Written long ago, as a map usually is, so a write now shows in its time.
        fs::last_write_time(in, fs::last_write_time(in) - std::chrono::hours(1));
    };
    write_map();
    const std::string reference = (dir / "reference.bsp").string();
    LoadMapForEditing(in.c_str(), "in.bsp");
    ASSERT_TRUE(SaveAdjustedMap(13, "night", [&] { return std::optional<std::string>(reference); }));
    const Bytes saved = ReadFileBytes(reference);
    fs::remove(reference);

    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"rewritten in place at the same size",
         [&] {
             std::fstream file(in, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(-1000, std::ios::end);
             file.write(std::string(1000, '\x5a').data(), 1000);
         }},
        {"grown", [&] { std::ofstream(in, std::ios::app | std::ios::binary) << std::string(4096, 'x'); }},
        {"replaced by a rename",
         [&] {
             fs::copy_file(in, dir / "new.bsp");
             fs::rename(dir / "new.bsp", in);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_map();
        WriteFileBytes(target, old_target);
        LoadMapForOneSave(in.c_str(), "in.bsp");
        before_kernel_copy = c.change;
        EXPECT_EQ(FatalMessageOf([&] { SaveAdjustedMapAndRelease(13, "night", target); }),
                  in + " changed while it was being saved; nothing was written");
        EXPECT_FALSE(before_kernel_copy) << "the map was never changed during the copy";
        before_kernel_copy = nullptr;
        ReleaseMap();
        EXPECT_EQ(ReadFileBytes(target), old_target);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));

        write_map();
        LoadMapForEditing(in.c_str(), "in.bsp");
        c.change();
        SaveAdjustedMapAndRelease(13, "night", target);
        EXPECT_EQ(ReadFileBytes(target), saved);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
    }
}

// The trailer is copied from the map's file too, after the lumps: a change
// while it is copied is caught as one during the lumps' copy is.
TEST(CopyFaults, MapChangedWhileItsTrailerIsCopiedIsNeverWritten) {
    ScratchDir dir;
    const std::string in = (dir / "in.bsp").string();
    const std::string target = (dir / "out.bsp").string();
    // The only range long enough for the kernel's copy is the BSPX lump's.
    SmallMap(kFaultWorld).Bspx({{"UNKNOWN", PatternBytes(200000, 9), std::nullopt}}).WriteTo(in);
    std::filesystem::last_write_time(in, std::filesystem::last_write_time(in) - std::chrono::hours(1));
    LoadMapForOneSave(in.c_str(), "in.bsp");
    before_kernel_copy = [&] {
        std::fstream file(in, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-100, std::ios::end);
        file.write(std::string(100, '\x5a').data(), 100);
    };
    EXPECT_EQ(FatalMessageOf([&] { SaveAdjustedMapAndRelease(13, "night", target); }),
              in + " changed while it was being saved; nothing was written");
    EXPECT_FALSE(before_kernel_copy) << "the map was never changed during the copy";
    before_kernel_copy = nullptr;
    ReleaseMap();
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp"}));
}

}  // namespace
}  // namespace lumivex::fixtures
