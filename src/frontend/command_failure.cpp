// A dialog's load or save that fails: the message thrown, caught and worded.
#include "frontend/command_failure.h"

#include <string_view>

namespace lumivex {

namespace {

// Per thread: the preview's worker is never inside a window's command.
thread_local int guarded_depth = 0;

// The reader's step names, as a map maker would put what went wrong. The
// first prefix that matches is used; what follows it is kept.
struct PlainWords {
    std::string_view core_prefix;
    std::string_view words;
};
constexpr PlainWords kPlainWords[] = {
    {"CopyLump: odd lump size", "is damaged: a lump's size is not a whole number of its records"},
    {"CopyLump: entities lump longer than ",
     "holds more entity text than a map may: its entities lump is longer than "},
    {"CopyLump: ", "is damaged or cut short: its "},
    {"ParseEntity: ", "has damaged entity text: "},
    {"ParseEpar: ", "has damaged entity text: "},
    {"File read failure", "could not be read to its end"},
};

}  // namespace

void ThrowInGuardedCommand(const std::string& message) {
    if (guarded_depth > 0) {
        throw CommandFailure(message);
    }
}

std::optional<std::string> FailureOf(const std::function<void()>& step) {
    // Whatever leaves the step, this command is no longer guarded.
    struct Guard {
        Guard() { ++guarded_depth; }
        ~Guard() { --guarded_depth; }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    };
    try {
        const Guard guard;
        step();
    } catch (const CommandFailure& failure) {
        return std::string(failure.what());
    }
    return std::nullopt;
}

std::string LoadFailureText(const std::string& message, const ChosenMap& chosen) {
    if (!chosen.path.empty() && message.find(chosen.path) != std::string::npos) {
        return message;
    }
    const std::string_view text = message;
    for (const PlainWords& plain : kPlainWords) {
        if (text.substr(0, plain.core_prefix.size()) == plain.core_prefix) {
            return chosen.title + " " + std::string(plain.words) + message.substr(plain.core_prefix.size());
        }
    }
    return chosen.title + ": " + message;
}

}  // namespace lumivex
