// The exit status of a command line that lumivex-cli refuses; 0 is success
// and 1 a map that could not be read or written.
#pragma once

namespace lumivex::cli {

inline constexpr int EXIT_USAGE = 2;

}  // namespace lumivex::cli
