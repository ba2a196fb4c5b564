// What every fuzz target shares: a fatal-error sink that unwinds to the
// harness (each run starts with ResetAllModuleState(&ThrowRefused)), a
// scratch folder, and the store's lumps as bytes for comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bsp/bsp_format.h"
#include "fixtures.h"

namespace lumivex::fuzz {

using fixtures::Bytes;

// Thrown by the fuzz sink: the input was refused through FatalError.
struct Refused {
    std::string message;
};

// The fatal-error sink of the targets, which pass it to ResetAllModuleState
// before each run: throws Refused.
void ThrowRefused(const std::string& message);

// Runs fn; false when it was refused through FatalError.
template <typename Fn>
bool Accepted(Fn&& fn, std::string* message = nullptr) {
    try {
        fn();
        return true;
    } catch (const Refused& refused) {
        if (message != nullptr) {
            *message = refused.message;
        }
        return false;
    }
}

// A finding: prints what broke and aborts, so libFuzzer keeps the input.
[[noreturn]] void Finding(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A folder of this process for files a target writes; removed at exit.
// On tmpfs when the machine has one, so that the save's fsync costs nothing.
const std::string& ScratchFolder();

// The bytes the store holds for one lump, in host order (the file's order on
// this little-endian machine); empty when the array is absent.
Bytes StoreLumpBytes(int lump);

// True when every array of the store is absent.
bool StoreIsEmpty();

// The reason UnwritableTextReason gives for the first key or value of the
// entity list that cannot be written, or nullptr when every one can.
const char* UnwritableReasonOfAnyPair();

// True when a refusal's message ends with reason, as the core's messages end
// with the reason a rule gives.
bool EndsWithReason(const std::string& message, const char* reason);

}  // namespace lumivex::fuzz
