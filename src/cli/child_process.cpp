// Keeps up to jobs children running and reports them in the order given.
#include "cli/child_process.h"

#include <optional>

namespace lumivex::cli {

// Returns once every command has been reported, each exactly once. With jobs 2 and three commands,
// if command 1 ends first, its outcome is held while command 2 starts; 0 and 1 are reported
// together once 0 ends.
void RunInChildren(const std::vector<std::vector<std::string>>& commands, int jobs, ChildEntry entry,
                   const std::function<void(std::size_t, const ChildOutcome&)>& report) {
    // At least 1, since a limit of 0 would start nothing and the loop would never end.
    const std::size_t limit = static_cast<std::size_t>(jobs < 1 ? 1 : (jobs > MAX_JOBS ? MAX_JOBS : jobs));
    std::vector<std::optional<ChildOutcome>> outcomes(commands.size());
    std::vector<child_detail::Child*> running;
    // Parallel to running: the same index gives the child and its command, so both are pushed and
    // erased together.
    std::vector<std::size_t> running_command;
    std::size_t next = 0;
    std::size_t reported = 0;
    while (reported < commands.size()) {
        for (; next < commands.size() && running.size() < limit; ++next) {
            child_detail::StartFailure failure;
            child_detail::Child* child = child_detail::StartChild(entry, commands[next], running, failure);
            if (child == nullptr && failure.lack_of_resources && !running.empty()) {
                break;  // tried again once one of those running has ended
            }
            if (child == nullptr) {
                ChildOutcome outcome;
                outcome.err = failure.reason;
                outcomes[next] = std::move(outcome);
            } else {
                running.push_back(child);
                running_command.push_back(next);
            }
        }
        // Stops at the first command still without an outcome, which keeps the order.
        for (; reported < commands.size() && outcomes[reported]; ++reported) {
            report(reported, *outcomes[reported]);
            outcomes[reported].reset();
        }
        // Nothing runs when every start so far has failed or every child has ended.
        // WaitForAnyChild deletes the child it returns, so its pointer must leave running before
        // the next call.
        if (!running.empty()) {
            ChildOutcome outcome;
            const std::size_t ended = child_detail::WaitForAnyChild(running, outcome);
            outcomes[running_command[ended]] = std::move(outcome);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(ended));
            running_command.erase(running_command.begin() + static_cast<std::ptrdiff_t>(ended));
        }
    }
}

}  // namespace lumivex::cli
