// Threads kept for the whole run, lent to jobs split into parts: starting a
// dozen threads for every picture costs more than shading a slider step on
// them. A job's parts are numbered, and which thread runs a part never
// changes what the part does, so a result is the same for any number of
// threads. With one thread (a browser page without threads) no thread is
// ever started and the caller runs every part itself.
#pragma once

#include <cstdint>
#include <functional>

namespace lumivex {

// threads 0: as many as the machine has.
std::int32_t ThreadsToUse(std::int32_t threads);

// Runs part(k) once for every k in [0, parts), on at most threads threads,
// the caller's among them, and returns when all have ended. The first
// exception a part throws is thrown here once the others are done; parts
// not yet begun by then are left out. Jobs may run at once from several
// threads, and a part may run a job of its own.
void RunParts(std::int32_t parts, std::int32_t threads, const std::function<void(std::int32_t)>& part);

}  // namespace lumivex
