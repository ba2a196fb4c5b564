// Children by fork: each runs the command line's own code on its arguments,
// with its standard output and error in unnamed temporary files. Nothing of
// a map is loaded in the parent when it forks, so every child starts clean;
// and no program is executed again, which also holds under an emulator.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/child_process.h"
#include "cli/cli_app.h"

namespace lumivex::cli::child_detail {

struct Child {
    pid_t pid = -1;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
};

namespace {

std::string ReadAndClose(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

void CloseIfOpen(std::FILE* file) {
    if (file != nullptr) {
        std::fclose(file);
    }
}

}  // namespace

Child* StartChild(const std::vector<std::string>& arguments, std::string& failure) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = out != nullptr ? std::tmpfile() : nullptr;
    if (err == nullptr) {
        failure = std::string("cannot make a temporary file for its output: ") + std::strerror(errno);
        CloseIfOpen(out);
        return nullptr;
    }
    // Whatever the parent has buffered must not be written twice.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        failure = std::string("cannot start a process for it: ") + std::strerror(errno);
        std::fclose(out);
        std::fclose(err);
        return nullptr;
    }
    if (pid == 0) {
        if (dup2(fileno(out), STDOUT_FILENO) < 0 || dup2(fileno(err), STDERR_FILENO) < 0) {
            _exit(1);
        }
        std::vector<const char*> argv = {"lumivex-cli"};
        for (const std::string& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        argv.push_back(nullptr);
        const int status = RunCli(static_cast<int>(argv.size() - 1), argv.data());
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    return new Child{pid, out, err};
}

std::size_t WaitForAnyChild(const std::vector<Child*>& children, ChildOutcome& outcome) {
    for (;;) {
        int wait_status = 0;
        const pid_t pid = waitpid(-1, &wait_status, 0);
        if (pid < 0 && errno == EINTR) {
            continue;
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            // With no child left to wait for (never so while one runs) the
            // first is taken as lost, so the batch still ends.
            if (children[i]->pid != pid && pid >= 0) {
                continue;
            }
            Child* child = children[i];
            outcome.exited = pid >= 0 && WIFEXITED(wait_status);
            outcome.status = outcome.exited ? WEXITSTATUS(wait_status) : 1;
            outcome.out = ReadAndClose(child->out);
            outcome.err = ReadAndClose(child->err);
            if (!outcome.exited) {
                outcome.err += pid >= 0 && WIFSIGNALED(wait_status)
                                   ? "ended by signal " + std::to_string(WTERMSIG(wait_status)) + "\n"
                                   : "ended without an exit status\n";
            }
            delete child;
            return i;
        }
    }
}

}  // namespace lumivex::cli::child_detail
