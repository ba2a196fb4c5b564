// How a dialog goes on after a load or save fails: inside a guarded command
// the window's fatal-error sink throws the message, the command catches it
// and recovers, and the window stays. Anywhere else a fatal error still
// shows its box and ends the process.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "frontend/file_choice.h"

namespace lumivex {

class CommandFailure : public std::runtime_error {
  public:
    explicit CommandFailure(const std::string& message) : std::runtime_error(message) {}
};

// For a window's sink, before anything else: throws CommandFailure while a
// guarded command runs on the calling thread, and returns otherwise (so a
// preview's worker thread never throws into code that cannot catch it).
void ThrowInGuardedCommand(const std::string& message);

// Runs the step guarded: the message of the fatal error that stopped it, or
// nothing when it ran to its end.
std::optional<std::string> FailureOf(const std::function<void()>& step);

// A failed load's message as a map maker reads it: the core's words where
// they name the file already, else the file's name before them, with the
// reader's own step names ("CopyLump: ") put as what they mean.
std::string LoadFailureText(const std::string& message, const ChosenMap& chosen);

}  // namespace lumivex
