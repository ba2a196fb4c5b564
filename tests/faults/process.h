// Runs lumivex-cli (or any program) as a child process, with the limits and
// privileges a fault test needs, and collects its status and output.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivex::testing {

struct ChildLimits {
    std::optional<long long> file_size;      // RLIMIT_FSIZE in bytes; SIGXFSZ is ignored
    std::optional<long long> address_space;  // RLIMIT_AS in bytes
    std::optional<uid_t> user;               // run as this user and its group
    std::chrono::milliseconds timeout{20000};
};

struct ChildResult {
    bool exited = false;  // ended through exit; otherwise killed by term_signal
    int status = -1;
    int term_signal = 0;
    bool timed_out = false;
    std::string out;
    std::string err;
};

// The lumivex-cli of this build: $LUMIVEX_BIN_DIR/lumivex-cli.
std::filesystem::path CliPath();

ChildResult RunChild(const std::vector<std::string>& argv, const ChildLimits& limits = {});
ChildResult RunCli(const std::vector<std::string>& args, const ChildLimits& limits = {});

// Starts lumivex-cli with its output discarded; the caller kills or waits.
pid_t StartCli(const std::vector<std::string>& args);
// Waits for a child; true when it exited with status 0.
bool WaitSucceeded(pid_t pid);

// Entity text of the fault tests' maps: a world with a sky name, one light.
extern const char* const kFaultWorld;

// The child ended on its own with status 1, exactly "Error: " + message on
// standard error and nothing on standard output.
void ExpectCliRefusal(const ChildResult& result, const std::string& message);

// True when this build runs under AddressSanitizer, whose shadow memory
// does not fit under an address-space limit.
bool UnderAddressSanitizer();

}  // namespace lumivex::testing
