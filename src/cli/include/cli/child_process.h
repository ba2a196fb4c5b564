// Child processes of lumivex-cli, each running one command line of its own
// (one map of a batch), with what each prints kept apart. The core holds one
// map at a time, so maps are saved side by side in processes, not threads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace lumivex::cli {

// WaitForMultipleObjects waits on at most 64 processes.
inline constexpr int MAX_JOBS = 64;

struct ChildOutcome {
    bool exited = false;  // false: killed, or it could not be started
    int status = 0;       // the exit status when it exited
    std::string out;      // what it wrote to standard output
    std::string err;      // what it wrote to standard error, or why it did not run
};

// What a child runs: the command line's own entry point, given the
// arguments as main gets them, the program's name first. Its result is the
// child's exit status.
using ChildEntry = int (*)(int argc, const char* const* argv);

// Runs entry with each list of arguments in a child process, at most
// jobs (1 to MAX_JOBS) at a time, and hands each outcome to report in the
// order of the lists, each as soon as it and all before it have ended. The
// children's output comes through pipes, so a full disk cannot garble it.
// A child that cannot be started for lack of a resource while others run is
// started again once one has ended; it fails only when none is left running.
// Children end with this process: none goes on saving after it has ended.
void RunInChildren(const std::vector<std::vector<std::string>>& commands, int jobs, ChildEntry entry,
                   const std::function<void(std::size_t, const ChildOutcome&)>& report);

// What each platform provides: starting a child, waiting for one.
namespace child_detail {

struct Child;

struct StartFailure {
    std::string reason;
    bool lack_of_resources = false;  // the system may have enough once a child has ended
};

// Null, with the reason in failure, when no child could be started. running
// are the children started before that still run. A forked child calls
// entry; on Windows the program is started again, and its main is entry's.
Child* StartChild(ChildEntry entry, const std::vector<std::string>& arguments,
                  const std::vector<Child*>& running, StartFailure& failure);

// Waits until one of children ends, frees it and gives its place in the list.
std::size_t WaitForAnyChild(const std::vector<Child*>& children, ChildOutcome& outcome);

}  // namespace child_detail

}  // namespace lumivex::cli
