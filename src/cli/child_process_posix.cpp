// Children by fork: each runs the command line's own code on its arguments,
// with its standard output and error in pipes that this process drains while
// they run. Nothing of a map is loaded in the parent when it forks, so every
// child starts clean; and no program is executed again, which also holds
// under an emulator.
//
// Children end with this process. A signal that would end it (SIGINT,
// SIGTERM, SIGHUP, or SIGPIPE from a reader that has gone) is passed on to
// every child as SIGTERM, which removes a save's temporary file, and this
// process waits for them all before it ends by that signal: whoever waits
// for it finds no copy still to come. Should it end in a way it cannot
// catch, the system sends each child SIGTERM (the parent-death signal).
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/child_process.h"
#include "support/signal_set.h"

namespace lumivex::cli::child_detail {

struct Child {
    pid_t pid = -1;
    int out_fd = -1;  // -1 once its end has been read
    int err_fd = -1;
    std::string out;
    std::string err;
};

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// What the signal handler reads: the children not yet waited for. Changed
// only while the ending signals are blocked.
pid_t running_pids[MAX_JOBS];
volatile std::sig_atomic_t running_count = 0;
bool handlers_installed = false;

extern "C" void EndChildrenThenThisProcess(int signal_number) {
    const int saved_errno = errno;
    for (int i = 0; i < running_count; ++i) {
        kill(running_pids[i], SIGTERM);
    }
    for (int i = 0; i < running_count; ++i) {
        while (waitpid(running_pids[i], nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // The raised signal waits until this handler returns, then ends the
    // process as it would have from the start.
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
    errno = saved_errno;
}

void InstallHandlersOnce() {
    if (handlers_installed) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = &EndChildrenThenThisProcess;
    action.sa_mask = SignalSetOf(kEndingSignals);
    for (const int signal_number : kEndingSignals) {
        struct sigaction previous {};
        sigaction(signal_number, nullptr, &previous);
        // A signal ignored when the batch began (nohup) stays ignored.
        if (previous.sa_handler != SIG_IGN) {
            sigaction(signal_number, &action, nullptr);
        }
    }
    handlers_installed = true;
}

sigset_t BlockEndingSignals() {
    const sigset_t ending = SignalSetOf(kEndingSignals);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &ending, &previous);
    return previous;
}

void RestoreSignalMask(const sigset_t& previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

void ForgetRunningPid(pid_t pid) {
    for (int i = 0; i < running_count; ++i) {
        if (running_pids[i] == pid) {
            running_pids[i] = running_pids[running_count - 1];
            running_count = running_count - 1;
            return;
        }
    }
}

bool LackOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM;
}

StartFailure FailureOf(const char* what, int error) {
    return StartFailure{std::string(what) + std::strerror(error), LackOfResources(error)};
}

void CloseBoth(const int (&fds)[2]) {
    close(fds[0]);
    close(fds[1]);
}

// In the child: ends with the parent, keeps none of the parent's other pipes
// (each would count against its own limit of open files), and runs the save.
[[noreturn]] void RunAsChild(ChildEntry entry, const std::vector<std::string>& arguments,
                             const std::vector<Child*>& running, const int (&out)[2], const int (&err)[2],
                             pid_t parent, const sigset_t& mask) {
    for (const int signal_number : kEndingSignals) {
        std::signal(signal_number, SIG_DFL);
    }
    // The parent may have ended before the death signal was asked for;
    // then this child is no longer its and saves nothing.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) {
        _exit(1);
    }
    RestoreSignalMask(mask);
    for (const Child* sibling : running) {
        close(sibling->out_fd);
        close(sibling->err_fd);
    }
    if (dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) {
        _exit(1);
    }
    CloseBoth(out);
    CloseBoth(err);
    std::vector<const char*> argv = {"lumivex-cli"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    const int status = entry(static_cast<int>(argv.size() - 1), argv.data());
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

// Reads once from fd, which poll found ready; closes it at its end.
void ReadReady(int& fd, std::string& into) {
    char buffer[4096];
    ssize_t got = 0;
    do {
        got = read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    } else {
        close(fd);
        fd = -1;
    }
}

// Waits until some pipe has something (or its end) and reads it.
void ReadWhatIsReady(const std::vector<Child*>& children) {
    std::vector<pollfd> polled;
    std::vector<std::pair<int*, std::string*>> targets;
    for (Child* child : children) {
        for (auto [fd, text] :
             {std::pair{&child->out_fd, &child->out}, std::pair{&child->err_fd, &child->err}}) {
            if (*fd >= 0) {
                polled.push_back(pollfd{*fd, POLLIN, 0});
                targets.emplace_back(fd, text);
            }
        }
    }
    if (poll(polled.data(), polled.size(), -1) < 0) {
        return;  // EINTR: looked at again
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
        if (polled[i].revents != 0) {
            ReadReady(*targets[i].first, *targets[i].second);
        }
    }
}

// Waits for a child whose output has ended, and forgets it.
int ReapChild(pid_t pid) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    const sigset_t mask = BlockEndingSignals();
    int wait_status = 0;
    // Interrupted, it reaped nothing: asked again, it finds the child
    // waiting and returns at once.
    pid_t reaped = -1;
    do {
        reaped = waitpid(pid, &wait_status, 0);
    } while (reaped < 0 && errno == EINTR);
    ForgetRunningPid(pid);
    RestoreSignalMask(mask);
    return reaped == pid ? wait_status : -1;
}

}  // namespace

Child* StartChild(ChildEntry entry, const std::vector<std::string>& arguments,
                  const std::vector<Child*>& running, StartFailure& failure) {
    InstallHandlersOnce();
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) {
        failure = FailureOf("cannot make a pipe for its output: ", errno);
        return nullptr;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        failure = FailureOf("cannot make a pipe for its output: ", errno);
        CloseBoth(out);
        return nullptr;
    }
    // Whatever the parent has buffered must not be written twice.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    // Blocked until the child is in the list the signal handler reads.
    const sigset_t mask = BlockEndingSignals();
    const pid_t pid = fork();
    if (pid == 0) {
        RunAsChild(entry, arguments, running, out, err, parent, mask);
    }
    const int fork_error = errno;
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        RestoreSignalMask(mask);
        close(out[0]);
        close(err[0]);
        failure = FailureOf("cannot start a process for it: ", fork_error);
        return nullptr;
    }
    running_pids[running_count] = pid;
    running_count = running_count + 1;
    RestoreSignalMask(mask);
    return new Child{pid, out[0], err[0], {}, {}};
}

std::size_t WaitForAnyChild(const std::vector<Child*>& children, ChildOutcome& outcome) {
    for (;;) {
        for (std::size_t i = 0; i < children.size(); ++i) {
            Child* child = children[i];
            if (child->out_fd >= 0 || child->err_fd >= 0) {
                continue;
            }
            const int wait_status = ReapChild(child->pid);
            outcome.exited = wait_status >= 0 && WIFEXITED(wait_status);
            outcome.status = outcome.exited ? WEXITSTATUS(wait_status) : 1;
            outcome.out = std::move(child->out);
            outcome.err = std::move(child->err);
            if (!outcome.exited) {
                outcome.err += wait_status >= 0 && WIFSIGNALED(wait_status)
                                   ? "ended by signal " + std::to_string(WTERMSIG(wait_status)) + "\n"
                                   : "ended without an exit status\n";
            }
            delete child;
            return i;
        }
        ReadWhatIsReady(children);
    }
}

}  // namespace lumivex::cli::child_detail
