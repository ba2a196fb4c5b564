/*
 * Starts a program with fork and exec, gathers its output through non-blocking pipes and reaps it
 * with waitpid. The constructor returns only when the exec has succeeded or failed, so started()
 * does not change afterwards. Wait then both drains the pipes and looks for the child's end; it
 * alone sets ended_, which keeps later signals from a pid already reaped. RunChild joins these
 * steps under a time limit, and RunCli adds the path of lumivex-cli and evens out a Windows
 * build's line ends.
 */
#include "child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace lumivex::fixtures {

namespace {

using namespace std::chrono_literals;

// The pointers borrow the strings' own storage, so words must outlive them unchanged. The closing
// null is how exec finds the end of the list.
std::vector<char*> PointersTo(const std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (const std::string& word : words) {
        pointers.push_back(const_cast<char*>(word.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, before exec: only async-signal-safe calls.
void ApplyOptions(const ChildOptions& options) {
    if (options.file_size) {
        std::signal(SIGXFSZ, SIG_IGN);  // a failed write reports EFBIG instead
        // Soft and hard limit are the same, so an unprivileged program cannot raise its limit
        // again.
        const rlimit limit{static_cast<rlim_t>(*options.file_size), static_cast<rlim_t>(*options.file_size)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space) {
        const rlimit limit{static_cast<rlim_t>(*options.address_space),
                           static_cast<rlim_t>(*options.address_space)};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (options.open_files) {
        const rlimit limit{static_cast<rlim_t>(*options.open_files),
                           static_cast<rlim_t>(*options.open_files)};
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.user) {
        // The groups go first: once setuid has given up root, the process may no longer change
        // them.
        if (setgroups(0, nullptr) != 0 || setgid(*options.user) != 0 || setuid(*options.user) != 0) {
            _exit(125);
        }
    }
    // Done as the new user, who must be able to enter the folder. A program given by a relative
    // path with a '/' is then sought from this folder.
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) {
        _exit(126);
    }
}

// Appends what fd has now; closes it and sets it to -1 at its end.
void ReadAvailable(int& fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == EAGAIN) {
            return;
        } else {
            // End of file, or an error other than the two above. The -1 tells Collect and Wait
            // that this pipe is done.
            close(fd);
            fd = -1;
            return;
        }
    }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
    // Both lists are built before the fork, because allocating in the child could hang on a heap
    // lock that another thread held at that moment.
    std::vector<char*> args = PointersTo(argv);
    std::vector<char*> env;
    if (options.environment) {
        env = PointersTo(*options.environment);
    }
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    // Stays open across a successful exec only until it closes; a failed
    // exec writes its errno there.
    int exec_pipe[2] = {-1, -1};
    if (pipe2(exec_pipe, O_CLOEXEC) != 0 ||
        (!options.discard_output && (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0))) {
        result_.err = std::string("pipe failed: ") + std::strerror(errno);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, STDIN_FILENO);
        if (options.discard_output) {
            const int null_out = open("/dev/null", O_WRONLY);
            dup2(null_out, STDOUT_FILENO);
            dup2(null_out, STDERR_FILENO);
        } else {
            // The copies made by dup2 do not inherit O_CLOEXEC, so descriptors 1 and 2 survive the
            // exec while the pipe ends themselves close.
            dup2(out_pipe[1], STDOUT_FILENO);
            dup2(err_pipe[1], STDERR_FILENO);
        }
        // Comes after the redirection, so that a low open-files limit or another user's rights
        // cannot stop /dev/null from opening.
        ApplyOptions(options);
        if (options.environment) {
            execvpe(args[0], args.data(), env.data());
        } else {
            execvp(args[0], args.data());
        }
        // Saved before write can change it. _exit then skips the exit handlers and stdio buffers
        // copied from the parent.
        const int error = errno;
        (void)!write(exec_pipe[1], &error, sizeof error);
        _exit(127);
    }
    // The parent must give up its write ends, or the reads below would never see end of file.
    close(exec_pipe[1]);
    if (!options.discard_output) {
        close(out_pipe[1]);
        close(err_pipe[1]);
    }
    if (pid < 0) {
        result_.err = std::string("fork failed: ") + std::strerror(errno);
        close(exec_pipe[0]);
        if (!options.discard_output) {
            close(out_pipe[0]);
            close(err_pipe[0]);
        }
        return;
    }
    int exec_error = 0;
    ssize_t got = 0;
    // Blocks until the exec is decided: 0 bytes when it closed the pipe, a whole int when it
    // failed. A child that left through ApplyOptions also gives 0 bytes, so it counts as started
    // and Wait later reports its 125 or 126.
    do {
        got = read(exec_pipe[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    close(exec_pipe[0]);
    if (!options.discard_output) {
        out_fd_ = out_pipe[0];
        err_fd_ = err_pipe[0];
        // Lets ReadAvailable return with EAGAIN while the child is still running but silent.
        fcntl(out_fd_, F_SETFL, O_NONBLOCK);
        fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    }
    if (got == sizeof exec_error) {
        int status = 0;
        // The failed child is reaped here, since pid_ stays -1 and neither Wait nor the destructor
        // will do it.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        Collect();
        result_.err += "cannot start " + argv[0] + ": " + std::strerror(exec_error);
        return;
    }
    pid_ = pid;
}

ChildProcess::~ChildProcess() {
    // Asked first, so that a server can remove its sockets and lock files.
    if (started() && !ended_) {
        kill(pid_, SIGTERM);
        // Wait goes on draining the pipes, so a child blocked on a full pipe can still finish in
        // these five seconds.
        if (!Wait(std::chrono::seconds(5))) {
            Kill();
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    for (int fd : {out_fd_, err_fd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void ChildProcess::Collect() {
    if (out_fd_ >= 0) {
        ReadAvailable(out_fd_, result_.out);
    }
    if (err_fd_ >= 0) {
        ReadAvailable(err_fd_, result_.err);
    }
}

bool ChildProcess::Wait(std::chrono::milliseconds limit) {
    if (!started()) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended_) {
        int status = 0;
        pid_t waited = 0;
        do {
            waited = waitpid(pid_, &status, WNOHANG);
        } while (waited < 0 && errno == EINTR);
        if (waited == pid_) {
            ended_ = true;
            result_.exited = WIFEXITED(status);
            // For example, exit(3) gives exited true, status 3 and term_signal 0; death by SIGKILL
            // gives false, -1 and 9.
            result_.status = result_.exited ? WEXITSTATUS(status) : -1;
            result_.term_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Tested after waitpid, so even a limit of 0 looks at the child once.
        if (left.count() <= 0) {
            break;
        }
        if (out_fd_ >= 0 || err_fd_ >= 0) {
            // Woken by output or by the pipes' end when the child exits.
            pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
            // poll skips negative descriptors, so a finished pipe may stay in the array. The 20 ms
            // cap matters when a grandchild holds the pipes open: the child's end then raises no
            // event, and only the next waitpid finds it. With 7 ms left it waits at most 7.
            poll(fds, 2, static_cast<int>(std::min(left, std::chrono::milliseconds(20)).count()));
            Collect();
        } else {
            // Output is discarded or both pipes have ended, so there is nothing to poll and the
            // child is checked about every millisecond.
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(1)));
        }
    }
    // What it wrote before it ended is in the pipes now; a grandchild that
    // still holds them open does not keep this waiting.
    Collect();
    return ended_;
}

void ChildProcess::Kill() { Signal(SIGKILL); }

void ChildProcess::Signal(int signal_number) {
    // Both tests matter: kill with pid -1 would signal every process it may reach, and a reaped
    // pid may already belong to another process.
    if (started() && !ended_) {
        kill(pid_, signal_number);
    }
}

const ChildResult& ChildProcess::result() {
    Collect();
    return result_;
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    ChildProcess child(argv, options);
    if (!child.started()) {
        ChildResult result = child.result();
        // A failed start is reported as a shell does it, as exit status 127, with the reason in
        // err.
        result.exited = true;
        result.status = 127;
        return result;
    }
    if (!child.Wait(options.timeout)) {
        child.Kill();
        // Reaps the killed child and takes its last output. If it ended by itself just before the
        // kill, its own status is kept, yet timed_out is still set.
        child.Wait(std::chrono::seconds(10));
        ChildResult result = child.result();
        result.timed_out = true;
        return result;
    }
    return child.result();
}

std::filesystem::path BuiltProgram(const std::string& name) {
    if (const char* dir = std::getenv("LUMIVEX_BIN_DIR")) {
        return std::filesystem::path(dir) / name;
    }
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

namespace {

// Each "\r\n" to "\n". A lone "\n" stays, so a line that did not end the
// Windows way still fails the test's comparison.
std::string WithUnixLineEnds(const std::string& text) {
    std::string unix_text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the '\r' directly before a '\n' is dropped: "a\r\r\nb\r" becomes "a\r\nb\r". The
        // bound check keeps a '\r' at the very end.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            unix_text += text[i];
        }
    }
    return unix_text;
}

}  // namespace

bool CliIsAWindowsProgram() { return std::getenv("LUMIVEX_CLI_WINDOWS") != nullptr; }

bool CliRunsThroughAWrapper() {
    std::ifstream program(BuiltProgram("lumivex-cli"), std::ios::binary);
    char start[2] = {};
    // A missing program or one shorter than two bytes fails the read and so counts as no wrapper.
    return program.read(start, sizeof start) && start[0] == '#' && start[1] == '!';
}

ChildResult RunCli(const std::vector<std::string>& args, const ChildOptions& options) {
    std::vector<std::string> argv = {BuiltProgram("lumivex-cli").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildResult result = RunChild(argv, options);
    // Other builds keep their output untouched, so a stray "\r\n" from them still shows in a test.
    if (CliIsAWindowsProgram()) {
        result.out = WithUnixLineEnds(result.out);
        result.err = WithUnixLineEnds(result.err);
    }
    return result;
}

}  // namespace lumivex::fixtures
