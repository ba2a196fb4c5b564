#pragma once
// Programming errors, kept apart from bad input: a broken invariant is a
// fault in Lumivex itself, not in the user's map, so it does not go through
// the fatal-error sink (whose messages are the user's to read) but stops the
// program at once with where it happened. Kept in release builds: the checks
// are cheap, and running on with a broken invariant is how a map gets
// corrupted.
#include <cstdio>
#include <cstdlib>

namespace lumivex::detail {

[[noreturn]] inline void InvariantBroken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "Lumivex internal error: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

}  // namespace lumivex::detail

#define LUMIVEX_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::lumivex::detail::InvariantBroken(#condition, __FILE__, __LINE__))
