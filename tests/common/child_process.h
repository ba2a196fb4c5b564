// Programs started by tests as child processes (POSIX): standard input
// empty, standard output and error collected through pipes (so that a file
// size limit binds only what the program writes itself), optional limits,
// user, environment and working folder, and a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivex::fixtures {

struct ChildOptions {
    std::optional<long long> file_size;      // RLIMIT_FSIZE in bytes; SIGXFSZ is ignored
    std::optional<long long> address_space;  // RLIMIT_AS in bytes
    std::optional<long long> open_files;     // RLIMIT_NOFILE
    std::optional<uid_t> user;               // run as this user and its group (status 125 when refused)
    // "NAME=value" entries; nothing: this process's environment.
    std::optional<std::vector<std::string>> environment;
    std::filesystem::path folder;              // working folder; empty: this process's
    bool discard_output = false;               // to /dev/null instead of collected
    std::chrono::milliseconds timeout{20000};  // for RunChild: killed after it
};

struct ChildResult {
    bool exited = false;  // ended through exit; otherwise killed by term_signal
    int status = -1;      // the exit status; 127 when the program could not be started
    int term_signal = 0;
    bool timed_out = false;
    std::string out;
    std::string err;
};

// One running child. A program named without a '/' is looked up on PATH.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~ChildProcess();  // a child still running is asked to end (SIGTERM), then killed
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be started (the reason is in err).
    bool started() const { return pid_ > 0; }
    // Collects output until the child ends or the limit passes; true once it has ended.
    bool Wait(std::chrono::milliseconds limit);
    void Kill();
    // Sends a signal to the child while it runs (Kill sends SIGKILL).
    void Signal(int signal_number);
    // Output collected so far; the status once Wait has seen the end.
    const ChildResult& result();

  private:
    void Collect();

    pid_t pid_ = -1;
    bool ended_ = false;
    int out_fd_ = -1;
    int err_fd_ = -1;
    ChildResult result_;
};

// Runs argv to its end, or kills it after options.timeout.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// A program of this build: in $LUMIVEX_BIN_DIR (which ctest sets, and where
// a cross build has its emulator wrappers), else beside the test binary.
std::filesystem::path BuiltProgram(const std::string& name);

// True when LUMIVEX_CLI_WINDOWS is set: the lumivex-cli found is the Windows
// build run under Wine (scripts/cross-test), whose lines end in "\r\n".
bool CliIsAWindowsProgram();

// True when the lumivex-cli found is a cross build's emulator wrapper (a
// script): a limit set for the program then binds its shell and emulator.
bool CliRunsThroughAWrapper();

// lumivex-cli of this build, run to its end with args; a Windows build's
// "\r\n" line ends come back as "\n".
ChildResult RunCli(const std::vector<std::string>& args, const ChildOptions& options = {});

}  // namespace lumivex::fixtures
