// A save that cannot finish never harms an existing target and leaves no
// file behind that a user could take for a map: a missing or unwritable
// folder, a folder as the target, a full disk, and kills at random moments.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "adjust/map_edit.h"
#include "fault_support.h"
#include "fixtures.h"
#include "support/fatal_error.h"
#include "support/file_access.h"
#include "test_support.h"

namespace lumivex::fixtures {
namespace {

namespace fs = std::filesystem;

const std::string kWorld = kFaultWorld;

const Bytes kOldTarget = {'o', 'l', 'd', ' ', 'm', 'a', 'p'};

// A map whose saved copy is well past the limits the tests set.
fs::path WriteInput(const ScratchDir& dir, std::size_t lighting_bytes = 200000) {
    const fs::path input = dir / "in.bsp";
    SmallMap(kWorld).Lump(LUMP_LIGHTING, PatternBytes(lighting_bytes, 5)).WriteTo(input);
    return input;
}

// The same refusal from the workflow itself, as the dialog meets it.
std::string WorkflowSaveMessage(const fs::path& input, const std::string& target) {
    LoadMapForEditing(input.c_str(), "in.bsp");
    return FatalMessageOf(
        [&] { SaveAdjustedMap(12, "night", [&] { return std::optional<std::string>(target); }); });
}

TEST(SaveFaults, TargetFolderMissingOrNotAFolderIsRefused) {
    ScratchDir dir;
    const fs::path input = WriteInput(dir);
    WriteFileBytes(dir / "plain.bsp", kOldTarget);
    struct Case {
        std::string target;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {(dir / "missing" / "out.bsp").string(), "No such file or directory"},
        {(dir / "plain.bsp" / "out.bsp").string(), "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string message = "Error opening " + c.target + ": " + c.reason;
        ExpectCliRefusal(RunCli({"-o", c.target, input.string()}), message);
        EXPECT_EQ(WorkflowSaveMessage(input, c.target), message);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "plain.bsp"}));
        EXPECT_EQ(ReadFileBytes(dir / "plain.bsp"), kOldTarget);
    }
}

TEST(SaveFaults, TargetThatIsAFolderIsRefusedAndKept) {
    ScratchDir dir;
    const fs::path input = WriteInput(dir);
    const fs::path target = dir / "out.bsp";
    fs::create_directory(target);
    WriteFileBytes(target / "inside", kOldTarget);
    const std::string message = "Error opening " + target.string() + ": Is a directory";
    ExpectCliRefusal(RunCli({"-o", target.string(), input.string()}), message);
    EXPECT_EQ(WorkflowSaveMessage(input, target.string()), message);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
    EXPECT_EQ(ReadFileBytes(target / "inside"), kOldTarget);
}

// Permission bits do not stop root, so a save that they must stop runs as
// an unprivileged user when the test runs as root; the scratch folder is
// opened to that user. Nothing when there is no such user to be.
std::optional<ChildOptions> UnprivilegedLimits(const ScratchDir& dir) {
    ChildOptions limits;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr) {
            return std::nullopt;
        }
        limits.user = nobody->pw_uid;
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    }
    return limits;
}

bool CouldNotDropPrivileges(const ChildResult& result) {
    return result.exited && (result.status == 125 || result.status == 127);
}

TEST(SaveFaults, FolderNotWritableKeepsTheOldTarget) {
    ScratchDir dir;
    const std::optional<ChildOptions> unprivileged = UnprivilegedLimits(dir);
    if (!unprivileged) {
        GTEST_SKIP() << "running as root without a 'nobody' user to drop privileges to";
    }
    const ChildOptions& limits = *unprivileged;
    const fs::path input = WriteInput(dir);
    fs::permissions(input, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    const fs::path target = locked / "out.bsp";
    WriteFileBytes(target, kOldTarget);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    const ChildResult result = RunCli({"-o", target.string(), input.string()}, limits);
    if (CouldNotDropPrivileges(result)) {
        GTEST_SKIP() << "cannot run lumivex-cli as an unprivileged user here (status " << result.status
                     << ")";
    }
    ExpectCliRefusal(result, "Error opening " + target.string() + ": Permission denied");
    EXPECT_EQ(ReadFileBytes(target), kOldTarget);
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(locked)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::vector<std::string>{"out.bsp"}));
}

// A save to a link writes the file at the end of its links, beside which
// its temporary file stands, and keeps every link; a dangling link creates
// the file it names. A FIFO is refused and stays a FIFO.
TEST(SaveFaults, LinksAreFollowedAndSpecialFilesRefused) {
    ScratchDir dir;
    const fs::path input = WriteInput(dir);
    ASSERT_EQ(RunCli({"-p", "15", "-o", (dir / "expected.bsp").string(), input.string()}).status, 0);
    const Bytes expected = ReadFileBytes(dir / "expected.bsp");
    fs::create_directory(dir / "other");

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // name, where it leads
        std::string written;                                     // the file the save must write
    };
    const std::vector<Case> cases = {
        {"a link to a file", {{"lx.bsp", "other/x.bsp"}}, "other/x.bsp"},
        {"a dangling link", {{"lx.bsp", "other/new.bsp"}}, "other/new.bsp"},
        {"a chain of links",
         {{"lx.bsp", "l2.bsp"}, {"l2.bsp", (dir / "other/l3.bsp").string()}, {"other/l3.bsp", "x.bsp"}},
         "other/x.bsp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir / "other" / "x.bsp", kOldTarget);
        for (const auto& [name, leads_to] : c.links) {
            fs::create_symlink(leads_to, dir / name);
        }
        const ChildResult result = RunCli({"-p", "15", "-o", (dir / "lx.bsp").string(), input.string()});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFileBytes(dir / c.written), expected);
        for (const auto& [name, leads_to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
            EXPECT_EQ(fs::read_symlink(dir / name), leads_to) << name;
            fs::remove(dir / name);
        }
        fs::remove(dir / "other" / "new.bsp");
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"expected.bsp", "in.bsp", "other"}));
        std::vector<std::string> other;
        for (const auto& entry : fs::directory_iterator(dir / "other")) {
            other.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(other, std::vector<std::string>{"x.bsp"});
    }

    // Saving over the loaded map through its link edits the map, not a copy.
    WriteFileBytes(dir / "other" / "x.bsp", ReadFileBytes(input));
    fs::create_symlink("other/x.bsp", dir / "lx.bsp");
    ASSERT_EQ(RunCli({"-p", "15", "-o", (dir / "lx.bsp").string(), (dir / "lx.bsp").string()}).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "lx.bsp"));
    EXPECT_EQ(ReadFileBytes(dir / "other" / "x.bsp"), expected);

    const fs::path fifo = dir / "pipe.bsp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ExpectCliRefusal(RunCli({"-o", fifo.string(), input.string()}),
                     "Error opening " + fifo.string() + ": Not a regular file");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(dir.Entries(),
              (std::vector<std::string>{"expected.bsp", "in.bsp", "lx.bsp", "other", "pipe.bsp"}));
}

// The new file keeps the replaced one's owner, group and mode (giving a file
// away takes root); a target its user may not write is refused as writing
// it in place would be, even in a folder that user may write.
TEST(SaveFaults, OwnerKeptAndReadOnlyTargetRefused) {
    ScratchDir dir;
    const fs::path input = WriteInput(dir);
    const fs::path target = dir / "out.bsp";
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (nobody != nullptr) {
            WriteFileBytes(target, kOldTarget);
            ASSERT_EQ(chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            ASSERT_EQ(chmod(target.c_str(), 0604), 0);
            ASSERT_EQ(RunCli({"-o", target.string(), input.string()}).status, 0);
            struct stat info {};
            ASSERT_EQ(stat(target.c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, nobody->pw_uid);
            EXPECT_EQ(info.st_gid, nobody->pw_gid);
            EXPECT_EQ(info.st_mode & 07777, 0604u);
            EXPECT_NE(ReadFileBytes(target), kOldTarget);
            fs::remove(target);
        }
    }

    const std::optional<ChildOptions> unprivileged = UnprivilegedLimits(dir);
    if (!unprivileged) {
        GTEST_SKIP() << "running as root without a 'nobody' user to drop privileges to";
    }
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(input, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteFileBytes(target, kOldTarget);
    if (unprivileged->user) {
        ASSERT_EQ(chown(target.c_str(), *unprivileged->user, static_cast<gid_t>(-1)), 0);
    }
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ChildResult result = RunCli({"-o", target.string(), input.string()}, *unprivileged);
    if (CouldNotDropPrivileges(result)) {
        GTEST_SKIP() << "cannot run lumivex-cli as an unprivileged user here (status " << result.status
                     << ")";
    }
    ExpectCliRefusal(result, "Error opening " + target.string() + ": Permission denied");
    EXPECT_EQ(ReadFileBytes(target), kOldTarget);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
}

// What the CLI prints is its result: a summary or a report lost on a full
// device is a failure with the reason, not a success. The reason is the
// failed write's, wherever it came: at the end, in a flush before standard
// error is written (several maps' summaries), or in a long text written
// straight out (the help).
TEST(SaveFaults, StandardOutputThatCannotBeWrittenFailsWithTheReason) {
    ScratchDir dir;
    const fs::path input = WriteInput(dir);
    const std::string cli = BuiltProgram("lumivex-cli").string();
    const std::string twice = "'" + input.string() + "' '" + input.string() + "'";
    const std::vector<std::string> commands = {
        "'" + cli + "' --info '" + input.string() + "'",
        "'" + cli + "' -o '" + (dir / "out.bsp").string() + "' '" + input.string() + "'",
        "'" + cli + "' --version",
        "'" + cli + "' --info " + twice,
        "'" + cli + "' --info --json " + twice,
        "'" + cli + "' --help",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        ExpectCliRefusal(RunChild({"/bin/sh", "-c", command + " > /dev/full"}),
                         "Error writing standard output: No space left on device");
    }
}

// The one failure that leaves an output file: the copy was written, durably,
// before the line that says so was refused. It stays, whole.
TEST(SaveFaults, StandardOutputRefusedAfterASaveKeepsTheCompleteCopy) {
    ScratchDir dir;
    const fs::path input = WriteInput(dir);
    const fs::path reference = dir / "reference.bsp";
    ASSERT_EQ(RunCli({"-b", "1.5", "-o", reference.string(), input.string()}).status, 0);
    const fs::path copy = dir / "ok.bsp";
    const std::string command = "'" + BuiltProgram("lumivex-cli").string() + "' -b 1.5 -o '" + copy.string() +
                                "' '" + input.string() + "' > /dev/full";
    ExpectCliRefusal(RunChild({"/bin/sh", "-c", command}),
                     "Error writing standard output: No space left on device");
    EXPECT_EQ(ReadFileBytes(copy), ReadFileBytes(reference));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "ok.bsp", "reference.bsp"}));
}

TEST(SaveFaults, DiskFullMidWriteKeepsTheOldTargetThroughTheCli) {
    ScratchDir dir;
    const fs::path input = WriteInput(dir);
    const fs::path target = dir / "out.bsp";
    ChildOptions limits;
    limits.file_size = 64 * 1024;
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing target" : "to a new target");
        if (existing) {
            WriteFileBytes(target, kOldTarget);
        }
        ExpectCliRefusal(RunCli({"-o", target.string(), input.string()}, limits),
                         "Error writing " + target.string() + ": File too large");
        if (existing) {
            EXPECT_EQ(ReadFileBytes(target), kOldTarget);
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
            fs::remove(target);
        } else {
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp"}));
        }
    }
}

// In place the target is the map itself: a full disk leaves every map as
// it was and nothing beside it, one map or several.
TEST(SaveFaults, DiskFullMidWriteInPlaceKeepsTheMaps) {
    ChildOptions limits;
    limits.file_size = 64 * 1024;
    for (const std::size_t maps : {1U, 2U}) {
        SCOPED_TRACE(std::to_string(maps) + " maps");
        ScratchDir dir;
        const fs::path first = WriteInput(dir);
        std::vector<std::string> args = {"-b", "1.5", "--in-place", first.string()};
        std::vector<std::string> entries = {"in.bsp"};
        if (maps == 2) {
            fs::copy_file(first, dir / "two.bsp");
            args.push_back((dir / "two").string());
            entries.push_back("two.bsp");
        }
        const Bytes before = ReadFileBytes(first);
        const ChildResult result = RunCli(args, limits);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        const std::string reason = "Error: Error writing " + first.string() + ": File too large\n";
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
                  maps == 1 ? reason : first.string() + ": " + reason);
        for (const std::string& name : entries) {
            EXPECT_EQ(ReadFileBytes(dir / name), before) << name;
        }
        EXPECT_EQ(dir.Entries(), entries);
    }
}

// A disk that fills while the last lumps still wait in the stream's buffer:
// they reach the file only when the save goes back to rewrite the header,
// and that failure too names the system's reason.
TEST(SaveFaults, DiskFullWhileTheBufferedTailIsWrittenGivesTheReason) {
    ScratchDir dir;
    struct Case {
        const char* name;
        std::size_t lighting_bytes;
        bool limit_one_byte_short;  // else a limit of 100 bytes
    };
    const Case cases[] = {
        {"a map that fits in the buffer", 1000, false},
        {"the last byte of a map larger than the buffer", 200000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = WriteInput(dir, c.lighting_bytes);
        const fs::path target = dir / "out.bsp";
        ASSERT_EQ(RunCli({"-o", target.string(), input.string()}).status, 0);
        ChildOptions limits;
        limits.file_size = c.limit_one_byte_short ? static_cast<long long>(fs::file_size(target)) - 1 : 100;
        WriteFileBytes(target, kOldTarget);
        ExpectCliRefusal(RunCli({"-o", target.string(), input.string()}, limits),
                         "Error writing " + target.string() + ": File too large");
        EXPECT_EQ(ReadFileBytes(target), kOldTarget);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
    }
}

// In a death test's child: the limit must not reach this test program.
void SaveUnderFileSizeLimit(const fs::path& input, const fs::path& target, long long limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit file_size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &file_size);
    LoadMapForEditing(input.c_str(), "in.bsp");
    SaveAdjustedMap(15, "night", [&] { return std::optional<std::string>(target.string()); });
}

TEST(SaveFaults, DiskFullMidWriteKeepsTheOldTargetThroughTheWorkflow) {
    ScratchDir dir;
    const fs::path input = WriteInput(dir, 3 << 20);  // past the stream's buffer, so fwrite fails too
    const fs::path target = dir / "out.bsp";
    WriteFileBytes(target, kOldTarget);
    for (const long long limit : {100LL, 2LL << 20}) {
        SCOPED_TRACE(limit);
        EXPECT_FATAL_EXIT(SaveUnderFileSizeLimit(input, target, limit),
                          "Error writing " + target.string() + ": File too large");
        EXPECT_EQ(ReadFileBytes(target), kOldTarget);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
    }
}

// About 24 MB, so that a save takes long enough to be killed inside.
MapBuilder LargeMap() {
    MapBuilder map = SmallMap(kWorld);
    map.Records(LUMP_PLANES, 200000)
        .Records(LUMP_FACES, 200000)
        .Records(LUMP_VERTICES, 300000)
        .Lump(LUMP_LIGHTING, PatternBytes(12u << 20, 11));
    return map;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Any number of saves to one target at once all succeed, and the target is
// always one complete output: no save removes or opens another's temporary.
TEST(SaveFaults, SimultaneousSavesToOneTargetAllSucceed) {
    ScratchDir dir;
    const fs::path input = WriteInput(dir, 4u << 20);
    const fs::path target = dir / "out.bsp";
    const std::array<int, 4> positions = {3, 8, 13, 18};
    std::vector<Bytes> complete;
    for (const int position : positions) {
        ASSERT_EQ(RunCli({"-p", std::to_string(position), "-o", target.string(), input.string()}).status, 0);
        complete.push_back(ReadFileBytes(target));
    }
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ChildOptions quiet;
        quiet.discard_output = true;
        std::vector<std::unique_ptr<ChildProcess>> saves;
        for (const int position : positions) {
            saves.push_back(std::make_unique<ChildProcess>(
                std::vector<std::string>{BuiltProgram("lumivex-cli").string(), "-p", std::to_string(position),
                                         "-o", target.string(), input.string()},
                quiet));
        }
        for (const std::unique_ptr<ChildProcess>& save : saves) {
            ASSERT_TRUE(save->Wait(std::chrono::seconds(20)));
            EXPECT_TRUE(save->result().exited && save->result().status == 0)
                << "status " << save->result().status << ", signal " << save->result().term_signal;
        }
        EXPECT_NE(std::find(complete.begin(), complete.end(), ReadFileBytes(target)), complete.end())
            << "the target is not one complete output";
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.bsp", "out.bsp"}));
    }
}

TEST(SaveFaults, KillAtRandomMomentsDuringASaveLeavesOldOrNewTarget) {
    ScratchDir dir;
    const fs::path input = dir / "big.bsp";
    LargeMap().WriteTo(input);
    const fs::path target = dir / "out.bsp";
    // What a SIGKILL may leave: a hidden file that names the target and ends as no map does.
    const auto is_leftover = [](const std::string& name) {
        const std::string suffix = ".lumivex-save";
        return name.rfind(".out.bsp.", 0) == 0 && name.size() == 9 + 6 + suffix.size() &&
               name.substr(name.size() - suffix.size()) == suffix;
    };

    // The two files a save may complete with, and how long a save takes.
    const std::array<int, 2> positions = {5, 15};
    std::array<Bytes, 2> complete;
    std::chrono::steady_clock::duration save_time{};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const fs::path expected = dir / ("expected" + std::to_string(i) + ".bsp");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(
            RunCli({"-p", std::to_string(positions[i]), "-o", expected.string(), input.string()}).status, 0);
        save_time = std::max(save_time, std::chrono::steady_clock::now() - start);
        complete[i] = ReadFileBytes(expected);
        fs::remove(expected);
    }

    std::mt19937 random(6);
    // A third of the kills come after a save would have finished.
    std::uniform_real_distribution<double> moment(0.0, 1.5 * Seconds(save_time));
    std::optional<Bytes> before;  // nothing at the target at first
    int kept_old = 0;
    int finished = 0;
    constexpr int kIterations = 30;
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        const std::size_t which = static_cast<std::size_t>(iteration) % positions.size();
        const double delay = moment(random);
        SCOPED_TRACE("iteration " + std::to_string(iteration) + ", kill after " + std::to_string(delay) +
                     " s");
        ChildOptions quiet;
        quiet.discard_output = true;
        ChildProcess cli({BuiltProgram("lumivex-cli").string(), "-p", std::to_string(positions[which]), "-o",
                          target.string(), input.string()},
                         quiet);
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        cli.Kill();
        cli.Wait(std::chrono::seconds(20));

        for (const std::string& name : dir.Entries()) {
            EXPECT_TRUE(name == "big.bsp" || name == "out.bsp" || is_leftover(name)) << name;
        }
        std::optional<Bytes> after;
        if (fs::exists(target)) {
            after = ReadFileBytes(target);
        }
        if (after == before) {
            ++kept_old;
        } else {
            EXPECT_TRUE(after == complete[which]) << "the target is neither the old file nor the new one";
            ++finished;
        }
        before = after;
    }
    EXPECT_GT(kept_old, 0) << "no kill landed inside a save";
    EXPECT_GT(finished, 0) << "no save finished before its kill";

    // The next save finishes cleanly beside the leftovers, which it leaves alone:
    // it cannot tell a killed save's file from a running one's.
    std::vector<std::string> leftovers = dir.Entries();
    ASSERT_EQ(RunCli({"-p", "15", "-o", target.string(), input.string()}).status, 0);
    EXPECT_EQ(ReadFileBytes(target), complete[1]);
    if (std::find(leftovers.begin(), leftovers.end(), "out.bsp") == leftovers.end()) {
        leftovers.push_back("out.bsp");
        std::sort(leftovers.begin(), leftovers.end());
    }
    EXPECT_EQ(dir.Entries(), leftovers);
}

bool HoldsATemporaryFile(const ScratchDir& dir) {
    for (const std::string& name : dir.Entries()) {
        if (name.size() > 13 && name.substr(name.size() - 13) == ".lumivex-save") {
            return true;
        }
    }
    return false;
}

// An interrupt mid-save removes the temporary file, then ends the process
// as the signal does; the old target stays.
TEST(SaveFaults, InterruptMidSaveRemovesTheTemporaryFile) {
    ScratchDir dir;
    const fs::path input = dir / "big.bsp";
    LargeMap().WriteTo(input);
    const fs::path target = dir / "out.bsp";
    WriteFileBytes(target, kOldTarget);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        bool landed = false;
        // A save that finishes before the signal comes is tried again.
        for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
            ChildOptions quiet;
            quiet.discard_output = true;
            ChildProcess cli(
                {BuiltProgram("lumivex-cli").string(), "-p", "15", "-o", target.string(), input.string()},
                quiet);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!HoldsATemporaryFile(dir) && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            cli.Signal(signal_number);
            ASSERT_TRUE(cli.Wait(std::chrono::seconds(20)));
            const ChildResult& result = cli.result();
            if (result.exited && result.status == 0) {
                WriteFileBytes(target, kOldTarget);
                continue;
            }
            landed = true;
            EXPECT_TRUE(!result.exited && result.term_signal == signal_number)
                << "status " << result.status << ", signal " << result.term_signal;
        }
        ASSERT_TRUE(landed) << "every save finished before its signal";
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"big.bsp", "out.bsp"}));
        EXPECT_EQ(ReadFileBytes(target), kOldTarget);
    }
}

}  // namespace
}  // namespace lumivex::fixtures
