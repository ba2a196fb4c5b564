/*
 * Holds what the fault tests share: a minimal map text, one check for a refused command-line run,
 * and a build-time test for AddressSanitizer.
 */
#include "fault_support.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumivex::fixtures {

const char* const kFaultWorld =
    "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n"
    "{\n\"classname\" \"light\"\n\"_light\" \"200\"\n}\n";

void ExpectCliRefusal(const ChildResult& result, const std::string& message) {
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited) << "killed by signal " << result.term_signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, ConsoleErrorLine(message));
    EXPECT_EQ(result.out, "");
}

// Newer Clang may lack the macro, so __has_feature is asked too, in a nested #if because other
// preprocessors cannot parse it.
bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace lumivex::fixtures
