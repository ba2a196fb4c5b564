// The last steps of a save: every byte is written, the header is to be
// written again and the file renamed over the target. A failure there, too,
// leaves the old target and no temporary file.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "adjust/map_edit.h"
#include "fault_support.h"
#include "fixtures.h"
#include "support/file_access.h"
#include "test_support.h"

namespace {

// What happens when the save seeks back to its header.
enum class AtHeader { kPassOn, kFailTheSeek, kTurnTargetIntoAFolder };
AtHeader at_header = AtHeader::kPassOn;
std::string armed_target;

// Folder syncs seen while armed: the folder's inode, and what the target
// held at that moment.
struct FolderSync {
    ino_t folder;
    std::optional<lumivex::fixtures::Bytes> target;
};
bool recording_syncs = false;
std::vector<FolderSync> folder_syncs;

}  // namespace

// Stands in for the C library's fsync in this test program; it records the
// syncs of folders while a test asks for it.
extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    if (recording_syncs && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        FolderSync sync{info.st_ino, std::nullopt};
        if (std::filesystem::is_regular_file(armed_target)) {
            sync.target = lumivex::fixtures::ReadFileBytes(armed_target);
        }
        folder_syncs.push_back(sync);
    }
    return real(fd);
}

// Stands in for the C library's fseek in this test program; unarmed, it only passes on.
extern "C" int fseek(FILE* stream, long offset, int whence) {
    using Seek = int (*)(FILE*, long, int);
    static const Seek real = reinterpret_cast<Seek>(dlsym(RTLD_NEXT, "fseek"));
    const AtHeader action = at_header;
    at_header = AtHeader::kPassOn;
    if (action == AtHeader::kFailTheSeek) {
        errno = ESPIPE;
        return -1;
    }
    if (action == AtHeader::kTurnTargetIntoAFolder) {
        std::filesystem::remove(armed_target);
        std::filesystem::create_directory(armed_target);
        lumivex::fixtures::WriteFileBytes(std::filesystem::path(armed_target) / "inside", {1, 2, 3});
    }
    return real(stream, offset, whence);
}

namespace lumivex::fixtures {
namespace {

namespace fs = std::filesystem;

TEST(ReplaceFaults, FailureAfterTheLastByteKeepsTheOldTargetAndRemovesTheTemporaryFile) {
    struct Case {
        const char* name;
        AtHeader action;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"seek back fails", AtHeader::kFailTheSeek, "Error writing %s: Illegal seek"},
        {"target became a folder", AtHeader::kTurnTargetIntoAFolder, "Error replacing %s: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path input = dir / "in.bsp";
        SmallMap(kFaultWorld).WriteTo(input);
        const fs::path target = dir / "out.bsp";
        const Bytes old_target = {'o', 'l', 'd'};
        WriteFileBytes(target, old_target);
        LoadMapForEditing(input.c_str(), "in.bsp");

        armed_target = target.string();
        at_header = c.action;
        const std::string message = FatalMessageOf([&] {
            SaveAdjustedMap(12, "night", [&] { return std::optional<std::string>(target.string()); });
        });
        std::string expected = c.reason;
        expected.replace(expected.find("%s"), 2, target.string());
        EXPECT_EQ(message, expected);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
        if (c.action == AtHeader::kFailTheSeek) {
            EXPECT_EQ(ReadFileBytes(target), old_target);
        } else {
            EXPECT_EQ(ReadFileBytes(target / "inside"), (Bytes{1, 2, 3}));
        }
    }
}

// A save is reported only once its rename is on the disk: the target's
// folder is synced after the rename.
TEST(ReplaceFaults, FolderIsSyncedAfterTheRename) {
    ScratchDir dir;
    const fs::path input = dir / "in.bsp";
    SmallMap(kFaultWorld).WriteTo(input);
    const fs::path target = dir / "out.bsp";
    WriteFileBytes(target, {'o', 'l', 'd'});
    LoadMapForEditing(input.c_str(), "in.bsp");

    armed_target = target.string();
    folder_syncs.clear();
    recording_syncs = true;
    SaveAdjustedMap(12, "night", [&] { return std::optional<std::string>(target.string()); });
    recording_syncs = false;

    struct stat folder {};
    ASSERT_EQ(stat(dir.path().c_str(), &folder), 0);
    ASSERT_EQ(folder_syncs.size(), 1u);
    EXPECT_EQ(folder_syncs[0].folder, folder.st_ino);
    EXPECT_EQ(folder_syncs[0].target, std::optional<Bytes>(ReadFileBytes(target)))
        << "synced before the rename";
}

}  // namespace
}  // namespace lumivex::fixtures
