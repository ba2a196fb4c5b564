// lumivex-cli's entry point called in this test process, with standard
// output and error captured: for command lines that read no map, so that
// the Windows cross build runs them too.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_app.h"

namespace lumivex::cli {

struct InProcessRun {
    int status = 0;
    std::string out;
    std::string err;
};

inline InProcessRun RunInProcess(const std::vector<const char*>& arguments) {
    // Sized once: MinGW's GCC 12 takes an insert at the front for a null dereference.
    std::vector<const char*> argv(arguments.size() + 1, "lumivex-cli");
    std::copy(arguments.begin(), arguments.end(), argv.begin() + 1);
    InProcessRun run;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    run.status = RunCli(static_cast<int>(argv.size()), argv.data());
    run.err = ::testing::internal::GetCapturedStderr();
    run.out = ::testing::internal::GetCapturedStdout();
    return run;
}

}  // namespace lumivex::cli
