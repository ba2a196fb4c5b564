// The one way the program fails: format a message, hand it to the front
// end's sink, and end the process with status 1.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumivex {

// Receives the message exactly as formatted. A sink normally returns (the
// process then exits with status 1); a test or fuzz sink may throw instead.
using FatalErrorSink = void (*)(const std::string& message);

// Formats by the printf conventions, with no limit on the length.
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs a sink and returns the one it replaces. nullptr restores the console sink.
FatalErrorSink SetFatalErrorSink(FatalErrorSink sink);

// The console form: "Error: " and the text on standard error, with a line
// feed added only when the text does not already end with one, and every
// other control byte shown escaped (EscapeControlBytes).
void ConsoleFatalErrorSink(const std::string& message);
std::string FormatConsoleError(const std::string& message);

// Runs just before the sink, so that a half-written temporary file is gone
// before the user sees the message. One hook at a time; nullptr clears it.
using FatalCleanup = void (*)();
void SetFatalCleanup(FatalCleanup cleanup);

// Runs step; when it fails through FatalError, its message instead of the
// exit. The sink and cleanup in place are set aside meanwhile, so a failure
// caught here neither reaches the user nor removes a file: for a caller that
// tries a strict reading before a tolerant one.
std::optional<std::string> FatalErrorOf(const std::function<void()>& step);

// The console sink and no cleanup, as at program start.
void ResetFatalErrorState();

}  // namespace lumivex
