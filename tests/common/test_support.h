// GoogleTest helpers for tests: fatal errors as exceptions, exact-text
// death tests, scratch folders, skipping without the real-map corpus, the
// names in a --help and in a manual page, and module state reset around
// every test. The fixtures that need no test
// framework (map builder, real maps, module reset) come with fixtures.h.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace lumivex::fixtures {

// Thrown by the test sink in place of ending the process.
struct FatalErrorRaised : std::runtime_error {
    explicit FatalErrorRaised(const std::string& message) : std::runtime_error(message) {}
};

void ThrowingFatalErrorSink(const std::string& message);

// Runs fn and gives the message of the fatal error it raised; the test fails
// when fn returns normally.
std::string FatalMessageOf(const std::function<void()>& fn);

// A regular expression that matches exactly this text on standard error.
std::string ExactStderr(const std::string& text);

// The line the console shows for a fatal error, written out here rather than
// taken from the program's own formatter, which it checks: "Error: " and the
// message, a line feed added only when the message lacks one.
std::string ConsoleErrorLine(const std::string& message);

// fn must end the process with status 1 and print the console's line for
// message.
#define EXPECT_FATAL_EXIT(statement, message)      \
    EXPECT_EXIT(                                   \
        {                                          \
            ::lumivex::SetFatalErrorSink(nullptr); \
            statement;                             \
        },                                         \
        ::testing::ExitedWithCode(1),              \
        ::lumivex::fixtures::ExactStderr(::lumivex::fixtures::ConsoleErrorLine(message)))

// A fresh folder removed with everything in it when the test ends.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    FilePath operator/(const std::string& name) const { return path_ / name; }
    std::vector<std::string> Entries() const;  // names in the folder, sorted

  private:
    std::filesystem::path path_;
};

#define SKIP_WITHOUT_REAL_MAPS(maps)                                                 \
    if ((maps).empty()) {                                                            \
        GTEST_SKIP() << "../shared/corpus/real is not beside the project; real-map " \
                        "tests skipped";                                             \
    }

// The options ("-h", "--help") and arguments ("MAP") that a program's
// CLI11 --help lists, or that the .TP entries of its manual page name (as
// "\-o", "\-\-output", ".I MAP"): a page is held to its program's --help.
struct CommandLineNames {
    std::set<std::string> options;
    std::set<std::string> arguments;
};
CommandLineNames NamesInHelp(const std::string& help);
CommandLineNames NamesInManualPage(const std::filesystem::path& page);

}  // namespace lumivex::fixtures
