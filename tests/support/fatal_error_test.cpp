/*
 * Runs fatal errors with known arguments and compares what comes out: the message that
 * FatalMessageOf returns, the console form, and the output and exit status of the default path.
 * The cleanup test counts its calls in a file-level variable, because CountCleanup takes no
 * arguments and returns nothing.
 */
#include <string>

#include <gtest/gtest.h>

#include "support/fatal_error.h"
#include "test_support.h"

namespace lumivex {
namespace {

using fixtures::FatalMessageOf;

TEST(FatalError, FormatsLikePrintf) {
    EXPECT_EQ(FatalMessageOf([] { FatalError("%s is version %i, not %i", "maps/a.bsp", 29, 30); }),
              "maps/a.bsp is version 29, not 30");
}

TEST(FatalError, NeverCutsALongMessage) {
    const std::string path(1000, 'p');
    const std::string message =
        FatalMessageOf([&] { FatalError("Error opening %s: %s", path.c_str(), "x"); });
    // 14 characters, the path's 1000 and the closing 3 make 1017, so a shorter fixed buffer would
    // show here.
    EXPECT_EQ(message, "Error opening " + path + ": x");
}

TEST(FatalError, ConsoleFormAddsALineFeedOnlyWhenMissing) {
    EXPECT_EQ(FormatConsoleError("File read failure"), "Error: File read failure\n");
    EXPECT_EQ(FormatConsoleError("Line 3 is incomplete\n"), "Error: Line 3 is incomplete\n");
    EXPECT_EQ(FormatConsoleError(""), "Error: \n");
}

TEST(FatalErrorDeathTest, DefaultSinkPrintsAndExitsWithStatusOne) {
    EXPECT_FATAL_EXIT(FatalError("File read failure"), "File read failure");
    EXPECT_FATAL_EXIT(FatalError("Line %i is incomplete\n", 7), "Line 7 is incomplete\n");
}

int cleanups_run = 0;
void CountCleanup() { ++cleanups_run; }

TEST(FatalError, RunsTheCleanupOnceBeforeTheSink) {
    cleanups_run = 0;
    SetFatalCleanup(&CountCleanup);
    FatalMessageOf([] { FatalError("first"); });
    FatalMessageOf([] { FatalError("second"); });
    // Two errors follow one registration: the first uses the cleanup up.
    EXPECT_EQ(cleanups_run, 1);
}

}  // namespace
}  // namespace lumivex
