// What the fault tests share beside the child-process runner: their map's
// entity text and the check of a refusal by lumivex-cli.
#pragma once

#include <string>

#include "child_process.h"

namespace lumivex::fixtures {

// Entity text of the fault tests' maps: a world with a sky name, one light.
extern const char* const kFaultWorld;

// The child ended on its own with status 1, exactly "Error: " + message on
// standard error and nothing on standard output.
void ExpectCliRefusal(const ChildResult& result, const std::string& message);

// True when this build runs under AddressSanitizer, whose shadow memory
// does not fit under an address-space limit.
bool UnderAddressSanitizer();

}  // namespace lumivex::fixtures
