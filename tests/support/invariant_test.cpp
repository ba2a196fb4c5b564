#include "support/invariant.h"
#include <gtest/gtest.h>

namespace lumivex {
namespace {

int Checked(int value) {
    LUMIVEX_ASSERT(value > 0);
    return value;
}

// Emulators may add a line of their own after the program's.
TEST(Invariant, HoldingCostsNothingAndBrokenStopsWithTheConditionAndPlace) {
    EXPECT_EQ(Checked(3), 3);
    EXPECT_DEATH(Checked(0), "^Lumivex internal error: value > 0 \\(.*invariant_test\\.cpp:.*\\)\n");
}

}  // namespace
}  // namespace lumivex
