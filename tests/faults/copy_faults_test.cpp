// The kernel's copy of the lumps a save passes through unchanged, when it
// cannot be had: refused at once (as between two file systems), stopping
// part of the way with an error, or copying nothing. What it leaves goes
// through the buffer, and the copy is byte for byte what a save of the
// whole loaded map writes.
#include <algorithm>
#include <cerrno>
#include <string>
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

}  // namespace

// Stands in for the C library's copy_file_range in this test program.
extern "C" ssize_t copy_file_range(int in, off_t* in_at, int out, off_t* out_at, size_t length,
                                   unsigned int flags) {
    using Copy = ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned int);
    static const Copy real = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "copy_file_range"));
    ++kernel_copy_calls;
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

}  // namespace
}  // namespace lumivex::fixtures
