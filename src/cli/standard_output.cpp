// Flushing standard output, and reporting a write that failed.
#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "cli/console_streams.h"
#include "support/fatal_error.h"

namespace lumivex::cli {

void FlushStandardOutput() {
    errno = 0;
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout) {
        // The first failure's reason: errno may be a later call's, or none.
        const int failure = FirstStandardOutputFailure();
        FatalError("Error writing standard output: %s",
                   std::strerror(failure != 0 ? failure : (errno != 0 ? errno : EIO)));
    }
}

}  // namespace lumivex::cli
