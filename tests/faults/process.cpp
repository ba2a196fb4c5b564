/*
 * Forks and executes a program for the fault tests, then turns its end into a result they can
 * check. RunChild prepares pipes and arguments, applies the limits inside the child, and drains
 * both outputs until they close or the deadline passes, then reaps the process. RunCli adds the
 * path of the tool in front of the arguments. StartCli returns at once with a running process,
 * which has no deadline and must still be reaped, for instance by WaitSucceeded.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fatal_error.h"

namespace lumivex::testing {

namespace {

// The pointers borrow the strings' storage, so argv must outlive the result and stay unchanged.
// execv finds the end by the final null.
std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const std::string& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, before exec: only async-signal-safe calls.
void ApplyLimits(const ChildLimits& limits) {
    if (limits.file_size) {
        // An ignored signal stays ignored across exec, so this reaches the program under test.
        std::signal(SIGXFSZ, SIG_IGN);  // a failed write reports EFBIG instead
        const rlimit limit{static_cast<rlim_t>(*limits.file_size), static_cast<rlim_t>(*limits.file_size)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (limits.address_space) {
        const rlimit limit{static_cast<rlim_t>(*limits.address_space),
                           static_cast<rlim_t>(*limits.address_space)};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (limits.user) {
        // Groups go first, because after setuid the process may no longer change them. The user's
        // number also serves as the group's.
        if (setgroups(0, nullptr) != 0 || setgid(*limits.user) != 0 || setuid(*limits.user) != 0) {
            _exit(125);
        }
    }
}

// Takes at most 4096 bytes a call, so longer output needs several rounds of the caller's loop. End
// of file or an error other than EINTR closes the stream.
void ReadAvailable(int fd, std::string& into, bool& open) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        open = false;
    }
}

}  // namespace

std::filesystem::path CliPath() {
    const char* dir = std::getenv("LUMIVEX_BIN_DIR");
    if (dir == nullptr) {
        throw std::runtime_error("LUMIVEX_BIN_DIR is not set");
    }
    return std::filesystem::path(dir) / "lumivex-cli";
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildLimits& limits) {
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec drops the original descriptors in the new program; the copies made by dup2 do
    // not inherit the flag.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Built before the fork, since allocating memory is not async-signal-safe.
    std::vector<char*> args = ArgvOf(argv);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        ApplyLimits(limits);
        execv(args[0], args.data());
        _exit(127);
    }
    // While the parent held a write end, its reads would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);

    ChildResult result;
    bool out_open = true;
    bool err_open = true;
    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    while (out_open || err_open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        // poll skips negative descriptors. A finished pipe would otherwise report POLLHUP at once
        // each time and make the loop spin.
        fds[0].fd = out_open ? out_pipe[0] : -1;
        fds[1].fd = err_open ? err_pipe[0] : -1;
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        if (out_open && (fds[0].revents & (POLLIN | POLLHUP)) != 0) {
            ReadAvailable(out_pipe[0], result.out, out_open);
        }
        if (err_open && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            ReadAvailable(err_pipe[0], result.err, err_open);
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    // A child killed at the deadline normally gives exited false, status -1 and term_signal 9.
    result.exited = WIFEXITED(wait_status);
    result.status = result.exited ? WEXITSTATUS(wait_status) : -1;
    result.term_signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    return result;
}

ChildResult RunCli(const std::vector<std::string>& args, const ChildLimits& limits) {
    std::vector<std::string> argv = {CliPath().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv, limits);
}

pid_t StartCli(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {CliPath().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers = ArgvOf(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        // With no reader, a pipe could fill and block the child; the null device cannot.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    return pid;
}

bool WaitSucceeded(pid_t pid) {
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as failure, as does any nonzero status, including 127 from a failed
    // exec.
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

const char* const kFaultWorld =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n"
    "{\n\"classname\" \"light\"\n\"_light\" \"200\"\n}\n";

void ExpectCliRefusal(const ChildResult& result, const std::string& message) {
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited) << "killed by signal " << result.term_signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, FormatConsoleError(message));
    EXPECT_EQ(result.out, "");
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace lumivex::testing
