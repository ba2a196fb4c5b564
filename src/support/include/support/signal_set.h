#pragma once
// POSIX only: the set of a few signals, for a handler's mask and for holding
// them off with sigprocmask while state the handler reads is changed.
#include <signal.h>
#include <span>

namespace lumivex {

inline sigset_t SignalSetOf(std::span<const int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : signals) {
        sigaddset(&set, signal_number);
    }
    return set;
}

}  // namespace lumivex
