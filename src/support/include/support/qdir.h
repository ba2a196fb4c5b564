// The base directory of ExpandPath. Nothing in the program sets it, so map
// data can never make the tool open a file; only tests include this header.
#pragma once

#include <string>

namespace lumivex::detail {

extern std::string qdir;

// No base directory, as at program start.
void ResetQdir();

}  // namespace lumivex::detail
