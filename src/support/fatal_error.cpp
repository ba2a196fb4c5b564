/*
 * Ends the process on an unrecoverable error, or turns that error into a returned message.
 * FatalError formats the text, runs the registered cleanup, hands the message to the active sink
 * and exits if the sink returns. FatalErrorOf swaps in a sink that throws, so the exit is never
 * reached and the caller gets the message. Sink and cleanup are plain globals without a lock.
 */
#include "support/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "support/console_text.h"
#include "support/terminal_text.h"

namespace lumivex {

namespace {

FatalErrorSink active_sink = &ConsoleFatalErrorSink;
FatalCleanup active_cleanup = nullptr;

__attribute__((format(printf, 1, 0))) std::string FormatVariadic(const char* format, std::va_list args) {
    // Measuring uses up an argument list, so it works on a copy and leaves args for the real
    // formatting.
    std::va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed <= 0) {
        return needed == 0 ? std::string() : std::string(format);
    }
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<std::size_t>(needed));
}

}  // namespace

void FatalError(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string message = FormatVariadic(format, args);
    va_end(args);

    if (active_cleanup != nullptr) {
        const FatalCleanup cleanup = active_cleanup;
        // Cleared before the call, so a cleanup that itself ends in FatalError is not entered
        // again.
        active_cleanup = nullptr;
        cleanup();
    }
    active_sink(message);
    std::exit(1);
}

FatalErrorSink SetFatalErrorSink(FatalErrorSink sink) {
    const FatalErrorSink previous = active_sink;
    active_sink = sink != nullptr ? sink : &ConsoleFatalErrorSink;
    return previous;
}

std::string FormatConsoleError(const std::string& message) {
    // A message may quote a map's text; only its own closing line feed stays raw.
    std::string_view text = message;
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    return "Error: " + EscapeControlBytes(text) + "\n";
}

void ConsoleFatalErrorSink(const std::string& message) {
    const std::string text = FormatConsoleError(message);
    WriteText(stderr, text);
    std::fflush(stderr);
}

void SetFatalCleanup(FatalCleanup cleanup) { active_cleanup = cleanup; }

namespace {

struct CaughtFatalError {
    std::string message;
};

void ThrowingSink(const std::string& message) { throw CaughtFatalError{message}; }

}  // namespace

std::optional<std::string> FatalErrorOf(const std::function<void()>& step) {
    const FatalErrorSink sink = active_sink;
    const FatalCleanup cleanup = active_cleanup;
    active_sink = &ThrowingSink;
    // A failure caught here must not run the outer cleanup, whose work is still under way. One
    // that the step registers does run on failure, and is dropped when the saved one returns.
    active_cleanup = nullptr;
    std::optional<std::string> failure;
    try {
        step();
    } catch (const CaughtFatalError& caught) {
        failure = caught.message;
    } catch (...) {
        // Other exceptions pass through, but only after the outer state is back.
        active_sink = sink;
        active_cleanup = cleanup;
        throw;
    }
    active_sink = sink;
    active_cleanup = cleanup;
    return failure;
}

void ResetFatalErrorState() {
    active_sink = &ConsoleFatalErrorSink;
    active_cleanup = nullptr;
}

}  // namespace lumivex
