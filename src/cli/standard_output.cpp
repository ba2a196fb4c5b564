// Flushing standard output, and reporting a write that failed.
#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "support/fatal_error.h"

namespace lumivex::cli {

void FlushStandardOutput() {
    errno = 0;
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout) {
        FatalError("Error writing standard output: %s", std::strerror(errno != 0 ? errno : EIO));
    }
}

}  // namespace lumivex::cli
