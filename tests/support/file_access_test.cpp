/*
 * Exercises the file helpers on real files in a scratch folder, comparing bytes, folder listings
 * and the exact text of each fatal message. Loading and plain writing are tried one call at a
 * time. The Replace fixture follows a save through its order of calls, MustBeginReplace, MustWrite
 * and MustFinishReplace, and checks that the target keeps its old bytes whenever the save stops
 * early. The ExpandPath tests share the global detail::qdir, so their order matters: those that
 * expect it empty must run before the one that sets it.
 */
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "support/fatal_error.h"
#include "support/file_access.h"
#include "support/qdir.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::Bytes;
using fixtures::FatalMessageOf;
using fixtures::ReadFileBytes;
using fixtures::ScratchDir;
using fixtures::WriteFileBytes;

TEST(ExpandPath, RefusesEveryPathWhileTheBaseIsEmpty) {
    // The list mixes relative, rooted, drive and empty paths, so the base has to be checked before
    // the form of the path is looked at; an absolute path gets no exception.
    for (const char* path : {"maps/a.wad", "/abs/a.wad", "\\a.wad", "c:a.wad", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FatalMessageOf([&] { ExpandPath(path); }), "ExpandPath called without qdir set");
    }
}

TEST(ExpandPath, WithABaseKeepsAbsolutePathsAndPrefixesRelativeOnes) {
    // Nothing in this test puts the base back, so within one process a test that needs it empty
    // has to come earlier.
    detail::qdir = "/game/";
    const char* absolute[] = {"/etc/x", "\\x", "c:x"};
    for (const char* path : absolute) {
        // EXPECT_EQ on two char pointers compares addresses, not text, so an equal copy would fail
        // here.
        EXPECT_EQ(ExpandPath(path), path) << "the very same pointer for " << path;
    }
    // The base "/game/" occurs in the middle of this relative path. That is enough for the path to
    // come back without a prefix, though as a copy at another address, while "maps/x", which lacks
    // it, becomes "/game/maps/x".
    const char* containing = "mod/game/x.txt";
    const char* copy = ExpandPath(containing);
    EXPECT_NE(copy, containing);
    EXPECT_STREQ(copy, containing);
    EXPECT_STREQ(ExpandPath("maps/x"), "/game/maps/x");
}

// GoogleTest runs suites whose names end in DeathTest before the others, so this one still finds
// the base empty although it stands below the test that sets it. Renaming the suite would lose
// that.
TEST(ExpandPathDeathTest, ExitsWithStatusOne) {
    EXPECT_FATAL_EXIT(ExpandPath("x"), "ExpandPath called without qdir set");
}

TEST(DuplicateString, StopsAtTheFirstNul) {
    const char text[] = "sky\0name";
    EXPECT_EQ(DuplicateString(text), "sky");
    EXPECT_EQ(DuplicateString(""), "");
}

TEST(LoadWholeFile, LoadsEveryByteAndAddsANul) {
    ScratchDir dir;
    // The zero bytes inside make a string comparison stop after 'a', hence memcmp over all 5
    // bytes. The added NUL lies at index 5, one past the returned length.
    const Bytes content = {'a', 0, 'b', 0, 0xFF};
    WriteFileBytes(dir / "f", content);
    std::unique_ptr<char[]> block;
    ASSERT_EQ(LoadWholeFile((dir / "f").c_str(), block), 5);
    EXPECT_EQ(std::memcmp(block.get(), content.data(), 5), 0);
    EXPECT_EQ(block[5], '\0');

    WriteFileBytes(dir / "empty", {});
    // The block from the first load is passed in again and replaced. Even for length 0 it holds
    // one byte, the NUL, so callers can read it as an empty string.
    ASSERT_EQ(LoadWholeFile((dir / "empty").c_str(), block), 0);
    EXPECT_EQ(block[0], '\0');
}

TEST(LoadWholeFile, RefusesWhatIsNotARegularFile) {
    ScratchDir dir;
    const std::string missing = (dir / "missing.bsp").string();
    const std::string folder = dir.path().string();
    std::unique_ptr<char[]> block;
    EXPECT_EQ(FatalMessageOf([&] { LoadWholeFile(missing.c_str(), block); }),
              "Error opening " + missing + ": No such file or directory");
    EXPECT_EQ(FatalMessageOf([&] { LoadWholeFile(folder.c_str(), block); }),
              "Error opening " + folder + ": Is a directory");
#ifdef _WIN32
    // No FIFOs in the file system here; the null device stands for the devices.
    EXPECT_EQ(FatalMessageOf([&] { LoadWholeFile("NUL", block); }), "Error opening NUL: Not a regular file");
#else
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends. The
    // refusal therefore has to come before a blocking open or a read to the end, or this test
    // would hang.
    const std::string fifo = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(FatalMessageOf([&] { LoadWholeFile(fifo.c_str(), block); }),
              "Error opening " + fifo + ": Not a regular file");
    EXPECT_EQ(FatalMessageOf([&] { LoadWholeFile("/dev/zero", block); }),
              "Error opening /dev/zero: Not a regular file");
#endif
}

TEST(LoadWholeFileDeathTest, MissingFileExitsWithStatusOne) {
    EXPECT_FATAL_EXIT(
        {
            std::unique_ptr<char[]> block;
            LoadWholeFile("/nonexistent/a.bsp", block);
        },
        "Error opening /nonexistent/a.bsp: No such file or directory");
}

TEST(FileLength, LeavesThePositionWhereItWas) {
    ScratchDir dir;
    WriteFileBytes(dir / "f", {1, 2, 3, 4, 5, 6});
    std::FILE* stream = MustOpenRead((dir / "f").c_str());
    char two[2];
    MustRead(stream, two, 2);
    // Two of the six bytes are read by now. The next read must give 3; a position left at the end
    // would make it fail, and one set back to the start would give 1.
    EXPECT_EQ(FileLength(stream), 6);
    char next;
    MustRead(stream, &next, 1);
    EXPECT_EQ(next, 3);
    MustRead(stream, &next, 0);
    char rest[8];
    // After the 3 only three bytes are left, and the read of zero bytes took none, so asking for 4
    // comes up short and is fatal instead of returning a partial result.
    EXPECT_EQ(FatalMessageOf([&] { MustRead(stream, rest, 4); }), "File read failure");
    std::fclose(stream);
}

TEST(MustOpenWrite, ReportsThePathAndTheReason) {
    EXPECT_EQ(FatalMessageOf([] { MustOpenWrite("/nonexistent/out.bsp"); }),
              "Error opening /nonexistent/out.bsp: No such file or directory");
}

#ifndef _WIN32  // Windows has no always-full device.
TEST(MustWrite, ReportsAFullDeviceWithThePath) {
    std::FILE* stream = MustOpenWrite("/dev/full");
    // Without a buffer the byte goes to the device at once, so the error belongs to MustWrite and
    // not to a later flush. MustWrite is given only the stream, so the path in its message has to
    // be remembered from MustOpenWrite.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const char byte = 1;
    EXPECT_EQ(FatalMessageOf([&] { MustWrite(stream, &byte, 1); }),
              "Error writing /dev/full: No space left on device");
    std::fclose(stream);
}
#endif

// The replacement never touches the target before the new file is complete.
class Replace : public ::testing::Test {
  protected:
    ScratchDir dir;
    // Members are initialized in the order they are declared, so dir has to stay above target,
    // which is built from it.
    std::string target = (dir / "map.bsp").string();
    Bytes original = {9, 8, 7, 6};

    void SetUp() override { WriteFileBytes(target, original); }

    // A complete save. A fatal error in any of the three calls ends it there, which is how the
    // tests below reach the states in between.
    void WriteAll(const Bytes& bytes) {
        std::FILE* stream = MustBeginReplace(target.c_str());
        MustWrite(stream, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        MustFinishReplace(stream);
    }
};

TEST_F(Replace, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    WriteAll({1, 2, 3});
    EXPECT_EQ(ReadFileBytes(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.bsp"});
}

#ifndef _WIN32  // Windows files have no permission bits to keep.
TEST_F(Replace, KeepsThePermissionsOfTheFileItReplaces) {
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    WriteAll({1});
    // The save puts a new file under the old name, so the mode has to be carried over. The mask
    // 0777 drops the file type bits that st_mode also holds.
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}
#endif

// The temporary file of another save to the same target, running or killed,
// is that save's own: this save neither removes nor opens it.
TEST_F(Replace, LeavesAnotherSavesTemporaryFileAlone) {
    // The second is the one name every save of an earlier version used.
    const std::vector<std::string> others = {".map.bsp.Ab12Cd.lumivex-save", ".map.bsp.lumivex-save"};
    for (const std::string& other : others) {
        WriteFileBytes(dir / other, {0xDE, 0xAD});
    }
    WriteAll({5});
    EXPECT_EQ(ReadFileBytes(target), (Bytes{5}));
    for (const std::string& other : others) {
        EXPECT_EQ(ReadFileBytes(dir / other), (Bytes{0xDE, 0xAD})) << other;
    }
    // This expects the names in byte order: '.' sorts before 'm', and the 'A' of the first name
    // before the 'l' of the second.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{others[0], others[1], "map.bsp"}));
}

// While a save runs its temporary file is hidden, names the target, ends
// as no map does and fits the folder's name limit, even for the longest names.
TEST_F(Replace, TemporaryFileIsHiddenNamedAfterTheTargetAndFitsTheNameLimit) {
    const std::string suffix = ".lumivex-save";
#ifdef _WIN32
    const std::vector<std::size_t> lengths = {7};  // a whole path holds 260 characters here
#else
    // 7 fits whole; 250 and 255 are valid names themselves but too long once the 21 added
    // characters are counted.
    const std::vector<std::size_t> lengths = {7, 250, 255};
#endif
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        ScratchDir folder;
        const std::string name = length == 7 ? "map.bsp" : std::string(length, 'n');
        const std::string path = (folder / name).string();
        std::FILE* stream = MustBeginReplace(path.c_str());
        // Listed before the finish, while the temporary name still exists. The folder is new for
        // each length and the target is not there yet, so the one entry must be the temporary
        // file.
        const std::vector<std::string> during = folder.Entries();
        const char byte = 1;
        MustWrite(stream, &byte, 1);
        MustFinishReplace(stream);
        ASSERT_EQ(during.size(), 1u);
        const std::string& temporary = during[0];
        EXPECT_LE(temporary.size(), 255u) << temporary;
        EXPECT_EQ(temporary.front(), '.');
        EXPECT_EQ(temporary.substr(temporary.size() - suffix.size()), suffix);
        // ".", the name (cut where it must be), ".", six letters or digits, the suffix.
        const std::size_t kept = std::min<std::size_t>(name.size(), 255 - 21);
        EXPECT_EQ(temporary.substr(1, kept + 1), name.substr(0, kept) + ".") << temporary;
        EXPECT_EQ(temporary.size(), 1 + kept + 1 + 6 + suffix.size()) << temporary;
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{name});
        EXPECT_EQ(ReadFileBytes(path), (Bytes{1}));
    }
}

TEST_F(Replace, UnwritableFolderLeavesTheTargetUntouched) {
#ifdef _WIN32
    // Folder permissions are not POSIX modes here; a file's child is no folder either.
    constexpr bool may_write_anywhere = true;
#else
    const bool may_write_anywhere = geteuid() == 0;
#endif
    if (may_write_anywhere) {
        // root writes anywhere; take the folder away by making it a file's child instead.
        const std::string inside = (dir / "map.bsp" / "x.bsp").string();
#ifdef _WIN32
        const std::string reason = "No such file or directory";  // all Windows says of it
#else
        const std::string reason = "Not a directory";
#endif
        EXPECT_EQ(FatalMessageOf([&] { MustBeginReplace(inside.c_str()); }),
                  "Error opening " + inside + ": " + reason);
    } else {
#ifndef _WIN32
        // Mode 0500 forbids new entries in the folder, while the target itself stays writable. The
        // save fails because its temporary file belongs in the same folder, yet the message names
        // the target.
        ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
        EXPECT_EQ(FatalMessageOf([&] { WriteAll({1}); }), "Error opening " + target + ": Permission denied");
        // Write permission has to come back before the folder's contents can be removed.
        chmod(dir.path().c_str(), 0700);
#endif
    }
    EXPECT_EQ(ReadFileBytes(target), original);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.bsp"});
}

// What a save may not replace stays as it is: something that is not a
// regular file, and a file this user may not write (root writes any file).
TEST_F(Replace, RefusesWhatItMayNotReplace) {
#ifdef _WIN32
    const std::string special = "NUL";
#else
    const std::string special = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
#endif
    EXPECT_EQ(FatalMessageOf([&] { MustBeginReplace(special.c_str()); }),
              "Error opening " + special + ": Not a regular file");

#ifndef _WIN32
    if (geteuid() == 0) {
        return;
    }
#endif
    // The folder is still writable, so a rename over the target would succeed. The refusal has to
    // come from checking the target's own permission.
    ASSERT_EQ(chmod(target.c_str(), S_IREAD), 0);
    EXPECT_EQ(FatalMessageOf([&] { WriteAll({1}); }), "Error opening " + target + ": Permission denied");
    // Windows does not delete a read-only file, so the write bit is set again once the message is
    // checked.
    chmod(target.c_str(), S_IREAD | S_IWRITE);
    EXPECT_EQ(ReadFileBytes(target), original);
}

TEST_F(Replace, TargetThatIsAFolderIsRefused) {
    const std::string folder = (dir / "sub").string();
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    EXPECT_EQ(FatalMessageOf([&] { MustBeginReplace(folder.c_str()); }),
              "Error opening " + folder + ": Is a directory");
}

#ifndef _WIN32  // No file size limit to set on Windows.
TEST_F(Replace, FileSizeLimitLeavesTheTargetUntouchedAndNoTemporaryFile) {
    struct sigaction ignore {
    }, previous{};
    // SIGXFSZ ends the process by default. With the signal ignored, the write that passes the
    // limit fails with an error that can be reported.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. The save of 1048576 bytes runs far past 4096.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);

    const std::string message = FatalMessageOf([&] { WriteAll(Bytes(1 << 20, 0x55)); });

    // The limit holds for the whole process, so it is lifted before the checks, whose output may
    // go to a file too.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(message, "Error writing " + target + ": File too large");
    EXPECT_EQ(ReadFileBytes(target), original);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.bsp"});
}
#endif

TEST_F(Replace, FatalErrorMidWriteRemovesTheTemporaryFile) {
    std::FILE* stream = MustBeginReplace(target.c_str());
    const char byte = 1;
    MustWrite(stream, &byte, 1);
    // This error has nothing to do with the save, so the temporary file must be removed by what
    // runs on every fatal error. The stream is not used after it.
    FatalMessageOf([] { FatalError("something else went wrong"); });
    EXPECT_EQ(ReadFileBytes(target), original);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.bsp"});
}

}  // namespace
}  // namespace lumivex
