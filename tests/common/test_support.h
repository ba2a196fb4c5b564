// Shared helpers for tests: fatal errors as exceptions, exact-text death
// tests, scratch folders, the real-map corpus and module state reset.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumivex::testing {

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

// fn must end the process with status 1 and print "Error: " + message through
// the console sink (a line feed added only when message lacks one).
#define EXPECT_FATAL_EXIT(statement, message)      \
    EXPECT_EXIT(                                   \
        {                                          \
            ::lumivex::SetFatalErrorSink(nullptr); \
            statement;                             \
        },                                         \
        ::testing::ExitedWithCode(1),              \
        ::lumivex::testing::ExactStderr(::lumivex::FormatConsoleError(message)))

// A path whose c_str() is the narrow text that the core's functions take.
// That is what std::filesystem::path gives on POSIX; on Windows its own
// c_str() is wide, so the narrow form is made here, and the conversion to
// std::string lets the streams open it.
#ifdef _WIN32
class FilePath : public std::filesystem::path {
  public:
    FilePath() = default;
    FilePath(std::filesystem::path value) : std::filesystem::path(std::move(value)) {}
    const char* c_str() const {
        narrow_ = string();
        return narrow_.c_str();
    }
    operator std::string() const { return string(); }

  private:
    mutable std::string narrow_;
};
#else
using FilePath = std::filesystem::path;
#endif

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

// The real maps of ../shared/corpus/real, sorted; empty when it is absent.
std::vector<FilePath> RealMaps();

#define SKIP_WITHOUT_REAL_MAPS(maps)                                                 \
    if ((maps).empty()) {                                                            \
        GTEST_SKIP() << "../shared/corpus/real is not beside the project; real-map " \
                        "tests skipped";                                             \
    }

// Back to the state of a freshly started program; the test main runs it
// before every test and installs the throwing sink.
void ResetCoreState();

}  // namespace lumivex::testing
